/*
 * Manages the lock file in the current target's data folder through QLockFile, one lock per
 * object. tryLock creates the folder, makes a fresh QLockFile and tries it once without waiting.
 * When that fails, it builds a message that tells a lock held by another run from a folder or lock
 * file that cannot be written, then drops the QLockFile so isLocked() reports false. The
 * destructor unlocks whatever the object still holds.
 */
#include "repair/datafolderlock.h"

#include "app/branding.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace Tidy {

DataFolderLock::DataFolderLock() = default;

DataFolderLock::~DataFolderLock()
{
    // m_lock is null after a failed tryLock or before any call, so only a lock this object made is
    // unlocked.
    if (m_lock)
        m_lock->unlock();
}

QString DataFolderLock::lockFilePath()
{
    return commonDataPath() + QDir::separator() + QLatin1String("lock");
}

bool DataFolderLock::isLocked() const
{
    return m_lock && m_lock->isLocked();
}

bool DataFolderLock::tryLock(QString *error)
{
    // A repeated call while the lock is held returns at once; making a new QLockFile would
    // replace, and so release, the one held.
    if (isLocked())
        return true;
    const QString folder = commonDataPath();
    // mkpath also succeeds when the folder already exists, so this fails only when the folder is
    // missing afterwards.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        if (error)
            *error = QStringLiteral("the data folder %1 cannot be created; check that the prefix "
                                    "is writable.")
                             .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Only a dead holder loses its lock, never a slow one.
    m_lock->setStaleLockTime(0);
    // A timeout of 0 tries once and returns instead of waiting for the holder to finish.
    if (m_lock->tryLock(0))
        return true;
    if (error) {
        qint64 pid = 0;
        QString host, application;
        // LockFailedError means another process holds the lock; getLockInfo reads its process id
        // from the lock file, and when that read fails the message leaves the id out. Any other
        // error means the lock file itself could not be made.
        if (m_lock->error() == QLockFile::LockFailedError
            && m_lock->getLockInfo(&pid, &host, &application))
            *error = QStringLiteral("another PeakPace run (process %1) is changing the data of "
                                    "this prefix; wait until it has finished, then try again.")
                             .arg(pid);
        else if (m_lock->error() == QLockFile::LockFailedError)
            *error = QStringLiteral("another PeakPace run is changing the data of this prefix; "
                                    "wait until it has finished, then try again.");
        else
            *error = QStringLiteral("the lock %1 cannot be created; check that the data folder "
                                    "%2 is writable.")
                             .arg(QDir::toNativeSeparators(lockFilePath()),
                                  QDir::toNativeSeparators(folder));
    }
    // Dropping the failed QLockFile keeps isLocked() false and lets the next tryLock start afresh.
    m_lock.reset();
    return false;
}

} // namespace Tidy
