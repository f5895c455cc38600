// Stands in for the report program: writes the arguments it was given, one per line, to the
// file named by NURABE_ARGS_FILE, then exits.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const char* out = std::getenv("NURABE_ARGS_FILE");
    if (!out)
        return 2;
    std::FILE* f = std::fopen(out, "w");
    if (!f)
        return 2;
    std::fprintf(f, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "[%s]\n", argv[i]);
    std::fclose(f);
    return 0;
}
