// Backup files of a repair run: the registry editor file (".reg") that
// holds every key and value the run deleted, and its companion (".info")
// with the number of problems the run went through and the user who ran it.
//
// ".reg": UTF-16LE with a byte-order mark, CR LF line ends, the header
// "Windows Registry Editor Version 5.00" and an empty line, then one block
// per backed-up problem (written by RProblem::backup). Every line reaches
// the file as it ends; commit() puts everything written so far on disk.
//
// ".info": QDataStream (big-endian): qint32 count, QString user.
//
// Both live in backupFolder() under the base name "yyyy-MM-dd_hh-mm-ss" of
// the moment the run opened them. A second run in the same second appends
// its own byte-order mark, header and blocks to the same ".reg"; the
// ".info" then counts the problems of both runs, so that restoring the pair
// sets the statistics back by everything it restores.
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
};

// Reads an ".info" file. A missing, unreadable or damaged file (or a
// negative count) gives false, count 0 and an empty user.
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

    // Writes the ".info" with count (plus the count of an earlier run of
    // the same second that this run appended to) and the user name,
    // syncs and closes both files.
    bool close(qint32 count);
    // Takes back what this run wrote: a ".reg" or ".info" it created is
    // removed, a ".reg" it appended to is cut back to its earlier size.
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
    bool m_regExisted = false;
    bool m_infoExisted = false;
    qint64 m_regOriginalSize = 0;
};

// Flushes the file's data to the disk (fdatasync / _commit).
bool syncFile(QFile &file);

} // namespace Tidy
