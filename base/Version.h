#pragma once

#include <cstdio>
#include <cstring>

// The release the version window names, for `--version` on every program. Looked at before Qt
// starts, so that it needs no display.
inline constexpr const char* kVersion = "2.01";

inline bool printedVersion(int argc, char** argv, const char* program)
{
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0)
        return false;
    std::printf("%s（ぬ：住所録）%s\n", program, kVersion);
    return true;
}
