/*
 * Settles memory, version and runtime folder before Qt starts; `--version` leaves no folder
 * behind.
 */
#include "base/NoCoreDumps.h"
#include "base/RuntimeDir.h"
#include "base/Version.h"
#include "windows/Program.h"

int main(int argc, char** argv)
{
    keepMemoryPrivate();
    if (printedVersion(argc, argv, "NURABEDB"))
        return 0;
    ensureRuntimeDir();
    return Program::run(argc, argv);
}
