#pragma once

#include <sys/prctl.h>
#include <sys/resource.h>

// A crash must not leave the password and the decrypted addresses in a core file (nor let
// another process of the user's read this one's memory): called first thing in every program
// that opens a book.
inline void keepMemoryPrivate()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0);
}
