// Detection of a wineserver serving a prefix.
//
// The server of a prefix works in a folder named after the prefix folder's
// device and inode, "server-<dev>-<inode>" in hex, and holds a write lock on
// the file "lock" inside it while it runs. Upstream Wine puts that folder in
// /tmp/.wine-<uid>/; some builds use a folder made by mkdtemp such as
// /tmp/wine-XXXXXX/. The folder is found by name and the lock is tested.
#include "platform/wine/wine_registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Pid of the process holding a lock on path, 0 when none does.
pid_t lockHolder(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    pid_t holder = 0;
    if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK)
        holder = lock.l_pid > 0 ? lock.l_pid : -1;
    ::close(fd);
    return holder;
}

} // namespace

bool wineServerRunning(const std::string &prefixDir, std::string *detail)
{
    struct stat info {};
    if (::stat(prefixDir.c_str(), &info) != 0)
        return false;
    char serverName[64];
    std::snprintf(serverName, sizeof serverName, "server-%llx-%llx",
                  static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));

    const std::string userFolder = ".wine-" + std::to_string(::getuid());
    std::vector<std::string> parents{"/tmp/" + userFolder};
    if (DIR *tmp = ::opendir("/tmp")) {
        while (const dirent *entry = ::readdir(tmp)) {
            const std::string name = entry->d_name;
            if (name.rfind("wine-", 0) == 0)
                parents.push_back("/tmp/" + name);
        }
        ::closedir(tmp);
    }

    for (const std::string &parent : parents) {
        const std::string lockFile = parent + "/" + serverName + "/lock";
        const pid_t holder = lockHolder(lockFile);
        if (holder == 0)
            continue;
        if (detail) {
            *detail = lockFile + " is locked";
            if (holder > 0)
                *detail += " by process " + std::to_string(holder);
        }
        return true;
    }
    return false;
}

} // namespace platform
