// Backup files of a repair run: the registry editor file (".reg") that
// holds every key and value the run deleted, and its companion (".info")
// with the number of problems the run went through and the user who ran it.
//
// ".reg": UTF-16LE with a byte-order mark, CR LF line ends, the header
// "Windows Registry Editor Version 5.00" and an empty line, then one block
// per backed-up problem (written by RProblem::backup). Every line reaches
// the file as it ends; commit() puts everything written so far on disk.
//
// ".info": QDataStream (big-endian): qint32 count, QString user, and then
// qint64 size of the ".reg" as the run left it (readers that know only the
// first two fields ignore it). The ".info" is created empty when the run
// starts and written whole, atomically, when it ends: an empty (or missing)
// ".info" marks a run that died, whose ".reg" may end in a cut-off line.
//
// Both live in backupFolder() under the base name "yyyy-MM-dd_hh-mm-ss" of
// the moment the run opened them. Each run creates both files anew and
// never writes to a file it did not create: when the name is taken (a
// second run of the same second), the run takes the next free name,
// "yyyy-MM-dd_hh-mm-ss-2" and so on, for both files of its pair.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTextStream>

#include <memory>

namespace Tidy {

// The backup folder: commonDataPath(), a separator, "Backups".
QString backupFolder();
// "yyyy-MM-dd_hh-mm-ss" of time.
QString backupBaseName(const QDateTime &time);
// The ".info" beside a ".reg": the path up to its last "." and ".info".
QString backupInfoPath(const QString &regPath);
// The user recorded in a backup: the display name of the current user,
// else the logon name, else a null string.
QString backupUserName();

struct BackupInfo {
    qint32 count = 0;
    QString user;
    // The size of the whole ".reg"; -1 when the ".info" does not say.
    qint64 regSize = -1;
};

// Reads an ".info" file. A missing, unreadable or damaged file (or a
// negative count or size) gives false, count 0 and an empty user.
bool readBackupInfo(const QString &path, BackupInfo &info);
// Writes an ".info" file atomically.
bool writeBackupInfo(const QString &path, const BackupInfo &info, QString *error = nullptr);

// One backup pair being written.
class BackupWriter
{
public:
    BackupWriter();
    // Closes the files; a pair that was neither closed nor discarded stays
    // as a ".reg" without an up-to-date ".info" (still a valid backup).
    ~BackupWriter();
    BackupWriter(const BackupWriter &) = delete;
    BackupWriter &operator=(const BackupWriter &) = delete;

    // Creates the backup folder when needed, opens the pair named after
    // time and writes the header to disk. On failure regPath() names the
    // ".reg" file and errorString() says what went wrong; nothing is left
    // open.
    bool open(const QDateTime &time = QDateTime::currentDateTime());
    bool isOpen() const;

    // The ".reg" text stream (UTF-16LE); write complete CR LF lines.
    QTextStream &stream();
    // Puts everything written so far on disk (flush and sync). False when
    // any write failed: the backup is then incomplete and nothing that it
    // should hold may be deleted.
    bool commit();

    // Writes the ".info" with count, the user name and the size of the
    // ".reg"; syncs and closes both files.
    bool close(qint32 count);
    // Takes back what this run wrote: both files of its pair are removed.
    void discard();

    QString regPath() const { return m_regPath; }
    QString infoPath() const { return m_infoPath; }
    QString errorString() const { return m_error; }

private:
    void reset();

    QString m_regPath;
    QString m_infoPath;
    QString m_error;
    QFile m_reg;
    std::unique_ptr<QTextStream> m_stream;
};

// Flushes the file's data to the disk (fdatasync / _commit).
bool syncFile(QFile &file);

} // namespace Tidy
