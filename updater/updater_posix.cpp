// The Updater's operating-system services on Linux: the process list from
// /proc, rename(2), mkdir(2) and posix_spawn(3).
#include "updater.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace updater {

namespace {

// Tells a /proc entry that names a process, its PID folder, from the others: "123" gives true,
// "self" gives false, and an empty name gives false.
bool allDigits(const char *text)
{
    if (!*text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

// Returns the part after the last '/', or the whole path when there is none: "/usr/bin/app" gives
// "app", and "app" gives "app".
std::string baseName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns the part before the last '/': "/opt/app/run" gives "/opt/app", "/run" gives "/" so the
// root stays a folder, and "run" gives an empty string, which findProgram skips.
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file a /proc/<pid>/exe link names. An executable replaced or deleted
// while it runs reads as "<path> (deleted)"; its process still runs the old
// program under that name.
bool executablePath(const std::string &link, std::string &path)
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0)
        return false;
    // readlink writes no terminating null and silently truncates, so a length that fills the whole
    // buffer is treated as a name too long to trust.
    if (std::size_t(length) >= buffer.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    buffer.resize(std::size_t(length));
    static const std::string deleted = " (deleted)";
    if (buffer.size() > deleted.size()
        && buffer.compare(buffer.size() - deleted.size(), deleted.size(), deleted) == 0)
        buffer.resize(buffer.size() - deleted.size());
    path = std::move(buffer);
    return true;
}

bool readSmallFile(const std::string &path, std::string &text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[1024];
    // Only the first read of at most 1024 bytes is kept; an empty or unreadable file gives false.
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0)
        return false;
    text.assign(buffer, std::size_t(length));
    return true;
}

bool executableFile(const std::string &path)
{
    struct stat info;
    // Requires a regular file this process may execute, so a folder with its execute bit set fails
    // the S_ISREG test.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

bool statNameMatches(const std::string &stat, const std::string &name)
{
    // "<pid> (<command name>) <state> ...": the name may hold blanks and
    // parentheses, so it ends at the last ')'.
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    // close + 2 must index the state letter after ") ", so a line that ends at the parenthesis, or
    // one character after it, is rejected.
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat.size())
        return false;
    const char state = stat[close + 2];
    // Zombie and dead processes no longer run their program, so they do not count as running.
    if (state == 'Z' || state == 'X' || state == 'x')
        return false;
    // The kernel keeps at most 15 characters of a command name, so only the first 15 characters of
    // name are compared: a sought "updater-service-x" matches a stat entry "(updater-service)".
    const std::size_t commandNameLength = 15;
    return !name.empty() && stat.compare(open + 1, close - open - 1, name, 0, commandNameLength) == 0;
}

bool processRunning(const std::string &executableName)
{
    if (executableName.empty())
        return false;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    // Skips the updater's own PID, so it never finds itself when it shares the sought name.
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (!found) {
        const dirent *entry = ::readdir(proc);
        if (!entry)
            break;
        if (!allDigits(entry->d_name) || self == entry->d_name)
            continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        std::string path;
        std::string stat;
        // Compares only the file name, so a program of that name in any folder counts as running.
        if (executablePath(folder + "/exe", path))
            found = baseName(path) == executableName;
        else if (errno == EACCES || errno == EPERM)
            // Another user's process: its kernel command name stands in.
            found = readSmallFile(folder + "/stat", stat) && statNameMatches(stat, executableName);
        // Other failures: a kernel thread, a zombie or a process that has
        // just ended.
    }
    ::closedir(proc);
    return found;
}

bool currentDirectory(std::string &directory)
{
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            directory.assign(buffer.c_str());
            return true;
        }
        if (errno != ERANGE)
            return false;
        // getcwd fails with ERANGE when the path is longer than the buffer; the buffer then
        // doubles, from PATH_MAX to twice that and so on, until the path fits or another error
        // ends the call.
        buffer.resize(buffer.size() * 2);
    }
}

bool listFolder(const std::string &folder, std::vector<Entry> &entries)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    // Clears entries only after the folder has opened, so a failed call leaves the caller's list
    // as it was.
    entries.clear();
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        // With AT_SYMLINK_NOFOLLOW, a link to a folder is listed as a plain entry, and an entry
        // that cannot be examined is also treated as no folder.
        const bool folderEntry = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                                 && S_ISDIR(info.st_mode);
        entries.push_back({name, folderEntry});
    }
    ::closedir(dir);
    // Sorts by the byte values of the names, so the order does not depend on the order the file
    // system returns.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return true;
}

bool createFolder(const std::string &folder, const std::string &parent)
{
    struct stat parentInfo;
    // When the parent cannot be examined, only the owner's bits are used. For example, a parent of
    // 0777 gives 0775, and a sticky bit is dropped by the mask; under a umask of 022, mkdir makes
    // 0755 and the chmod below restores 0775.
    mode_t mode = S_IRWXU;
    if (::stat(parent.c_str(), &parentInfo) == 0)
        mode = parentInfo.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO | S_ISGID);
    // Never writable by everyone, whatever the parent allows.
    mode &= ~mode_t(S_IWOTH);
    if (::mkdir(folder.c_str(), mode) != 0)
        return false;
    // mkdir applies the umask; the parent's bits are wanted, so set them
    // again. Until then the folder has at most these bits.
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & 07777) != mode)
        ::chmod(folder.c_str(), mode);
    return true;
}

bool moveFile(const std::string &from, const std::string &to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string findProgram(const std::string &name, const std::string &ownFolder,
                        const std::string &workingDirectory, const char *searchPath)
{
    if (name.empty())
        return std::string();
    // A name holding a slash is used as given, relative to the working directory if it is not
    // absolute, and no search takes place.
    if (name.find('/') != std::string::npos)
        return executableFile(name) ? name : std::string();
    // Search order is the updater's own folder, then the working directory, then each PATH entry;
    // the first executable file found wins.
    std::vector<std::string> folders;
    if (!ownFolder.empty())
        folders.push_back(ownFolder);
    if (!workingDirectory.empty())
        folders.push_back(workingDirectory);
    std::string path;
    if (searchPath) {
        path = searchPath;
    } else {
        // Without PATH, the system's default path from confstr is used; its reported size counts
        // the terminating null, which the resize below removes.
        path.resize(::confstr(_CS_PATH, nullptr, 0));
        if (!path.empty()) {
            ::confstr(_CS_PATH, path.data(), path.size());
            path.resize(path.size() - 1);
        }
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = path.find(':', start);
        // For example, "/usr/bin::/bin" gives "/usr/bin", the working directory, then "/bin"; a
        // trailing colon adds one more working-directory entry.
        const std::string folder = path.substr(start, colon == std::string::npos ? colon : colon - start);
        // An empty entry stands for the working directory.
        folders.push_back(folder.empty() ? workingDirectory : folder);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    for (const std::string &folder : folders) {
        // Empty folders come from an unknown own folder or working directory and are skipped.
        if (folder.empty())
            continue;
        const std::string candidate = join(folder, name);
        if (executableFile(candidate))
            return candidate;
    }
    return std::string();
}

bool startProgram(const std::string &name)
{
    std::string own;
    std::string ownFolder;
    // When /proc/self/exe cannot be read, ownFolder stays empty and the search leaves that folder
    // out; a failed currentDirectory does the same for the working directory.
    if (executablePath("/proc/self/exe", own))
        ownFolder = folderOf(own);
    std::string workingDirectory;
    currentDirectory(workingDirectory);
    const std::string program = findProgram(name, ownFolder, workingDirectory, std::getenv("PATH"));
    if (program.empty())
        return false;

    // A session of its own: the main program outlives this one and does not
    // share its terminal's signals.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // The child gets the name as given as argv[0], not the resolved path, and it inherits this
    // process's environment.
    std::string argument0 = name;
    char *arguments[] = {argument0.data(), nullptr};
    pid_t pid = 0;
    // The child's PID is never waited for; a nonzero result means the spawn itself failed.
    const int result = posix_spawn(&pid, program.c_str(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    return result == 0;
}

void sleepFor(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

} // namespace updater
