// One scan (and optionally its repair) through the scan controller, run to
// the end in a local event loop: the way the window starts them, with
// progress on a terminal and Ctrl-C as cancel.
#pragma once

#include "engine/rproblem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ScanConsumer;

namespace Cli {

class InterruptWatcher;

struct ScanOutcome {
    bool started = false;
    bool canceled = false;     // the scan was canceled (Ctrl-C)
    qint64 durationMs = 0;     // of the scan
    // In category order; within a category in the order found.
    QList<Tidy::RProblem> problems;

    bool repairRun = false;
    bool repairInterrupted = false; // Ctrl-C during the repair
    int repaired = 0;
    int failed = 0;
    QStringList failedPaths;    // paths of the problems that failed
    QHash<QString, QString> failureReasons; // why, by path, where known
    int remaining = 0;          // problems the repair did not reach
    QString backupError;        // the ".reg" that could not be created
    QString saveError;          // why the registry could not be saved
    QString backupPath;         // the ".reg" the repair wrote to, if any
    int rounds = 0;             // repair rounds run (--until-clean: up to 5)
};

class ScanRun : public QObject
{
    Q_OBJECT

public:
    // progress: draw a progress line on stderr (a terminal).
    ScanRun(ScanConsumer &consumer, InterruptWatcher &interrupts, bool progress,
            QObject *parent = nullptr);
    ~ScanRun() override;

    // Scans the categories (type numbers). With repair, repairs what was
    // found unless the scan was canceled; backup: whether that repair writes
    // a backup (the setting "createBackup" is neither read nor changed).
    // When the registry cannot be saved afterwards, nothing counts as
    // repaired and every problem found remains.
    // untilClean: rescan and repair again until a rescan finds nothing new
    // (at most ScanConsumer::MaxRepairRounds repairs, one backup); what the
    // rescans find is added to the problems.
    ScanOutcome run(const QList<int> &categories, bool repair, bool backup,
                    bool untilClean = false);

private:
    class Progress;

    ScanConsumer &m_consumer;
    InterruptWatcher &m_interrupts;
    Progress *m_progress = nullptr;
};

} // namespace Cli
