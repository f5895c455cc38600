// Stands in for the report program: writes the arguments it was given, one per line, and what
// came on its standard input to the file named by NURABE_ARGS_FILE; stays a while when
// NURABE_ARGS_STAY says so (milliseconds), as a program that has just started would.
// With the one argument "poll" it is the other user instead: it reads every process's command
// line over and over until its standard input closes, then prints how often it saw the text
// NURABE_POLL_FOR and how many rounds it made.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

int poll()
{
    const char* needle = std::getenv("NURABE_POLL_FOR");
    if (!needle || !*needle)
        return 2;
    std::atomic<bool> done{false};
    std::thread stop([&] {
        char c;
        while (::read(0, &c, 1) > 0) {
        }
        done = true;
    });
    long hits = 0, rounds = 0;
    while (!done) {
        ++rounds;
        DIR* proc = ::opendir("/proc");
        while (dirent* e = proc ? ::readdir(proc) : nullptr) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            std::FILE* f = std::fopen((std::string("/proc/") + e->d_name + "/cmdline").c_str(), "r");
            if (!f)
                continue;
            std::string line;
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                line.append(buf, n);
            std::fclose(f);
            hits += line.find(needle) != std::string::npos;
        }
        if (proc)
            ::closedir(proc);
    }
    stop.join();
    std::printf("%ld %ld\n", hits, rounds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "poll") == 0)
        return poll();
    const char* out = std::getenv("NURABE_ARGS_FILE");
    if (!out)
        return 2;
    std::string in;
    char buf[256];
    ssize_t n;
    while ((n = ::read(0, buf, sizeof buf)) > 0)
        in.append(buf, size_t(n));
    std::FILE* f = std::fopen(out, "w");
    if (!f)
        return 2;
    std::fprintf(f, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "[%s]\n", argv[i]);
    std::fprintf(f, "stdin:[%s]\n", in.c_str());
    std::fclose(f);
    if (const char* stay = std::getenv("NURABE_ARGS_STAY"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(stay)));
    return 0;
}
