// Load and save times and peak memory of the Wine registry backend on large
// registry files.
//
// A large system.reg is made by replicating every key section of a real
// prefix's system.reg below "Bench\Copy<n>" (in Wine's key order, so the
// file looks like one Wine wrote), then loaded, serialised and saved.
//
//   wine_registry_bench [PREFIX] [COPIES...]
//
// PREFIX defaults to $PP_TEST_WINEPREFIX, then $WINEPREFIX, then ~/.wine;
// COPIES defaults to 1 10 100. Each size runs in a child process so that
// the peak memory reported is that of one load and save.
#include "platform/wine/wine_registry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from)
{
    // Seconds elapsed since from, as a floating-point value.
    return std::chrono::duration<double>(Clock::now() - from).count();
}

bool readFile(const std::string &path, std::string &out)
{
    // Binary mode keeps the bytes as they are, so the later round-trip comparison is exact.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

bool copyFile(const std::string &from, const std::string &to)
{
    std::string data;
    if (!readFile(from, data))
        return false;
    std::ofstream out(to, std::ios::binary);
    out << data;
    // False if opening or writing the destination failed.
    return bool(out);
}

// Writes dir/system.reg with copies replicas of the sections of source.
bool makeLargeHive(const std::string &source, int copies, const std::string &dir, std::size_t &bytes)
{
    std::string text;
    if (!readFile(source, text))
        return false;
    // The header is everything before the first section line "\n["; a file without any section is
    // refused.
    const std::size_t first = text.find("\n[");
    if (first == std::string::npos)
        return false;
    const std::string header = text.substr(0, first);
    const std::string body = text.substr(first); // "\n[path] ..." sections
    std::ofstream out(dir + "/system.reg", std::ios::binary);
    out << header;
    std::string copy;
    // Each copy is the body plus a fixed prefix per section, so roughly a tenth more room avoids
    // regrowing the buffer.
    copy.reserve(body.size() + body.size() / 10);
    char prefix[64];
    for (int n = 0; n < copies; ++n) {
        // The C++ "\\\\" becomes "\\" in the file, which is how .reg files write one backslash;
        // copy 3 turns "[Software\\X]" into "[Bench\\Copy000003\\Software\\X]".
        std::snprintf(prefix, sizeof prefix, "\n[Bench\\\\Copy%06d\\\\", n);
        copy.clear();
        std::size_t pos = 0;
        for (;;) {
            const std::size_t at = body.find("\n[", pos);
            if (at == std::string::npos) {
                copy.append(body, pos, std::string::npos);
                break;
            }
            copy.append(body, pos, at - pos);
            copy.append(prefix);
            // Skips the "\n[" just replaced, since the prefix ends with its own "\n[" plus the
            // Bench path.
            pos = at + 2;
        }
        out << copy;
    }
    // The unchanged original sections come after all copies, so the file holds copies+1 sets of
    // keys.
    out << body;
    out.flush();
    // After the flush, the write position equals the file size, which is reported as the MB
    // column.
    bytes = std::size_t(out.tellp());
    return bool(out);
}

long peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in KiB on Linux, so dividing by 1024 gives whole MiB, rounded down.
    return usage.ru_maxrss / 1024;
}

void countTree(const RegNode &node, std::size_t &keys, std::size_t &values)
{
    // Counts node itself, so a lone root gives one key.
    ++keys;
    values += node.values.size();
    for (const auto &child : node.children)
        countTree(*child, keys, values);
}

int runOne(const std::string &prefix, int copies)
{
    char dirTemplate[] = "/tmp/pp-wine-bench-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirTemplate;
    std::size_t bytes = 0;
    if (!makeLargeHive(prefix + "/system.reg", copies, dir, bytes)
        || !copyFile(prefix + "/user.reg", dir + "/user.reg")
        || !copyFile(prefix + "/userdef.reg", dir + "/userdef.reg")) {
        std::fprintf(stderr, "cannot make the files in %s\n", dir.c_str());
        return 1;
    }
    // Peak memory before loading; loadRss minus this is what the load added to the peak.
    const long baseRss = peakRssMb();

    std::string error;
    auto start = Clock::now();
    auto reg = WineRegistry::load(dir, error);
    const double load = seconds(start);
    if (!reg) {
        std::fprintf(stderr, "load failed: %s\n", error.c_str());
        return 1;
    }
    const long loadRss = peakRssMb();
    std::size_t keys = 0, values = 0;
    {
        // Held for reading while the tree is walked, and released before serialising and saving.
        std::shared_lock<std::shared_mutex> guard(reg->lock());
        countTree(*reg->findNode(u"\\Registry\\Machine"), keys, values);
    }

    start = Clock::now();
    const std::string text = reg->hiveText(WineRegistry::Hive::System);
    const double serialise = seconds(start);
    std::string original;
    readFile(dir + "/system.reg", original);
    // Byte-for-byte comparison of the serialised hive with the generated file; only an exact match
    // counts as a successful round trip.
    const bool identical = text == original;
    original.clear();
    // Frees the file copy before saving so it does not inflate the peak measured during the save.
    original.shrink_to_fit();

    start = Clock::now();
    const bool saved = reg->save(error, WineRegistry::SaveScope::All);
    const double save = seconds(start);
    const long totalRss = peakRssMb();

    // Columns match the header printed by main; MB/s is file size over load time.
    std::printf("%7d %9.1f %10zu %10zu %8.3f %8.1f %8.3f %8.3f %9ld %9ld %s%s\n", copies, bytes / 1e6, keys,
                values, load, bytes / 1e6 / load, serialise, save, loadRss - baseRss, totalRss,
                identical ? "identical" : "DIFFERENT", saved ? "" : (" save failed: " + error).c_str());
    // Flushed before the child exits through _exit, which does not flush stdio buffers.
    std::fflush(stdout);
    reg.reset();
    for (const char *f : {"system.reg", "user.reg", "userdef.reg"})
        unlink((dir + "/" + f).c_str());
    rmdir(dir.c_str());
    // Exit status 0 only when the round trip matched and the save succeeded; main counts any other
    // status as a failure.
    return identical && saved ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string prefix;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        char *end = nullptr;
        // A whole positive integer is a size; anything else, "0" or "-5" included, is taken as the
        // prefix, and a later one replaces an earlier one.
        const long n = std::strtol(argv[i], &end, 10);
        if (end && *end == '\0' && n > 0)
            sizes.push_back(int(n));
        else
            prefix = argv[i];
    }
    if (prefix.empty()) {
        if (const char *p = std::getenv("PP_TEST_WINEPREFIX"))
            prefix = p;
        else if (const char *w = std::getenv("WINEPREFIX"))
            prefix = w;
        else if (const char *home = std::getenv("HOME"))
            prefix = std::string(home) + "/.wine";
    }
    if (sizes.empty())
        sizes = {1, 10, 100};

    std::printf("source: %s/system.reg\n", prefix.c_str());
    std::printf("%7s %9s %10s %10s %8s %8s %8s %8s %9s %9s %s\n", "copies", "MB", "keys", "values", "load s",
                "MB/s", "write s", "save s", "load MB", "peak MB", "round trip");
    int failures = 0;
    for (int copies : sizes) {
        // Flushing before fork keeps the buffered header from being copied into the child and
        // printed twice.
        std::fflush(stdout);
        const pid_t child = fork();
        // The child exits with runOne's result, so each size's memory peak is measured in a
        // separate process.
        if (child == 0)
            _exit(runOne(prefix, copies));
        int status = 0;
        waitpid(child, &status, 0);
        // A child that crashed or returned nonzero counts as one failure, and the loop moves on to
        // the next size.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    return failures ? 1 : 0;
}
