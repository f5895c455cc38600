#include "startup/NoCoreDumps.h"
#include "startup/RuntimeDir.h"
#include "windows/Program.h"

int main(int argc, char** argv)
{
    keepMemoryPrivate();
    ensureRuntimeDir();
    return Program::run(argc, argv);
}
