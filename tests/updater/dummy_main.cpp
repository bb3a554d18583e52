// Stands in for the main program in the Updater's tests. With "--hold" it
// runs until it is killed; without arguments (as the Updater starts it) it
// appends its process id to "starts.log" in its working directory and ends.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--hold") == 0) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::FILE *log = std::fopen("starts.log", "a");
    if (!log)
        return 1;
    std::fprintf(log, "%d\n", int(getpid()));
    return std::fclose(log) == 0 ? 0 : 1;
}
