/*
 * Holds the process-wide Target that platform code works against, and on POSIX systems resolves
 * host paths by following symbolic links component by component. currentTarget and
 * setCurrentTarget share one shared_ptr guarded by a mutex, and a MemoryTarget is created on first
 * use when none was set. resolveHostPath walks components from a stack that it rewrites as links
 * are read, and hostPathInside builds a containment check on its result.
 */
#include "platform/target.h"

#include "platform/memory_target.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

FileSystem::~FileSystem() = default;
Environment::~Environment() = default;
Target::~Target() = default;

namespace {
std::mutex g_targetMutex;
std::shared_ptr<Target> g_target;
} // namespace

std::shared_ptr<Target> currentTarget()
{
    std::lock_guard<std::mutex> lock(g_targetMutex);
    // Also recreates a MemoryTarget after setCurrentTarget(nullptr). Callers get a shared owner,
    // so a target replaced later stays alive while they hold it.
    if (!g_target)
        g_target = std::make_shared<MemoryTarget>();
    return g_target;
}

void setCurrentTarget(std::shared_ptr<Target> target)
{
    std::lock_guard<std::mutex> lock(g_targetMutex);
    g_target = std::move(target);
}

#ifndef _WIN32
namespace {

std::vector<std::string> splitPath(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t pos = 0;
    // Empty segments are dropped: "/a//b/" gives {"a", "b"}.
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        if (end > pos)
            parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

void dropLast(std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // Never empties the path: "/a" and "/" both become "/", while "/a/b" becomes "/a".
    path.erase(slash == 0 || slash == std::string::npos ? 1 : slash);
}

void append(std::string &path, const std::string &name)
{
    if (path.back() != '/')
        path += '/';
    path += name;
}

} // namespace
#endif

bool resolveHostPath(const std::string &path, std::string &resolved)
{
#ifdef _WIN32
    resolved = path;
    return !path.empty();
#else
    if (path.empty() || path.front() != '/')
        return false;
    std::vector<std::string> pending = splitPath(path);
    // Reversed so back() is always the next component; link targets are pushed in reverse for the
    // same reason.
    std::reverse(pending.begin(), pending.end());
    std::string current = "/";
    bool exists = true; // current names an existing folder
    int links = 0;
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            dropLast(current);
            continue;
        }
        std::string next = current;
        append(next, part);
        struct stat info {};
        // After the first missing component the rest is appended without touching the disk, so a
        // path under a missing folder still resolves lexically.
        if (!exists || ::lstat(next.c_str(), &info) != 0) {
            exists = false;
            current = next;
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            // Stops a link loop: following a 41st link makes the call fail.
            if (++links > 40)
                return false;
            std::vector<char> buffer(PATH_MAX + 1);
            const ssize_t n = ::readlink(next.c_str(), buffer.data(), buffer.size() - 1);
            if (n < 0)
                return false;
            const std::string target(buffer.data(), std::size_t(n));
            std::vector<std::string> parts = splitPath(target);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                pending.push_back(*it);
            // A relative target resolves against current, which still names the link's folder; an
            // absolute one restarts from the root.
            if (!target.empty() && target.front() == '/')
                current = "/";
            continue;
        }
        current = next;
    }
    resolved = current;
    return true;
#endif
}

bool hostPathInside(const std::string &path, const std::string &folder)
{
    std::string resolved;
    if (folder.empty() || !resolveHostPath(path, resolved))
        return false;
    // Compares against folder as given, without resolving it. The '/' check keeps "/home/ab" out
    // of "/home/a".
    if (resolved == folder || folder == "/")
        return true;
    return resolved.size() > folder.size() && resolved.compare(0, folder.size(), folder) == 0
        && resolved[folder.size()] == '/';
}

} // namespace platform
