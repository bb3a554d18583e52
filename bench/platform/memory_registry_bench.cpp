// Walks an in-memory registry of about one million values the way a scanner
// does: enumerate subkeys, open each child, enumerate its values, query
// each value. Prints the figures; asserts nothing.
//
// Usage: memory_registry_bench [keys] [values per key]
#include "platform/memory_registry.h"
#include "platform/strings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// Time elapsed since from, as fractional seconds on the steady clock.
double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Appends the decimal number to the prefix: number(u"Key", 42) gives u"Key42".
std::u16string number(const char16_t *prefix, unsigned n)
{
    return prefix + fromUtf8(std::to_string(n));
}

// Counts gathered by walk: keys opened below the start key (not the start key itself), values
// whose query succeeded, and the summed size of their data.
struct Totals {
    std::size_t keys = 0;
    std::size_t values = 0;
    std::size_t bytes = 0;
};

// Depth-first walk of everything below key.
void walk(Registry &r, RegHandle key, Totals &totals)
{
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // Indices run from 0 until enumValue stops returning Success, which ends the list; name and
    // data are reused across iterations.
    for (std::uint32_t i = 0; r.enumValue(key, i, name) == err::Success; ++i) {
        if (r.queryValue(key, name, &type, &data) == err::Success) {
            ++totals.values;
            totals.bytes += data.size();
        }
    }
    for (std::uint32_t i = 0; r.enumKey(key, i, name) == err::Success; ++i) {
        RegHandle child = 0;
        // A child that fails to open is skipped and not counted; the recursion depth follows the
        // depth of the tree.
        if (r.openKey(key, name, KeyAllAccess, child) != err::Success)
            continue;
        ++totals.keys;
        walk(r, child, totals);
        // Closed only after its whole subtree has been walked, so one handle per level of depth
        // stays open.
        r.closeKey(child);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The defaults give 50,000 keys of 20 values each, one million values, plus the 20,000 in Big;
    // a non-numeric argument becomes 0.
    const unsigned keys = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 50000;
    const unsigned perKey = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 20;

    MemoryRegistry r;
    // Build: keys spread over 100 groups, each with perKey string values,
    // plus one key with many values (the hash-indexed case).
    auto start = Clock::now();
    {
        RegHandle root = 0;
        r.createKey(HKeyLocalMachine, u"Software\\Bench", KeyAllAccess, root);
        for (unsigned k = 0; k < keys; ++k) {
            RegHandle key = 0;
            // For k = 12345 the path is Group45\Key12345.
            r.createKey(root, number(u"Group", k % 100) + u"\\" + number(u"Key", k), KeyAllAccess, key);
            for (unsigned v = 0; v < perKey; ++v) {
                const std::u16string text = number(u"C:\\Program Files\\Vendor\\file", v) + u".dll";
                // The size is in bytes and includes the terminating null: (length + 1) code units
                // of two bytes each.
                r.setValue(key, number(u"Value", v), regtype::Sz, text.c_str(), (text.size() + 1) * 2);
            }
            r.closeKey(key);
        }
        RegHandle big = 0;
        r.createKey(root, u"Big", KeyAllAccess, big);
        for (unsigned v = 0; v < 20000; ++v) {
            const std::uint32_t d = v;
            r.setValue(big, number(u"Entry", v), regtype::Dword, &d, sizeof d);
        }
        r.closeKey(big);
        r.closeKey(root);
    }
    const double build = seconds(start);

    Totals totals;
    start = Clock::now();
    {
        RegHandle root = 0;
        r.openKey(HKeyLocalMachine, u"Software\\Bench", KeyAllAccess, root);
        walk(r, root, totals);
        r.closeKey(root);
    }
    const double single = seconds(start);

    // The same walk on four threads at once (readers share the lock).
    start = Clock::now();
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            // Each thread walks with its own Totals, read-only access and its own root handle;
            // only the time is reported, not the counts.
            threads.emplace_back([&r] {
                Totals own;
                RegHandle root = 0;
                r.openKey(HKeyLocalMachine, u"Software\\Bench", KeyRead, root);
                walk(r, root, own);
                r.closeKey(root);
            });
        }
        // All threads are joined before the clock is read, so the time covers the slowest walk.
        for (auto &t : threads)
            t.join();
    }
    const double parallel = seconds(start);

    // Look-ups by name in the key with 20,000 values.
    start = Clock::now();
    std::size_t found = 0;
    {
        RegHandle big = 0;
        r.openKey(HKeyLocalMachine, u"Software\\Bench\\Big", KeyRead, big);
        // 10 rounds of 20,000 names make the 200,000 look-ups printed below; a null type and null
        // data ask only whether the value exists, and found counts the successes.
        for (unsigned round = 0; round < 10; ++round)
            for (unsigned v = 0; v < 20000; v += 1)
                found += r.queryValue(big, number(u"ENTRY", v), nullptr, nullptr) == err::Success;
        r.closeKey(big);
    }
    const double lookups = seconds(start);

    std::printf("tree: %u keys x %u values + 1 key x 20000 values\n", keys, perKey);
    std::printf("build:            %8.3f s\n", build);
    std::printf("walk:             %8.3f s  (%zu keys, %zu values, %zu data bytes; %.0f ns per value)\n", single,
                totals.keys, totals.values, totals.bytes, single * 1e9 / double(totals.values ? totals.values : 1));
    std::printf("walk x4 threads:  %8.3f s\n", parallel);
    std::printf("200000 look-ups in the 20000-value key: %8.3f s (%zu found)\n", lookups, found);
    return 0;
}
