#include "repair/restore.h"

#include "repair/backupfiles.h"
#include "repair/repairstats.h"
#include "repair/scanconsumer.h"

#include "app/log.h"
#include "app/settings.h"
#include "app/target.h"
#include "platform/memory_registry.h"
#include "platform/regfile.h"
#include "platform/target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace Tidy {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The bytes of a UTF-16LE backup up to its last complete line: a run that
// was killed while writing may leave a cut-off last line.
qint64 completeLinesSize(const uchar *bytes, qint64 size)
{
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE)
        return size;
    qint64 end = size & ~qint64(1);
    while (end >= 4 && !(bytes[end - 2] == 0x0A && bytes[end - 1] == 0x00))
        end -= 2;
    return std::max<qint64>(end, 2);
}

bool endsWithLineEnd(const uchar *bytes, qint64 size)
{
    const bool utf16 = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    if (utf16)
        return size % 2 == 0 && size >= 4 && bytes[size - 2] == 0x0A && bytes[size - 1] == 0x00;
    return size >= 1 && bytes[size - 1] == 0x0A;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// One key of a backup as a file of its own, for applyRegFile.
platform::RegFile single(platform::RegFileKey &&key, int version)
{
    platform::RegFile file;
    file.version = version;
    file.keys.push_back(std::move(key));
    return file;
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
                                .arg(native(regPath), file.errorString()));
        return false;
    }
    const qint64 size = file.size();
    // Mapped, not read: the file is never copied whole into memory.
    const uchar *bytes = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !bytes) {
        setError(error, QStringLiteral("Cannot read the backup %1: %2")
                                .arg(native(regPath), file.errorString()));
        return false;
    }
    static const uchar kNothing[1] = {0};
    if (!bytes)
        bytes = kNothing;

    // Its ".info" is written whole only when the run has finished: then the
    // ".reg" must be whole as well. Without one (or with the empty one a
    // running run keeps) the run died, and only its last line may be cut.
    const QString infoPath = backupInfoPath(regPath);
    const QFileInfo infoFile(infoPath);
    qint64 usable = size;
    if (infoFile.exists() && infoFile.size() > 0) {
        BackupInfo info;
        if (!readBackupInfo(infoPath, info)) {
            setError(error, QStringLiteral("The backup %1 was not restored: its companion %2 is"
                                           " damaged.")
                                    .arg(native(regPath), native(infoPath)));
            return false;
        }
        if ((info.regSize >= 0 && info.regSize != size) || !endsWithLineEnd(bytes, size)) {
            setError(error,
                     QStringLiteral("The backup %1 is damaged and was not restored: it is cut"
                                    " off or changed (%2 bytes, the repair left %3).")
                             .arg(native(regPath))
                             .arg(size)
                             .arg(info.regSize >= 0 ? QString::number(info.regSize)
                                                    : QStringLiteral("whole lines")));
            return false;
        }
    } else {
        usable = completeLinesSize(bytes, size);
        // Nothing but an unfinished header: the run was killed before its
        // first deletion (the header is on disk before any), so there is
        // nothing to put back.
        if (usable == 0 || (usable == 2 && bytes[0] == 0xFF && bytes[1] == 0xFE))
            return true;
    }

    // First pass: the whole file is read and tried on an empty store, key by
    // key: a damaged file, deletion lines, and keys or values no registry
    // can hold are found before any change. Only the keys stay in the
    // trial store, never the data.
    std::string message;
    {
        // Each key is tried on its own (its path alone decides whether a
        // registry can hold it), so the trial store is started afresh now
        // and then and never grows with the file.
        std::unique_ptr<platform::MemoryRegistry> fresh;
        int trialKeys = 0;
        auto renew = [&fresh] {
            fresh = std::make_unique<platform::MemoryRegistry>();
            platform::RegHandle config = 0;
            if (fresh->createKey(platform::HKeyLocalMachine,
                                 u"System\\CurrentControlSet\\Hardware Profiles\\Current",
                                 platform::KeyAllAccess, config)
                == platform::err::Success)
                fresh->closeKey(config);
        };
        renew();
        QString refused;
        bool applied = true;
        const platform::RegKeySink tryKey = [&](platform::RegFileKey &&key, int version) {
            // A backup only holds what a repair deleted: a line that deletes
            // is no part of one, and a restore never deletes anything.
            const auto deleting = std::find_if(key.values.cbegin(), key.values.cend(),
                                               [](const platform::RegFileValue &v) {
                                                   return v.remove;
                                               });
            if (key.remove || deleting != key.values.cend()) {
                const int line = key.remove ? key.line : deleting->line;
                refused = QStringLiteral("The backup %1 was not restored: line %2 deletes an"
                                         " entry, and a restore only puts entries back.")
                                  .arg(native(regPath))
                                  .arg(line);
                return false;
            }
            if (++trialKeys % 1024 == 0)
                renew();
            if (!platform::applyRegFile(*fresh, single(std::move(key), version), message)) {
                applied = false;
                return false;
            }
            return true;
        };
        if (!platform::readRegKeys(bytes, std::size_t(usable), tryKey, message)) {
            if (!refused.isEmpty())
                setError(error, refused);
            else if (!applied)
                setError(error, QStringLiteral("The backup %1 cannot be restored: %2")
                                        .arg(native(regPath), QString::fromStdString(message)));
            else
                setError(error, QStringLiteral("The backup %1 is damaged and was not restored: %2")
                                        .arg(native(regPath), QString::fromStdString(message)));
            return false;
        }
    }

    // Second pass: the same keys into the target.
    const auto target = platform::currentTarget();
    platform::Registry &registry = *target->registry();
    int failures = 0;
    std::string firstFailure;
    const platform::RegKeySink applyKey = [&](platform::RegFileKey &&key, int version) {
        std::string why;
        if (!platform::applyRegFile(registry, single(std::move(key), version), why)
            && failures++ == 0)
            firstFailure = why;
        return true;
    };
    platform::readRegKeys(bytes, std::size_t(usable), applyKey, message);
    file.close();
    if (failures > 0) {
        if (failures > 1)
            firstFailure += " (and " + std::to_string(failures - 1)
                    + (failures == 2 ? " more failure)" : " more failures)");
        setError(error, QStringLiteral("The backup %1 could not be restored completely: %2")
                                .arg(native(regPath), QString::fromStdString(firstFailure)));
        // What was restored is kept (a restore only puts entries back).
        std::string ignored;
        target->save(&ignored);
        return false;
    }
    if (!target->save(&message)) {
        setError(error, QStringLiteral("The backup %1 was restored, but the registry could not be"
                                       " saved: %2")
                                .arg(native(regPath), QString::fromStdString(message)));
        return false;
    }
    return true;
}

bool isBackupFile(const QString &regPath, QString *why)
{
    const QFileInfo file(regPath);
    const QString folder = backupFolder();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalParent = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalParent != canonicalFolder) {
        setError(why, QStringLiteral("%1 is not in the backup folder %2; only backups there can"
                                     " be restored or removed (copy it there first).")
                              .arg(native(file.absoluteFilePath()), native(folder)));
        return false;
    }
    if (!file.fileName().endsWith(QLatin1String(".reg"), Qt::CaseInsensitive)) {
        setError(why, QStringLiteral("%1 is no backup: a backup is a \".reg\" file.")
                              .arg(native(file.absoluteFilePath())));
        return false;
    }
    if (!file.isFile()) {
        setError(why, QStringLiteral("there is no backup file %1.")
                              .arg(native(file.absoluteFilePath())));
        return false;
    }
    return true;
}

bool removeBackup(const QString &regPath, QString *error)
{
    if (!isBackupFile(regPath, error))
        return false;
    if (!QFile::remove(regPath)) {
        setError(error, QStringLiteral("cannot delete the backup %1.").arg(native(regPath)));
        return false;
    }
    if (!removeIfExists(backupInfoPath(regPath))) {
        setError(error, QStringLiteral("cannot delete %1.").arg(native(backupInfoPath(regPath))));
        return false;
    }
    return true;
}

bool restoreBackup(const QString &regPath, ScanConsumer *consumer, QString *error,
                   qint32 *countOut)
{
    if (!isBackupFile(regPath, error))
        return false;
    BackupInfo info;
    readBackupInfo(backupInfoPath(regPath), info);
    const qint32 count = info.count;
    if (countOut)
        *countOut = count;

    QString message;
    // The backup goes into the registry as it is on disk now.
    if ((!consumer || (!consumer->isScanning() && !consumer->isRepairing()))
        && !CH::refreshTarget(&message)) {
        message = QStringLiteral("Cannot load the registry again: %1").arg(message);
        CH::Log::error(message);
        setError(error, message);
        return false;
    }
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
