// Opens a Wine prefix and walks its whole registry (HKEY_LOCAL_MACHINE and
// HKEY_USERS) through Tidy::RKey, reading every value once. Prints the
// counts, the time and the peak memory: the baseline a scan is measured
// against.
#include "engine/rkey.h"
#include "platform/wine/wine_prefix.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

// Tallies for one hive; strings counts only the values whose type is 1 or 2, and only among values
// that were read successfully.
struct Counts {
    quint64 keys = 0;
    quint64 values = 0;
    quint64 strings = 0;
};

// Walks depth first with an explicit stack instead of recursion, so a deep tree never grows the
// call stack; each key is counted once, when it is popped.
void walk(const Tidy::RKey &root, Counts &counts)
{
    std::vector<Tidy::RKey> stack{root};
    while (!stack.empty()) {
        Tidy::RKey key = stack.back();
        stack.pop_back();
        ++counts.keys;
        // Uses the key's own value cursor, firstValue then nextValue, and stops at the first value
        // whose name comes back empty.
        for (Tidy::RKeyValue v = key.firstValue(); !v.name.isEmpty(); v = key.nextValue()) {
            // Only values that readValue accepts count, so values and strings can be lower than
            // the number of names enumerated.
            if (key.readValue(v)) {
                ++counts.values;
                if (v.type == 1 || v.type == 2)
                    ++counts.strings;
            }
        }
        // A child that fails to open is neither pushed nor counted, and its whole subtree is left
        // out of the totals.
        for (QString name = key.firstSubKey(); !name.isEmpty(); name = key.nextSubKey()) {
            Tidy::RKey child(key, name);
            if (child.isOpen())
                stack.push_back(child);
        }
    }
}

// On Linux ru_maxrss is in KiB; the report divides by 1024 to print MiB.
long peakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    const std::string dir = platform::choosePrefixDir(argc > 1 ? argv[1] : "");
    QElapsedTimer timer;
    timer.start();
    std::string error;
    auto prefix = platform::WinePrefix::open(dir, error);
    if (!prefix) {
        err << QString::fromStdString(error) << Qt::endl;
        return 3;
    }
    // The load time covers only WinePrefix::open; the timer is restarted before the walk, so the
    // two times do not overlap.
    const qint64 loadMs = timer.elapsed();
    platform::setCurrentTarget(prefix);

    out << "Wine prefix: " << QString::fromStdString(dir) << Qt::endl;
    out << "Registry loaded in " << loadMs << " ms" << Qt::endl;

    const struct {
        platform::RegHandle root;
        const char *name;
    } roots[] = {{platform::HKeyLocalMachine, "HKEY_LOCAL_MACHINE"},
                 {platform::HKeyUsers, "HKEY_USERS"}};
    Counts total;
    timer.restart();
    for (const auto &r : roots) {
        Counts counts;
        walk(Tidy::RKey(r.root, QString()), counts);
        out << r.name << ": " << counts.keys << " keys, " << counts.values << " values ("
            << counts.strings << " strings)" << Qt::endl;
        total.keys += counts.keys;
        total.values += counts.values;
        total.strings += counts.strings;
    }
    const qint64 walkMs = timer.elapsed();
    // A walk shorter than one millisecond is treated as 0.001 s so the rates never divide by zero;
    // 5000 keys in 0 ms would report 5000000 keys/s.
    const double seconds = walkMs > 0 ? walkMs / 1000.0 : 0.001;
    out << "Walked " << total.keys << " keys and " << total.values << " values in " << walkMs
        << " ms (" << qRound64(total.keys / seconds) << " keys/s, "
        << qRound64(total.values / seconds) << " values/s); peak memory "
        << peakMemoryKiB() / 1024 << " MiB" << Qt::endl;
    out << "Scanning for broken entries is not built yet; this run only reads the registry."
        << Qt::endl;
    return 0;
}
