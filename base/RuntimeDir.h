#pragma once

#include <QByteArray>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Under cron or su no session gives XDG_RUNTIME_DIR, and Qt then warns on every start before
// using a private folder of its own in /tmp. The same folder is made here (0700, this user's) and
// named, so that scripts see no warning; a folder that is not this user's alone is not used.
inline void ensureRuntimeDir()
{
    if (std::getenv("XDG_RUNTIME_DIR"))
        return;
    const QByteArray dir = "/tmp/runtime-" + QByteArray::number(uint(::getuid()));
    ::mkdir(dir.constData(), 0700);
    struct stat st {};
    if (::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
        ::setenv("XDG_RUNTIME_DIR", dir.constData(), 0);
}
