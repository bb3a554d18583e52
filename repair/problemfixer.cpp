/*
 * Runs a repair on its own thread. The constructor copies the problem list and the ignore list,
 * and shareBackup may hand in a BackupWriter shared with other runs. run() walks the copy and puts
 * each backed-up entry on disk before deleting it. The atomic running flag is set by run(),
 * cleared by shutdown() or the destructor, and checked before each problem. After the loop a
 * private backup is discarded when empty or else closed with its count, a shared one is left open,
 * and the target's registry is saved once when any deletion was tried.
 */
#include "repair/problemfixer.h"

#include "repair/backupfiles.h"

#include "app/log.h"
#include "app/settings.h"
#include "platform/target.h"

#include <QList>

ProblemFixer::ProblemFixer(const ProblemList *problems, const QSet<QString> &ignored,
                           QObject *parent)
    : ProblemFixer(problems, ignored, BackupMode::FromSettings, parent)
{
}

ProblemFixer::ProblemFixer(const ProblemList *problems, const QSet<QString> &ignored,
                           BackupMode backup, QObject *parent)
    : QThread(parent), m_ignored(ignored), m_backupMode(backup)
{
    // Copied here, in the controller's thread: the worker never touches the
    // controller's list while the controller may change it.
    if (problems)
        m_problems = *problems;
}

ProblemFixer::~ProblemFixer()
{
    // Clearing the flag ends the loop before its next problem; wait() then blocks until run() has
    // returned, so the members are not destroyed while it still uses them.
    if (isRunning()) {
        running.storeRelease(0);
        quit();
        wait();
    }
    m_ignored.clear();
}

QString ProblemFixer::backupPath() const
{
    return m_backupPath;
}

void ProblemFixer::shareBackup(std::shared_ptr<Tidy::BackupWriter> writer)
{
    m_sharedBackup = std::move(writer);
}

void ProblemFixer::shutdown()
{
    running.storeRelease(0);
}

void ProblemFixer::notRepaired(const Tidy::RProblem &problem, const QString &reason)
{
    error(QStringLiteral("Not repaired: %1: %2").arg(problem.path(), reason));
    emit problemNotRepaired(problem, reason);
    emit problemFailed(problem);
}

void ProblemFixer::run()
{
    running.storeRelease(1);
    emit started();

    if (m_problems.isEmpty()) {
        emit finished();
        return;
    }

    // Example: Skip gives false without reading the setting; FromSettings with no stored value
    // gives true.
    const bool createBackup = m_backupMode == BackupMode::FromSettings
            ? Settings().value(QLatin1String(SettingsKey::createBackup), true).toBool()
            : m_backupMode == BackupMode::Create;
    Tidy::BackupWriter ownBackup;
    // A shared writer may still be open from an earlier run and is then written on; only a closed
    // writer is opened here.
    Tidy::BackupWriter &backup = m_sharedBackup ? *m_sharedBackup : ownBackup;
    if (createBackup && !backup.isOpen()) {
        if (!backup.open()) {
            emit failedCreateBackup(backup.regPath());
            emit finished();
            return;
        }
    }
    if (createBackup)
        m_backupPath = backup.regPath();

    // values() follows the map's key order, so problems run by ascending type.
    const QList<Tidy::RProblem> problems = m_problems.values();
    qint32 count = 0;
    bool changed = false;
    for (Tidy::RProblem problem : problems) {
        if (running.loadAcquire() == 0)
            break;
        // Ignored and already fixed problems are counted too: count is every problem the run went
        // through, the figure the ".info" records.
        ++count;
        if (Tidy::ignoreListCovers(m_ignored, problem.path())) {
            problem.setFixed(true);
            emit problemFixed(problem);
            continue;
        }
        if (problem.isFixed())
            continue;
        QString reason;
        if (createBackup) {
            const Tidy::RProblem::Entry entry = problem.backupTo(backup.stream(), &reason);
            if (entry == Tidy::RProblem::EntryGone) {
                // The key does not exist: the entry is gone already.
                emit problemFixed(problem);
                continue;
            }
            if (entry == Tidy::RProblem::EntryFailed) {
                // Not in the backup, so it must not be deleted.
                notRepaired(problem, reason);
                continue;
            }
            // Nothing is deleted before its backup is on disk.
            if (!backup.commit()) {
                emit failedCreateBackup(backup.regPath());
                break;
            }
        }
        // Set before fix(), so a deletion that fails still leads to the save.
        changed = true;
        if (problem.fix(&reason))
            emit problemFixed(problem);
        else
            notRepaired(problem, reason);
    }

    m_handled = count;
    if (createBackup && m_sharedBackup) {
        // Closed by its owner after the last run.
    } else if (createBackup) {
        // count is 0 only when shutdown came before the first problem, since the list is not empty
        // here; the empty pair is removed and backupPath() then reports none.
        if (count == 0) {
            backup.discard();
            m_backupPath.clear();
        } else if (!backup.close(count)) {
            // The ".reg" is complete and on disk; only the figures of the
            // backup are missing.
            error(QStringLiteral("Cannot complete the backup %1: %2")
                          .arg(backup.infoPath(), backup.errorString()));
        }
    }

    if (changed) {
        std::string message;
        // The save comes after the backup is closed, once for the whole run; an empty message is
        // replaced by a generic text.
        if (!platform::currentTarget()->save(&message)) {
            if (message.empty())
                message = "The registry could not be saved.";
            emit failedSaveRegistry(QString::fromStdString(message));
        }
    }
    emit finished();
}
