// How soon the Updater proceeds once the main program has ended: a dummy
// main program runs, the Updater is started for its name, and after a
// random part of a poll interval the dummy is killed. Measured: from the
// kill to the Updater's exit (it has moved a small staged tree and started
// the main program by then).
// Usage: updater_wait_bench [RUNS]   (default 20; on Windows under Wine too)
#include "child_process.h"
#include "updater.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#ifndef _WIN32
#include <sys/prctl.h>
#endif

namespace fs = std::filesystem;
using namespace updatertest;

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
#ifndef _WIN32
    // The main programs the Updater starts become our children when it ends.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase(0, int(updater::pollInterval.count()));
    const std::string stem = "ppBench" + std::to_string(ownProcessId());
    const fs::path app = fs::temp_directory_path() / stem;
    const fs::path updaterPath = app / hostPath(PP_UPDATER_EXE).filename();
    const fs::path mainPath = app / fs::path(exeName(stem));

    std::vector<double> delays;
    for (int run = 0; run < runs; ++run) {
        fs::remove_all(app);
        fs::create_directories(app / "updates" / "Resources");
        fs::copy_file(hostPath(PP_UPDATER_EXE), updaterPath);
        fs::copy_file(hostPath(PP_DUMMY_EXE), mainPath);
        std::ofstream(app / "updates" / "Resources" / "theme.txt") << "theme";

        Process mainProgram;
        Process updaterProcess;
        if (!mainProgram.start(mainPath, {"--hold"}, app)
            || !updaterProcess.start(updaterPath, {fs::path(exeName(stem))}, app)) {
            std::fprintf(stderr, "cannot start the programs\n");
            return 1;
        }
        // Let the Updater reach its waiting loop, then end the main program
        // at a random point of a poll interval.
        std::this_thread::sleep_for(std::chrono::milliseconds(800 + phase(random)));
        const auto ended = std::chrono::steady_clock::now();
        mainProgram.kill();
        const int status = updaterProcess.wait();
        const auto proceeded = std::chrono::steady_clock::now();
        if (status != 0) {
            std::fprintf(stderr, "run %d: the Updater exited with %d\n", run, status);
            return 1;
        }
        delays.push_back(std::chrono::duration<double, std::milli>(proceeded - ended).count());
        // The restarted dummy ends at once.
        while (updater::processRunning(exeName(stem))) {
#ifndef _WIN32
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
#endif
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    fs::remove_all(app);

    std::sort(delays.begin(), delays.end());
    double sum = 0;
    for (double d : delays)
        sum += d;
    std::printf("poll interval %lld ms, %d runs: from the main program's end to the Updater's exit\n",
                static_cast<long long>(updater::pollInterval.count()), runs);
    std::printf("min %.0f ms, median %.0f ms, mean %.0f ms, max %.0f ms\n", delays.front(),
                delays[delays.size() / 2], sum / double(delays.size()), delays.back());
    return 0;
}
