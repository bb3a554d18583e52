// Opens a Wine prefix and runs a full scan of all 15 categories through
// RScanThread, next to a bare walk that reads every value of
// HKEY_LOCAL_MACHINE and HKEY_USERS once without testing it. Prints the
// times, keys and values per second, the problems found per category and
// the peak memory.
//
// Usage: scan_bench [--list] [--per-scanner] [PREFIX]
//   --list         also print every problem (category, kind, path, data)
//   --per-scanner  also time each scanner on its own (in this thread)
#include "engine/rkey.h"
#include "engine/rproblem.h"
#include "engine/rscanthread.h"
#include "engine/scanners/createscanners.h"
#include "platform/wine/wine_prefix.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

#include <array>
#include <vector>

namespace {

// Totals of the bare walk; the scan rates below are computed from these same counts.
struct Counts {
    quint64 keys = 0;
    quint64 values = 0;
};

// Reads every value once, depth first, without testing anything.
void walk(const Tidy::RKey &root, Counts &counts)
{
    // Depth first with an explicit stack; each key is counted when it is popped.
    std::vector<Tidy::RKey> stack{root};
    while (!stack.empty()) {
        const Tidy::RKey key = stack.back();
        stack.pop_back();
        ++counts.keys;
        Tidy::RKeyValue value;
        // Values are read by index until valueAt reports none at that index.
        for (quint32 i = 0; key.valueAt(i, value, true); ++i)
            ++counts.values;
        for (quint32 i = 0;; ++i) {
            // An empty name ends the enumeration of subkeys.
            const QString name = key.subKeyAt(i);
            if (name.isEmpty())
                break;
            Tidy::RKey child(key, name);
            if (child.isOpen())
                stack.push_back(child);
        }
    }
}

// ru_maxrss is in KiB on Linux; integer division rounds down to whole MiB.
long peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

QString perSecond(quint64 count, qint64 ms)
{
    // The time is raised to at least 1 ms so there is no division by zero; 2500 values in 0 ms
    // gives 2500000/s.
    return QString::number(qRound64(double(count) * 1000.0 / double(qMax<qint64>(ms, 1))));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Tidy::registerMetaTypes();
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
    const bool list = args.removeAll(QStringLiteral("--list")) > 0;
    const bool perScanner = args.removeAll(QStringLiteral("--per-scanner")) > 0;
    const std::string dir = platform::choosePrefixDir(args.isEmpty() ? std::string()
                                                                      : args.first().toStdString());

    QElapsedTimer timer;
    timer.start();
    std::string error;
    const auto prefix = platform::WinePrefix::open(dir, error);
    if (!prefix) {
        err << QString::fromStdString(error) << Qt::endl;
        return 3;
    }
    platform::setCurrentTarget(prefix);
    out << "Wine prefix: " << QString::fromStdString(dir) << Qt::endl;
    out << "Registry loaded in " << timer.elapsed() << " ms; peak memory " << peakMemoryMiB()
        << " MiB" << Qt::endl;

    // Bare walk.
    Counts total;
    timer.restart();
    for (const auto root : {platform::HKeyLocalMachine, platform::HKeyUsers})
        walk(Tidy::RKey(root, QString()), total);
    const qint64 walkMs = timer.elapsed();
    out << "Bare walk: " << total.keys << " keys, " << total.values << " values in " << walkMs
        << " ms (" << perSecond(total.keys, walkMs) << " keys/s, "
        << perSecond(total.values, walkMs) << " values/s)" << Qt::endl;

    // Full scan.
    std::array<int, Tidy::ProblemTypeCount> perCategory{};
    QList<Tidy::RProblem> problems;
    auto *thread = new Tidy::RScanThread;
    // The thread object is the receiver context and was created here, so problems emitted while
    // the scan runs are delivered through app.exec(); perCategory and problems are only touched in
    // this thread.
    QObject::connect(thread, &Tidy::RScanThread::problemDetected, thread,
                     [&](const Tidy::RProblem &problem) {
                         const int type = problem.type();
                         // Types outside the known range are not counted, but with --list they are
                         // still kept for printing.
                         if (type >= 0 && type < Tidy::ProblemTypeCount)
                             ++perCategory[std::size_t(type)];
                         if (list)
                             problems.append(problem);
                     });
    // Queued so that quit reaches the running event loop; app.exec() returns once the scan has
    // finished.
    QObject::connect(thread, &Tidy::RScanThread::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    timer.restart();
    // The timer is restarted before the scanners are created, so their construction is part of the
    // scan time.
    const auto scanners = Tidy::createScanners(Tidy::allCategories(), {}, thread);
    for (Tidy::IScanner *scanner : scanners)
        thread->addScanner(scanner);
    thread->start();
    app.exec();
    const qint64 scanMs = timer.elapsed();
    // Deleted only after exec() has returned, that is, after finished was delivered.
    delete thread;

    int found = 0;
    for (int n : perCategory)
        found += n;
    // The rates divide the bare walk's key and value totals by the scan time, so they compare
    // directly with the walk's rates.
    out << "Full scan (15 categories, " << scanners.size() << " scanners): " << scanMs << " ms ("
        << perSecond(total.keys, scanMs) << " keys/s, " << perSecond(total.values, scanMs)
        << " values/s of the two hives); " << found << " problems" << Qt::endl;
    for (int type = 0; type < Tidy::ProblemTypeCount; ++type) {
        out << "  " << QString::number(type).rightJustified(2) << " "
            << Tidy::problemTypeName(Tidy::ProblemType(type)).leftJustified(28) << " "
            << perCategory[std::size_t(type)] << Qt::endl;
    }
    // Above 1.0 means the scan costs more than simply reading every value once.
    out << "Scan time / bare walk time: "
        << QString::number(double(scanMs) / double(qMax<qint64>(walkMs, 1)), 'f', 1) << Qt::endl;
    out << "Peak memory: " << peakMemoryMiB() << " MiB" << Qt::endl;

    if (perScanner) {
        // A second, separate set of scanners, each run directly by calling scan() in this thread,
        // one after another.
        QObject parent;
        const auto each = Tidy::createScanners(Tidy::allCategories(), {}, &parent);
        for (Tidy::IScanner *scanner : each) {
            int problemsFound = 0;
            QObject::connect(scanner, &Tidy::IScanner::problemDetected, scanner,
                             [&problemsFound] { ++problemsFound; });
            timer.restart();
            scanner->scan();
            out << "  " << QString::fromLatin1(scanner->metaObject()->className()).leftJustified(32)
                << QString::number(timer.elapsed()).rightJustified(7) << " ms "
                << QString::number(problemsFound).rightJustified(7) << " problems" << Qt::endl;
        }
    }

    if (list) {
        for (const Tidy::RProblem &problem : std::as_const(problems)) {
            QString data = problem.data();
            // NUL characters are printed as "\0" so that values with embedded NULs stay on one
            // readable line.
            data.replace(QChar(0), QLatin1String("\\0"));
            out << problem.type() << " " << problem.kind() << " " << problem.path() << " | "
                << data << Qt::endl;
        }
    }
    return 0;
}
