#include "repair/restore.h"

#include "repair/backupfiles.h"
#include "repair/repairstats.h"
#include "repair/scanconsumer.h"

#include "app/log.h"
#include "app/settings.h"
#include "platform/memory_registry.h"
#include "platform/regfile.h"
#include "platform/target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <vector>

namespace Tidy {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A backup written in UTF-16LE whose last line has no line end (the run
// was killed while writing it): that line is dropped.
void dropUnfinishedLine(std::vector<std::uint8_t> &bytes)
{
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE)
        return;
    std::size_t end = bytes.size() & ~std::size_t(1);
    if (end >= 4 && bytes[end - 2] == 0x0A && bytes[end - 1] == 0x00) {
        bytes.resize(end);
        return;
    }
    while (end >= 4 && !(bytes[end - 2] == 0x0A && bytes[end - 1] == 0x00))
        end -= 2;
    bytes.resize(std::max<std::size_t>(end, 2));
}

bool removeIfExists(const QString &path)
{
    return QFile::remove(path) || !QFileInfo::exists(path);
}

} // namespace

QList<BackupEntry> listBackups(const QString &folderPath)
{
    const QDir folder(folderPath.isEmpty() ? backupFolder() : folderPath);
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.reg")}, QDir::Files,
                                                     QDir::Time);
    const QString currentUser = backupUserName();
    QList<BackupEntry> entries;
    entries.reserve(files.size());
    for (const QFileInfo &file : files) {
        BackupEntry entry;
        entry.regPath = QDir::toNativeSeparators(file.absoluteFilePath());
        entry.dateTime = QDateTime::fromString(file.fileName().left(19),
                                               QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
        BackupInfo info;
        readBackupInfo(backupInfoPath(file.absoluteFilePath()), info);
        entry.count = info.count;
        entry.user = info.user.isEmpty() ? currentUser : info.user;
        entries.append(entry);
    }
    return entries;
}

// ---------------------------------------------------------------------------
// BackupList

BackupList::BackupList(QObject *parent) : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<QList<BackupEntry>>::finished, this, [this] {
        m_entries = m_watcher.result();
        m_refreshing = false;
        emit refreshed(m_entries);
    });
}

BackupList::~BackupList()
{
    m_watcher.waitForFinished();
}

bool BackupList::refresh()
{
    if (isRefreshing())
        return false;
    // The folder is taken now, on the caller's thread, where the data
    // locations are set.
    const QString folder = backupFolder();
    m_refreshing = true;
    m_watcher.setFuture(QtConcurrent::run([folder] { return listBackups(folder); }));
    return true;
}

bool BackupList::isRefreshing() const
{
    return m_refreshing;
}

// ---------------------------------------------------------------------------
// Restore and remove

bool importBackup(const QString &regPath, QString *error)
{
    QFile file(regPath);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot open the backup %1: %2")
                                .arg(QDir::toNativeSeparators(regPath), file.errorString()));
        return false;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("Cannot read the backup %1: %2")
                                .arg(QDir::toNativeSeparators(regPath), file.errorString()));
        return false;
    }
    file.close();

    std::vector<std::uint8_t> bytes(content.cbegin(), content.cend());
    dropUnfinishedLine(bytes);
    // Nothing but an unfinished header: the run was killed before its first
    // deletion (the header is on disk before any), so there is nothing to
    // put back.
    if (bytes.empty() || (bytes.size() == 2 && bytes[0] == 0xFF && bytes[1] == 0xFE))
        return true;
    platform::RegFile parsed;
    std::string message;
    if (!platform::parseRegFile(bytes, parsed, message)) {
        setError(error, QStringLiteral("The backup %1 is damaged and was not restored: %2")
                                .arg(QDir::toNativeSeparators(regPath),
                                     QString::fromStdString(message)));
        return false;
    }

    // A trial on an empty store first: keys or values the registry cannot
    // hold (names too long, paths too deep) are found before any change.
    {
        platform::MemoryRegistry trial;
        platform::RegHandle config = 0;
        if (trial.createKey(platform::HKeyLocalMachine,
                            u"System\\CurrentControlSet\\Hardware Profiles\\Current",
                            platform::KeyAllAccess, config)
            == platform::err::Success)
            trial.closeKey(config);
        if (!platform::applyRegFile(trial, parsed, message)) {
            setError(error, QStringLiteral("The backup %1 cannot be restored: %2")
                                    .arg(QDir::toNativeSeparators(regPath),
                                         QString::fromStdString(message)));
            return false;
        }
    }

    const auto target = platform::currentTarget();
    if (!platform::applyRegFile(*target->registry(), parsed, message)) {
        setError(error, QStringLiteral("The backup %1 could not be restored completely: %2")
                                .arg(QDir::toNativeSeparators(regPath),
                                     QString::fromStdString(message)));
        // What was restored is kept (a restore only puts entries back).
        std::string ignored;
        target->save(&ignored);
        return false;
    }
    if (!target->save(&message)) {
        setError(error, QStringLiteral("The backup %1 was restored, but the registry could not be"
                                       " saved: %2")
                                .arg(QDir::toNativeSeparators(regPath),
                                     QString::fromStdString(message)));
        return false;
    }
    return true;
}

bool removeBackup(const QString &regPath)
{
    if (!QFile::remove(regPath))
        return false;
    return removeIfExists(backupInfoPath(regPath));
}

bool restoreBackup(const QString &regPath, ScanConsumer *consumer, QString *error,
                   qint32 *countOut)
{
    BackupInfo info;
    readBackupInfo(backupInfoPath(regPath), info);
    const qint32 count = info.count;
    if (countOut)
        *countOut = count;

    QString message;
    if (!importBackup(regPath, &message)) {
        CH::Log::error(message);
        setError(error, message);
        return false;
    }
    if (!QFile::remove(regPath)) {
        setError(error, QStringLiteral("The backup %1 was restored but cannot be deleted.")
                                .arg(QDir::toNativeSeparators(regPath)));
        return false;
    }
    const QString infoPath = backupInfoPath(regPath);
    if (!removeIfExists(infoPath)) {
        setError(error, QStringLiteral("The backup %1 was restored but %2 cannot be deleted.")
                                .arg(QDir::toNativeSeparators(regPath),
                                     QDir::toNativeSeparators(infoPath)));
        return false;
    }

    {
        Settings settings;
        const qint64 stored = settings.value(QLatin1String(SettingsKey::notFixedErrors), 0).toLongLong();
        const qint64 n = qBound(qint64(0), stored + count, qint64(INT_MAX));
        settings.setValue(QLatin1String(SettingsKey::notFixedErrors), int(n));
        settings.setValue(QLatin1String(SettingsKey::lastPCStatus), int(pcStatusForErrors(quint64(n))));
    }

    const int total = consumer ? consumer->repairedTotal() : readRepairedTotal();
    const int reduced = total - count < 1 ? 0 : total - count;
    if (consumer)
        consumer->setRepairedTotal(reduced);
    else
        storeRepairedTotal(reduced);
    return true;
}

} // namespace Tidy
