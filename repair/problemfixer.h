// The repair worker: backs up and deletes the problems of the last scan on
// a thread of its own.
#pragma once

#include "engine/rproblem.h"

#include <QAtomicInt>
#include <QMultiMap>
#include <QSet>
#include <QString>
#include <QThread>

#include <memory>

namespace Tidy {
class BackupWriter;
}

// One run over a copy of the controller's problem list, in the list's order
// (ascending type; within a type the newest problem first). For each
// problem: an ignored path is reported fixed untouched; a problem already
// fixed is passed over silently; otherwise, with backups on (the setting
// "createBackup", or the choice the run was given), its entry is written
// to the backup and put on disk first (an entry whose key no longer exists
// is reported fixed; one that cannot be written into the backup exactly,
// or cannot be found for certain, is reported failed and left alone), then
// deleted and reported fixed or failed. A problem is fixed only when it
// is gone or its backup was written and its deletion succeeded.
//
// After the last problem the ".info" is written and the target's registry
// is saved once. A save that is refused (a Wine prefix in use) is reported
// through failedSaveRegistry; the deletions stay pending in memory and the
// backup stays. A backup that cannot be opened, or that fails to reach the
// disk, ends the run through failedCreateBackup before anything more is
// deleted.
//
// Every signal is emitted from the worker thread; receivers in the GUI
// thread get them queued.
class ProblemFixer : public QThread
{
    Q_OBJECT

public:
    using ProblemList = QMultiMap<int, Tidy::RProblem>;

    // Whether the run writes a backup: as the setting "createBackup" says
    // when the run starts, or as the caller chose for this run alone (the
    // setting is neither read nor written then).
    enum class BackupMode { FromSettings, Create, Skip };

    // problems: the controller's list, copied here (the copy shares the
    // records, so marking one fixed marks the controller's too); null means
    // an empty list. ignored: the ignore list as it is now.
    ProblemFixer(const ProblemList *problems, const QSet<QString> &ignored,
                 QObject *parent = nullptr);
    ProblemFixer(const ProblemList *problems, const QSet<QString> &ignored, BackupMode backup,
                 QObject *parent = nullptr);
    // Stops a running run after the problem in hand and waits for it.
    ~ProblemFixer() override;

    // The ".reg" of the run; empty when it made none. Read it after
    // finished().
    QString backupPath() const;

    // Writes this run's backup into writer, a pair that several runs share
    // (opened by the first run that needs it), and leaves it open: its owner
    // closes it with the sum of handledCount() over the runs. Call before
    // start().
    void shareBackup(std::shared_ptr<Tidy::BackupWriter> writer);
    // Problems this run went through (the count its ".info" records).
    qint32 handledCount() const { return m_handled; }

signals:
    void started();
    void finished();
    void problemFixed(const Tidy::RProblem &problem);
    void failedCreateBackup(const QString &path);
    void problemFailed(const Tidy::RProblem &problem);
    // The registry could not be saved after the run; message says why and
    // what to do.
    void failedSaveRegistry(const QString &message);
    // Why a problem is not repaired; emitted (and logged) right before its
    // problemFailed.
    void problemNotRepaired(const Tidy::RProblem &problem, const QString &reason);

public slots:
    // The run stops before the next problem.
    void shutdown();

protected:
    void run() override;

private:
    void notRepaired(const Tidy::RProblem &problem, const QString &reason);

    ProblemList m_problems;
    QSet<QString> m_ignored;
    BackupMode m_backupMode = BackupMode::FromSettings;
    QAtomicInt running;
    QString m_backupPath;
    std::shared_ptr<Tidy::BackupWriter> m_sharedBackup;
    qint32 m_handled = 0;
};
