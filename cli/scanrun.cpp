/*
 * Drives one scan, and optionally its repair, to the end by connecting to the scan controller's
 * signals and waiting in a local QEventLoop for each phase. run scans the chosen categories and
 * collects each detected problem. If a repair was asked for and nothing interrupted it, run then
 * starts the repair with this run's backup mode and gathers repaired, failed and rescan-found
 * problems until the repair finishes. Afterwards it merges the rescan finds into the problem list,
 * counts repaired and failed problems and looks up the backup file written. Progress, created only
 * on request, redraws one stderr line from the same signals, and the InterruptWatcher turns Ctrl-C
 * into a cancel of the running phase.
 */
#include "cli/scanrun.h"

#include "cli/format.h"
#include "cli/interrupt.h"

#include "repair/restore.h"
#include "repair/scanconsumer.h"

#include <QBitArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace Cli {

// The progress line on stderr: current category, problems so far and the
// object being tested, redrawn by a 200 ms timer when something changed.
class ScanRun::Progress : public QObject
{
public:
    // Setters only mark the line dirty. The timer calls draw, which writes only if something
    // changed since the last draw.
    explicit Progress(QObject *parent)
        : QObject(parent)
    {
        m_timer.setInterval(200);
        connect(&m_timer, &QTimer::timeout, this, [this] { draw(); });
    }

    // Resets the line for a new phase and draws it at once, since dirty is set, before the timer
    // starts.
    void start(const QString &phase)
    {
        m_phase = phase;
        m_category.clear();
        m_object.clear();
        m_count = 0;
        m_dirty = true;
        draw();
        m_timer.start();
    }
    void setCategory(const QString &name)
    {
        m_category = name;
        m_dirty = true;
    }
    void setObject(const QString &object)
    {
        m_object = object;
        m_dirty = true;
    }
    void addOne()
    {
        ++m_count;
        m_dirty = true;
    }
    // Stops the timer and erases the line.
    void finish()
    {
        m_timer.stop();
        // Erases only if a line was drawn: the carriage return and the ANSI erase-to-end-of-line
        // sequence leave the cursor at the start of an empty line.
        if (m_drawn) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_drawn = false;
        }
    }

private:
    void draw()
    {
        if (!m_dirty)
            return;
        m_dirty = false;
        int width = 80;
        winsize size{};
        // The width comes from the TIOCGWINSZ ioctl on stderr. 80 columns are assumed when the
        // call fails or reports zero.
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            width = size.ws_col;
        QString line = m_phase;
        if (!m_category.isEmpty())
            line += QLatin1String(": ") + m_category;
        // With 1 problem this reads "1 problem", and with 3 it reads "3 problems".
        line += QStringLiteral(" | %1 problem%2").arg(m_count).arg(m_count == 1 ? "" : "s");
        const QString object = shownText(m_object);
        if (!object.isEmpty())
            line += QLatin1String(" | ") + object;
        // One column is kept free, with a floor of 10. At 80 columns room is 79, so a
        // 100-character line becomes its first 76 characters plus "..."; at 5 columns room is
        // still 10.
        const int room = qMax(width - 1, 10);
        if (line.size() > room)
            line = line.left(room - 3) + QLatin1String("...");
        // Each draw overwrites the previous line in place instead of scrolling.
        const QByteArray bytes = "\r\033[K" + line.toUtf8();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
        std::fflush(stderr);
        m_drawn = true;
    }

    QTimer m_timer;
    QString m_phase;
    QString m_category;
    QString m_object;
    int m_count = 0;
    bool m_dirty = false;
    bool m_drawn = false;
};

ScanRun::ScanRun(ScanConsumer &consumer, InterruptWatcher &interrupts, bool progress,
                 QObject *parent)
    : QObject(parent)
    , m_consumer(consumer)
    , m_interrupts(interrupts)
{
    // Without progress m_progress stays null, and every use below checks for that.
    if (progress)
        m_progress = new Progress(this);
}

ScanRun::~ScanRun() = default;

ScanOutcome ScanRun::run(const QList<int> &categories, bool repair, bool backup,
                         bool untilClean)
{
    ScanOutcome outcome;
    // Each listed type number sets one bit, and the consumer gets this category set before the
    // scan starts.
    QBitArray bits(Tidy::ProblemTypeCount);
    for (int type : categories)
        bits.setBit(type);
    m_consumer.setCategories(bits);

    // The scan.
    {
        QEventLoop loop;
        QObject context; // its destruction ends the connections below
        // Problems are collected in the order they are detected. Each one also polls the watcher
        // for a pending Ctrl-C.
        connect(&m_consumer, &ScanConsumer::problemDetected, &context,
                [&](const Tidy::RProblem &problem) {
                    outcome.problems.append(problem);
                    if (m_progress)
                        m_progress->addOne();
                    m_interrupts.checkPending();
                });
        if (m_progress) {
            connect(&m_consumer, &ScanConsumer::scanProblemType, &context,
                    [this](Tidy::ProblemType type) {
                        m_progress->setCategory(Tidy::problemTypeName(type));
                    });
            connect(&m_consumer, &ScanConsumer::testObject, &context,
                    [this](const QString &object) { m_progress->setObject(object); });
        }
        // Both finish and cancel leave the loop; only cancel marks the outcome.
        connect(&m_consumer, &ScanConsumer::scanFinished, &loop, &QEventLoop::quit);
        connect(&m_consumer, &ScanConsumer::scanCanceled, &context, [&] {
            outcome.canceled = true;
            loop.quit();
        });
        // Ctrl-C during the scan cancels it, and the cancel signal then ends the loop.
        connect(&m_interrupts, &InterruptWatcher::interrupted, &context,
                [this] { m_consumer.cancelScan(); });

        QElapsedTimer timer;
        timer.start();
        if (m_progress)
            m_progress->start(QStringLiteral("Scanning"));
        m_consumer.startScan();
        // The loop is entered only if a scan is running after startScan, since only the finish or
        // cancel signals quit it.
        outcome.started = m_consumer.isScanning();
        if (outcome.started) {
            // An interrupt already recorded before this point is honoured by cancelling at once.
            if (m_interrupts.wasInterrupted())
                m_consumer.cancelScan();
            loop.exec();
        }
        outcome.durationMs = timer.elapsed();
        if (m_progress)
            m_progress->finish();
    }
    // A stable sort by type keeps the detection order within each type.
    std::stable_sort(outcome.problems.begin(), outcome.problems.end(),
                     [](const Tidy::RProblem &a, const Tidy::RProblem &b) {
                         return a.type() < b.type();
                     });
    // No repair follows a scan that did not start or was canceled, or when no repair was asked
    // for.
    if (!outcome.started || outcome.canceled || !repair)
        return outcome;
    // An interrupt noticed after the scan ended skips the repair, and it is reported as an
    // interrupted repair.
    if (m_interrupts.wasInterrupted()) {
        outcome.repairInterrupted = true;
        return outcome;
    }
    // The consumer's own problem list decides whether there is anything to repair; if it is empty,
    // repairRun stays false.
    if (m_consumer.problems().isEmpty())
        return outcome;

    // Snapshots are taken before the repair: the failed paths, and each backup file with its
    // count. This lets the code below count only what this repair adds.
    const QSet<QString> failedBefore = m_consumer.failed();
    QHash<QString, qint32> backupsBefore;
    for (const Tidy::BackupEntry &entry : Tidy::listBackups())
        backupsBefore.insert(entry.regPath, entry.count);

    QList<Tidy::RProblem> handled;
    QList<Tidy::RProblem> foundLater; // by the rescans between rounds
    m_consumer.setRepairUntilClean(untilClean);
    {
        QEventLoop loop;
        QObject context;
        connect(&m_consumer, &ScanConsumer::problemDetected, &context,
                [&](const Tidy::RProblem &problem) { foundLater.append(problem); });
        // A rescan clears the list: what an earlier rescan found and this
        // one finds again is the same problem.
        connect(&m_consumer, &ScanConsumer::scanStarted, &context, [&] { foundLater.clear(); });
        // Repaired problems also drive this phase's progress count, and the line shows the last
        // one handled.
        connect(&m_consumer, &ScanConsumer::problemRepaired, &context,
                [&](const Tidy::RProblem &problem) {
                    handled.append(problem);
                    m_interrupts.checkPending();
                    if (m_progress) {
                        m_progress->addOne();
                        m_progress->setCategory(Tidy::problemTypeName(problem.type()));
                        m_progress->setObject(problem.path());
                    }
                });
        // Only the last reason given for a path is kept.
        connect(&m_consumer, &ScanConsumer::problemNotRepaired, &context,
                [&](const Tidy::RProblem &problem, const QString &reason) {
                    outcome.failureReasons.insert(problem.path(), reason);
                });
        connect(&m_consumer, &ScanConsumer::failedCreateBackup, &context,
                [&](const QString &path) { outcome.backupError = path; });
        connect(&m_consumer, &ScanConsumer::failedSaveRegistry, &context,
                [&](const QString &message) { outcome.saveError = message; });
        connect(&m_consumer, &ScanConsumer::repairFinished, &loop, &QEventLoop::quit);
        // Ctrl-C asks the consumer to cancel the repair, but the loop still ends only on
        // repairFinished.
        connect(&m_interrupts, &InterruptWatcher::interrupted, &context, [&] {
            outcome.repairInterrupted = true;
            m_consumer.cancelRepair();
        });

        if (m_progress)
            m_progress->start(QStringLiteral("Repairing"));
        // The backup choice of this run only; the stored setting is never
        // touched, so an interrupted run cannot leave backups off.
        m_consumer.startRepairWith(backup ? ProblemFixer::BackupMode::Create
                                          : ProblemFixer::BackupMode::Skip);
        // As with the scan, the loop runs only if the repair actually began.
        outcome.repairRun = m_consumer.isRepairing();
        if (outcome.repairRun)
            loop.exec();
        if (m_progress)
            m_progress->finish();
    }
    // Rounds are read only when a repair ran, and are 0 otherwise.
    outcome.rounds = outcome.repairRun ? m_consumer.repairRounds() : 0;
    // Everything the rounds went through counts as found: the first scan's
    // problems, then those the rescans found that were repaired or remain.
    {
        QSet<QString> known;
        for (const Tidy::RProblem &problem : std::as_const(outcome.problems))
            known.insert(QString::number(problem.type()) + QLatin1Char('|') + problem.path());
        // Repaired problems come before the rescan finds, so a problem that is in both lists is
        // added once.
        QList<Tidy::RProblem> later = handled;
        later += foundLater;
        for (const Tidy::RProblem &problem : std::as_const(later)) {
            const QString key = QString::number(problem.type()) + QLatin1Char('|') + problem.path();
            if (!known.contains(key)) {
                known.insert(key);
                outcome.problems.append(problem);
            }
        }
        std::stable_sort(outcome.problems.begin(), outcome.problems.end(),
                         [](const Tidy::RProblem &a, const Tidy::RProblem &b) {
                             return a.type() < b.type();
                         });
    }
    // Only paths that entered the failed set during this run count. A handled problem whose path
    // had already failed before is counted as repaired.
    const QSet<QString> failedNow = m_consumer.failed() - failedBefore;
    for (const Tidy::RProblem &problem : std::as_const(handled)) {
        if (failedNow.contains(problem.path())) {
            ++outcome.failed;
            outcome.failedPaths.append(problem.path());
        } else {
            ++outcome.repaired;
        }
    }
    // remaining is what the consumer still lists after the repair.
    outcome.remaining = int(m_consumer.problems().size());
    if (!outcome.saveError.isEmpty()) {
        // Nothing reached the disk: every problem found remains.
        outcome.repaired = 0;
        outcome.failed = 0;
        outcome.failedPaths.clear();
        outcome.remaining = int(outcome.problems.size());
    }
    // The backup written is the first listed file that is new or whose count changed: before {A:
    // 5} and after {A: 5, B: 12} gives B.
    if (backup && outcome.backupError.isEmpty()) {
        for (const Tidy::BackupEntry &entry : Tidy::listBackups()) {
            const auto before = backupsBefore.constFind(entry.regPath);
            if (before == backupsBefore.constEnd() || before.value() != entry.count) {
                outcome.backupPath = entry.regPath;
                break;
            }
        }
    }
    return outcome;
}

} // namespace Cli
