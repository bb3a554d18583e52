// Child process of test_repair_kill: repairs the entries planted under
// PeakPaceKill in a Wine prefix through ProblemFixer, reporting each step on
// standard output so that the test can kill it at a chosen moment.
//
// Usage: repair_kill_helper <prefix folder> <number of keys>
// The data folder comes from PEAKPACE_DATA_DIR. Lines: "started",
// "fixed <n>" after the n-th problem, "not saved <message>", "done".
#include "repair/problemfixer.h"

#include "app/branding.h"
#include "platform/wine/wine_prefix.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <prefix> <keys>\n", argv[0]);
        return 2;
    }
    Tidy::registerMetaTypes();
    std::string error;
    auto prefix = platform::WinePrefix::open(argv[1], error);
    if (!prefix) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    platform::setCurrentTarget(prefix);
    CH::applyDataLocations();
    CH::initApplicationIdentity();

    const int keys = QString::fromLocal8Bit(argv[2]).toInt();
    ProblemFixer::ProblemList problems;
    for (int i = 0; i < keys; ++i) {
        const Tidy::ProblemType type = Tidy::ProblemType(i % Tidy::ProblemTypeCount);
        problems.insert(type, Tidy::RProblem(
                                      QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\PeakPaceKill\\Key%1").arg(i),
                                      {}, type, Tidy::RProblem::KeyProblem));
        problems.insert(type, Tidy::RProblem(
                                      QStringLiteral("HKEY_CURRENT_USER\\Software\\PeakPaceKill@->Välue %1").arg(i),
                                      {}, type, Tidy::RProblem::ValueProblem));
    }

    ProblemFixer fixer(&problems, {});
    int handled = 0;
    QObject::connect(&fixer, &ProblemFixer::started, &fixer, [] { say(QStringLiteral("started")); },
                     Qt::DirectConnection);
    auto step = [&handled] { say(QStringLiteral("fixed %1").arg(++handled)); };
    QObject::connect(&fixer, &ProblemFixer::problemFixed, &fixer, step, Qt::DirectConnection);
    QObject::connect(&fixer, &ProblemFixer::problemFailed, &fixer, step, Qt::DirectConnection);
    QObject::connect(&fixer, &ProblemFixer::failedSaveRegistry, &fixer,
                     [](const QString &message) { say(QStringLiteral("not saved ") + message); },
                     Qt::DirectConnection);
    fixer.start();
    fixer.wait();
    say(QStringLiteral("done"));
    return 0;
}
