// The exclusive lock on the data folder of the current target. Every change
// to a target (a repair, a restore, removing a backup, the ignore list, a
// start-up switch) holds it for its whole run, so that two runs never
// interleave their backups or overwrite each other's files.
//
// The lock is a file, "lock" in the data folder, made with QLockFile: it
// names the process that holds it; the lock of a process that died (killed,
// crashed) is taken over. A lock held by a live process is never broken,
// however long its run takes.
#pragma once

#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QLockFile;
QT_END_NAMESPACE

namespace Tidy {

class DataFolderLock
{
public:
    DataFolderLock();
    // Releases the lock.
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Creates the data folder when needed and takes the lock without
    // waiting. False, with a message that says why and what to do, when
    // another run holds it or the data folder cannot be written.
    bool tryLock(QString *error = nullptr);
    bool isLocked() const;

    // commonDataPath(), a separator, "lock".
    static QString lockFilePath();

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace Tidy
