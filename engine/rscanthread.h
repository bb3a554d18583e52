// The scan thread: runs a list of scanners one after another and relays
// their reports to the GUI thread.
#pragma once

#include "engine/iscanner.h"
#include "engine/rscanner.h"

#include <QList>
#include <QThread>

#include <atomic>

namespace Tidy {

// Scanners are created in the GUI thread with the thread object as their
// Qt parent, so their reports arrive queued at the private slots and are
// re-emitted from the GUI thread. started() and finished() are emitted in
// the scan thread and queued behind every report: a receiver connected with
// the automatic connection type gets all problems before finished().
// After shutdown() the problems and categories still in the queue are
// relayed (a canceled scan keeps what it found); progress texts are
// dropped. finished() still comes once, after them.
class RScanThread : public QThread
{
    Q_OBJECT

public:
    explicit RScanThread(QObject *parent = nullptr);
    // Cancels a running scan, then waits for the thread without time limit;
    // the scanners go with the object.
    ~RScanThread() override;

    bool isCanceled() const { return m_canceled; }

    // The clock of the progress throttle of every registry walker in the
    // scan, added before or after this call (a steady clock by default).
    // Call it before start().
    void setProgressClock(ProgressClock clock);

signals:
    void started();
    void finished();
    void scanProblemType(Tidy::ProblemType type);
    void testObject(const QString &object);
    void problemDetected(const Tidy::RProblem &problem);

public slots:
    // Appends a scanner (null is ignored). A scanner whose Qt parent is not
    // this thread is connected here so that its reports arrive as well.
    void addScanner(Tidy::IScanner *scanner);
    // Cancels: no further scanner starts, the running one unwinds.
    void shutdown();

private slots:
    void on_scanProblemType(Tidy::ProblemType type);
    void on_testObject(const QString &object);
    void on_problemDetected(const Tidy::RProblem &problem);

protected:
    void run() override;

private:
    void applyProgressClock(IScanner *scanner) const;

    QList<IScanner *> scanners;
    ProgressClock progressClock;
    std::atomic<bool> running{false};
    std::atomic<bool> m_canceled{false};
};

} // namespace Tidy
