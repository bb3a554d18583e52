// Restore from backup ("Reverse Repair"): the list of backups, undoing one
// repair run by importing its ".reg" file, and removing a backup.
//
// The import is our own: the whole file is read and tried on an empty
// in-memory registry first (a damaged file, or one that no registry can
// hold, changes nothing), then its keys and values are written into the
// current target's registry, which is saved once. A ".reg" whose last line
// was cut short by a run killed while it wrote loses only that line; the
// entry it belonged to was never deleted.
#pragma once

#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class ScanConsumer;

namespace Tidy {

// One backup pair as the restore page lists it.
struct BackupEntry {
    // Absolute path of the ".reg" file, native separators.
    QString regPath;
    // From the first 19 characters of the file name
    // ("yyyy-MM-dd_hh-mm-ss"); invalid when they are no such stamp.
    QDateTime dateTime;
    // From the ".info"; 0 when it is missing or unreadable.
    qint32 count = 0;
    // From the ".info"; the current user's name when none is stored.
    QString user;
};

// The ".reg" files of folder (default: backupFolder()), newest
// modification time first.
QList<BackupEntry> listBackups(const QString &folder = QString());

// Rebuilds the backup list in a background task on the global thread
// pool, one task at a time.
class BackupList : public QObject
{
    Q_OBJECT

public:
    explicit BackupList(QObject *parent = nullptr);
    // Waits for a running task.
    ~BackupList() override;

    // Starts a refresh; false (ignored) while one is running.
    bool refresh();
    bool isRefreshing() const;
    // The result of the last finished refresh.
    QList<BackupEntry> entries() const { return m_entries; }

signals:
    // In the thread of this object, when a refresh has finished.
    void refreshed(const QList<Tidy::BackupEntry> &entries);

private:
    QFutureWatcher<QList<BackupEntry>> m_watcher;
    QList<BackupEntry> m_entries;
    bool m_refreshing = false;
};

// Imports a backup ".reg" file into the current target's registry and
// saves the registry once. A restore only creates keys and sets values.
// Nothing changes when the file cannot be read, is malformed, holds a
// deletion line ("[-KEY]", "name"=-) or something no registry can hold, or
// is not whole: a ".reg" whose ".info" says the run finished must end in a
// complete line and have the size the ".info" records; only the ".reg" of
// a run that died (no ".info", or the empty one a run starts with) may end
// in a cut-off line, which is dropped. The file is mapped and read key by
// key, twice (a trial, then the import), so memory stays near the file's
// size. False with a message in error on any failure; when the save is
// refused the restored entries stay pending in memory.
bool importBackup(const QString &regPath, QString *error = nullptr);

// Whether regPath is a ".reg" file directly in the backup folder; the
// reason why not in why. Restore and remove accept nothing else.
bool isBackupFile(const QString &regPath, QString *why = nullptr);

// Restores a backup (only one in the backup folder, isBackupFile): reads
// its count, imports the ".reg" (importBackup),
// deletes the ".reg" and then the ".info" (a missing ".info" counts as
// deleted), and sets the figures back: "notFixedErrors" grows by the
// count, "lastPCStatus" follows it, and the repaired total shrinks by the
// count (not below 0) — through consumer when one is given, else in the
// settings store directly. Stops at the first failing step with false and
// a message; the figures change only when the pair is gone.
bool restoreBackup(const QString &regPath, ScanConsumer *consumer = nullptr,
                   QString *error = nullptr, qint32 *count = nullptr);

// Deletes the ".reg" and, if that worked, the ".info" (a missing one counts
// as deleted). The figures are not touched. Only backups in the backup
// folder (isBackupFile); false with the reason otherwise.
bool removeBackup(const QString &regPath, QString *error = nullptr);

} // namespace Tidy

Q_DECLARE_METATYPE(Tidy::BackupEntry)
