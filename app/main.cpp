#include "startup/NoCoreDumps.h"
#include "windows/Program.h"

int main(int argc, char** argv)
{
    keepMemoryPrivate();
    return Program::run(argc, argv);
}
