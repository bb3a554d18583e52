// The main window during a full scan of a large prefix: the longest gap in
// the GUI thread's event loop (a 1 ms timer that notes how late it comes),
// and the time from the tray's "Cancel Scan" to the end of the scan thread.
//
// Usage (on a display with a tray host, e.g. under
// tests/support/run-gui-test.sh):
//   mainwindow_bench [--cancel-after MS] PREFIX
// Two runs: a full scan to its end, then one cancelled MS (default 1500)
// after its start through the tray menu's scan action.
#include "app/branding.h"
#include "app/log.h"
#include "app/settings.h"
#include "app/theme.h"
#include "gui/mainwindow.h"
#include "platform/target.h"
#include "platform/wine/wine_prefix.h"
#include "repair/scanconsumer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

#include <sys/resource.h>
#include <time.h>

namespace {

// Context switches of the calling thread: voluntary (it waited for I/O or
// a lock) and involuntary (another task took the processor).
struct Switches {
    long waited = 0;
    long preempted = 0;
};
Switches threadSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Notes the longest time between two turns of the event loop.
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 gap = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            const Switches switches = threadSwitches();
            if (gap > m_longest) {
                m_longest = gap;
                m_at = m_total.elapsed();
                m_longestCpu = cpu - m_cpu;
                m_longestSwitches = {switches.waited - m_switches.waited,
                                     switches.preempted - m_switches.preempted};
                m_longestProblems = problems - m_problems;
            }
            m_cpu = cpu;
            m_switches = switches;
            m_problems = problems;
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_cpu = threadCpuNs();
        m_switches = threadSwitches();
        m_problems = problems;
        m_longestProblems = 0;
        m_total.start();
        m_clock.start();
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed());
        return m_longest / 1e6;
    }
    // When the longest gap ended, in ms from start().
    qint64 at() const { return m_at; }
    // CPU time the GUI thread spent within the longest gap, in ms: the
    // rest of the gap it waited for a processor.
    double cpuMs() const { return m_longestCpu / 1e6; }
    QString switches() const
    {
        return QStringLiteral("%1 waits, %2 preemptions, %3 problems received")
            .arg(m_longestSwitches.waited)
            .arg(m_longestSwitches.preempted)
            .arg(m_longestProblems);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_total;
    qint64 m_longest = 0;
    qint64 m_at = 0;
    qint64 m_cpu = 0;
    qint64 m_longestCpu = 0;
    Switches m_switches;
    Switches m_longestSwitches;
    int m_problems = 0;
    int m_longestProblems = 0;

public:
    // Problems the GUI thread has received so far (counted by the caller).
    int problems = 0;
    // Problems received within the longest gap.
    int problemsInGap() const { return m_longestProblems; }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    int cancelAfterMs = 1500;
    const int option = args.indexOf(QStringLiteral("--cancel-after"));
    if (option >= 0 && option + 1 < args.size()) {
        cancelAfterMs = args[option + 1].toInt();
        args.remove(option, 2);
    }
    if (args.size() != 1) {
        QTextStream(stderr) << "usage: mainwindow_bench [--cancel-after MS] PREFIX\n";
        return 2;
    }

    // Settings, log and data in a folder of their own: a generated prefix
    // shares its drive_c with the template it was made from.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("PEAKPACE_DATA_DIR", QFile::encodeName(config.path() + QLatin1String("/common")));
    qputenv("PEAKPACE_USER_DATA_DIR", QFile::encodeName(config.path() + QLatin1String("/user")));
    QElapsedTimer loading;
    loading.start();
    std::string message;
    auto target = platform::WinePrefix::open(QFile::encodeName(args[0]).toStdString(), message);
    if (!target) {
        QTextStream(stderr) << "cannot open the prefix: " << message.c_str() << "\n";
        return 1;
    }
    platform::setCurrentTarget(target);
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    // The program logs every problem to its log file; so does this run.
    CH::Log::addWriter(new CH::Log::File(CH::Log::Info, true, QStringLiteral("activity"), 5242880, 1));
    out << "Prefix loaded in " << loading.elapsed() << " ms\n";
    Settings().setValue(SettingsKey::autoUpdate, false);
    Settings().setValue(SettingsKey::showStartupPopup, false);
    const QString resources = QStringLiteral(PP_RESOURCES_DIR "/");
    CH::GUI::Theme::instance()->load(resources + QLatin1String("default.theme"), resources, 1);

    auto *window = new MainWindow(nullptr, Qt::FramelessWindowHint);
    window->show();
    ScanConsumer *consumer = window->scanConsumer();
    GapMeter meter;
    QObject::connect(consumer, &ScanConsumer::problemDetected, &meter,
                     [&meter] { ++meter.problems; });
    QEventLoop loop;
    QObject::connect(consumer, &ScanConsumer::scanFinished, &loop, &QEventLoop::quit);
    QObject::connect(consumer, &ScanConsumer::scanCanceled, &loop, &QEventLoop::quit);

    // A full scan to its end.
    QElapsedTimer clock;
    meter.start();
    clock.start();
    window->scanAction()->trigger();
    loop.exec();
    const qint64 scanMs = clock.elapsed();
    const double fullGap = meter.stopMs();
    int problems = 0;
    problems = int(consumer->problems().size());
    out << "Full scan: " << scanMs << " ms, " << problems << " problems, longest event-loop gap "
        << QString::number(fullGap, 'f', 1) << " ms (GUI thread busy " << QString::number(meter.cpuMs(), 'f', 1)
        << " ms of it, " << meter.switches() << "; ending " << meter.at()
        << " ms after the start)\n";
    out.flush();

    // A scan cancelled from the tray menu.
    qint64 cancelMs = -1;
    meter.start();
    window->scanAction()->trigger();
    QTimer::singleShot(cancelAfterMs, window, [&] {
        clock.restart();
        window->scanAction()->trigger(); // "Cancel Scan"
    });
    loop.exec();
    cancelMs = clock.elapsed();
    const double cancelGap = meter.stopMs();
    out << "Cancel Scan after " << cancelAfterMs << " ms: scan thread ended " << cancelMs
        << " ms after the action, longest event-loop gap "
        << QString::number(cancelGap, 'f', 1) << " ms (GUI thread busy "
        << QString::number(meter.cpuMs(), 'f', 1) << " ms of it, " << meter.switches() << ")\n";

    delete window;
    platform::setCurrentTarget(nullptr);
    return 0;
}
