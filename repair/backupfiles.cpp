/*
 * Writes registry backups as file pairs in the Backups folder under the common data path: a
 * UTF-16LE ".reg" export with its header, and a ".info" holding a count, the user name and the
 * ".reg" size as QDataStream data. BackupWriter::open creates both files anew under a timestamp
 * name and leaves the ".info" empty. Callers write through stream() and may call commit() to flush
 * and sync, then finish with close(count), which writes the ".info", or with discard(). An empty
 * ".info" fails readBackupInfo, which marks the run as unfinished.
 */
#include "repair/backupfiles.h"

#include "app/branding.h"

#include "engine/rkey.h"
#include "platform/target.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Tidy {

namespace {

const char kRegHeader[] = "Windows Registry Editor Version 5.00";
constexpr int kMaxNameAttempts = 1000;

// Makes a newly created directory entry durable.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

} // namespace

// Flushes Qt's buffer and then pushes the data to disk; fails when the file has no handle.
bool syncFile(QFile &file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    if (fd < 0)
        return false;
#ifdef Q_OS_WIN
    return ::_commit(fd) == 0;
#else
    return ::fdatasync(fd) == 0;
#endif
}

QString backupFolder()
{
    return commonDataPath() + QDir::separator() + QLatin1String("Backups");
}

// Names sort in time order, and two runs within the same second collide.
QString backupBaseName(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
}

// Replaces everything after the last dot, so "x.reg" gives "x.info"; a path with no dot just gets
// ".info" appended.
QString backupInfoPath(const QString &regPath)
{
    const qsizetype dot = regPath.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? regPath : regPath.left(dot)) + QLatin1String(".info");
}

// Prefers the display name and falls back to the logon name; with no target or environment the
// result is empty.
QString backupUserName()
{
    const auto target = platform::currentTarget();
    const auto environment = target ? target->environment() : nullptr;
    if (!environment)
        return QString();
    std::u16string name;
    if (environment->userDisplayName(name) && !name.empty())
        return fromU16(name);
    name.clear();
    if (environment->userLogonName(name) && !name.empty())
        return fromU16(name);
    return QString();
}

// info is reset first, so a failed read leaves defaults. The size field is optional: a file with
// only a count and a user keeps regSize at -1, and any data after the size is rejected.
bool readBackupInfo(const QString &path, BackupInfo &info)
{
    info = BackupInfo();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    qint32 count = 0;
    QString user;
    in >> count >> user;
    if (in.status() != QDataStream::Ok || count < 0)
        return false;
    qint64 regSize = -1;
    if (!in.atEnd()) {
        in >> regSize;
        if (in.status() != QDataStream::Ok || regSize < 0 || !in.atEnd())
            return false;
    }
    info.count = count;
    info.user = user;
    info.regSize = regSize;
    return true;
}

// QSaveFile replaces the target only when commit succeeds, so a failed write leaves any earlier
// file in place. The size is written only when it is known, matching the optional field
// readBackupInfo accepts.
bool writeBackupInfo(const QString &path, const BackupInfo &info, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QDataStream out(&file);
    out << info.count << info.user;
    if (info.regSize >= 0)
        out << info.regSize;
    if (out.status() != QDataStream::Ok || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// BackupWriter

BackupWriter::BackupWriter() = default;

BackupWriter::~BackupWriter()
{
    reset();
}

// The stream writes into m_reg, so it is flushed and destroyed before the file closes.
void BackupWriter::reset()
{
    if (m_stream)
        m_stream->flush();
    m_stream.reset();
    if (m_reg.isOpen())
        m_reg.close();
}

bool BackupWriter::isOpen() const
{
    return m_reg.isOpen() && m_stream;
}

bool BackupWriter::open(const QDateTime &time)
{
    reset();
    m_error.clear();
    const QString folder = backupFolder();
    QDir().mkpath(folder);

    // Both files are created anew, never taken over: a name that is taken
    // (another run of the same second, or a stray ".info") moves this run
    // on to the next free name, "-2", "-3" and so on, for the pair.
    const QString stamp = folder + QDir::separator() + backupBaseName(time);
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString base =
                attempt == 1 ? stamp : stamp + QLatin1Char('-') + QString::number(attempt);
        m_regPath = base + QLatin1String(".reg");
        m_infoPath = base + QLatin1String(".info");
        m_reg.setFileName(m_regPath);
        // No text mode: the lines carry their CR LF themselves, on every host.
        if (!m_reg.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A NewOnly failure caused by anything other than an existing file ends the attempt.
            if (QFileInfo::exists(m_regPath))
                continue;
            m_error = m_reg.errorString();
            return false;
        }
        // The ".info" is written whole when the run closes the pair; here it
        // is only created, empty, which marks a run that has not finished.
        QFile info(m_infoPath);
        if (!info.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const bool taken = QFileInfo::exists(m_infoPath);
            m_error = info.errorString();
            m_reg.close();
            // Removing the new ".reg" frees the pair's name before the loop tries the next one.
            QFile::remove(m_regPath);
            if (taken)
                continue;
            return false;
        }
        info.close();

        m_stream = std::make_unique<QTextStream>(&m_reg);
        // UTF-16LE with a byte-order mark.
        m_stream->setEncoding(QStringConverter::Utf16LE);
        m_stream->setGenerateByteOrderMark(true);
        *m_stream << kRegHeader << "\r\n" << "\r\n";
        m_stream->flush();
        // The header is synced before open returns, and the folder sync makes the new entries
        // survive a crash.
        if (!commit()) {
            m_error = QStringLiteral("cannot write the header");
            discard();
            return false;
        }
        syncFolder(folder);
        return true;
    }
    m_error = QStringLiteral("every backup name of this second is taken");
    return false;
}

QTextStream &BackupWriter::stream()
{
    Q_ASSERT(m_stream);
    return *m_stream;
}

bool BackupWriter::commit()
{
    if (!isOpen())
        return false;
    m_stream->flush();
    if (m_stream->status() != QTextStream::Ok) {
        m_error = m_reg.errorString();
        return false;
    }
    if (!syncFile(m_reg)) {
        m_error = m_reg.errorString();
        return false;
    }
    return true;
}

// reset runs before the size is read, so all buffered text is on disk and counted. The ".info" is
// written even when commit failed, but the result is then false.
bool BackupWriter::close(qint32 count)
{
    if (!isOpen())
        return false;
    bool ok = commit();
    reset();

    BackupInfo info;
    info.count = count;
    info.user = backupUserName();
    // The size tells a restore that the ".reg" is whole.
    info.regSize = QFileInfo(m_regPath).size();
    QString error;
    if (!writeBackupInfo(m_infoPath, info, &error)) {
        m_error = error;
        ok = false;
    }
    return ok;
}

// Files are removed only while the run is still open, so the pair from a finished close stays; an
// empty m_regPath means open never chose a name.
void BackupWriter::discard()
{
    const bool wasOpen = m_reg.isOpen();
    reset();
    if (m_regPath.isEmpty())
        return;
    // Both files are this run's own.
    if (wasOpen) {
        QFile::remove(m_regPath);
        QFile::remove(m_infoPath);
    }
}

} // namespace Tidy
