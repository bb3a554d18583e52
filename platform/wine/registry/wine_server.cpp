// Detection of a wineserver serving a prefix.
//
// The server of a prefix works in a folder named after the prefix folder's
// device and inode, "server-<dev>-<inode>" in hex, and holds a write lock on
// the file "lock" inside it while it runs. Where that folder lies depends
// on the Wine build and the session:
//   - upstream Wine: /tmp/.wine-<uid>/;
//   - Debian's Wine: a folder made by mkdtemp, "wine-XXXXXX", in $TMPDIR
//     (pam_tmpdir sets it to /tmp/user/<uid> for every login) or else in
//     /tmp; its name is recorded in the prefix's file "wineserver" so that
//     later Wine processes find the same folder.
// Every place a Wine process of this user could have used is searched, and
// the lock is tested rather than the folder's existence trusted.
#include "platform/wine/wine_registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Pid of the process holding a lock on path, 0 when none does, -1 when the
// holder's pid is not visible (another pid namespace).
pid_t lockHolder(const std::string &path)
{
    // Non-blocking: whatever lies at that path must not stall the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return 0;
    }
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

// The folder name recorded in the prefix's "wineserver" file (one plain
// name, relative to the temporary folder); empty when there is none.
std::string recordedServerFolder(const std::string &prefixDir)
{
    const std::string path = prefixDir + "/wineserver";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string name;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            name.assign(buffer, std::size_t(n));
    }
    ::close(fd);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == '\0'))
        name.pop_back();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.find('\0') != std::string::npos)
        return {};
    return name;
}

void addUnique(std::vector<std::string> &list, const std::string &item)
{
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

} // namespace

std::vector<std::string> wineServerFolders(const std::string &prefixDir)
{
    struct stat info {};
    if (::stat(prefixDir.c_str(), &info) != 0)
        return {};
    char serverName[64];
    std::snprintf(serverName, sizeof serverName, "server-%llx-%llx",
                  static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));

    // The users whose Wine could serve the prefix: this process's and the
    // prefix owner's (a server runs as the owner).
    std::vector<unsigned long> uids{static_cast<unsigned long>(::getuid())};
    if (static_cast<unsigned long>(info.st_uid) != uids.front())
        uids.push_back(static_cast<unsigned long>(info.st_uid));

    // Temporary folders a Wine process may have started in.
    std::vector<std::string> roots;
    if (const char *tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') {
        std::string root = tmp;
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        addUnique(roots, root);
    }
    for (unsigned long uid : uids)
        addUnique(roots, "/tmp/user/" + std::to_string(uid));
    addUnique(roots, "/tmp");

    std::vector<std::string> parents;
    const std::string recorded = recordedServerFolder(prefixDir);
    if (!recorded.empty()) {
        for (const std::string &root : roots)
            addUnique(parents, root + "/" + recorded);
    }
    for (unsigned long uid : uids)
        addUnique(parents, "/tmp/.wine-" + std::to_string(uid));
    for (const std::string &root : roots) {
        DIR *dir = ::opendir(root.c_str());
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("wine-", 0) == 0 || name.rfind(".wine-", 0) == 0)
                addUnique(parents, root + "/" + name);
        }
        ::closedir(dir);
    }

    std::vector<std::string> folders;
    folders.reserve(parents.size());
    for (const std::string &parent : parents)
        folders.push_back(parent + "/" + serverName);
    return folders;
}

bool wineServerRunning(const std::string &prefixDir, std::string *detail)
{
    for (const std::string &folder : wineServerFolders(prefixDir)) {
        const std::string lockFile = folder + "/lock";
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
