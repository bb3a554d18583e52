/*
 * Loads the registry of a Wine prefix from its three text hive files into MemoryRegistry's
 * in-memory tree, with each hive mounted at its own path below \Registry, and writes changed hives
 * back. load reads and parses every file, takes the user's SID from user.reg, and records each
 * file's size and hash. On each change, touched uses hiveOf to mark the owning hive dirty. save
 * writes the dirty hives, or all of them, only after checking that no Wine server runs and that
 * each file is still the one loaded, replacing files through temporary files and rename. The tree
 * is guarded by the shared_mutex from lock(), taken exclusively for changes and shared for reads.
 */
#include "platform/wine/wine_registry.h"

#include "platform/strings.h"
#include "wine_registry_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using winereg::HiveHeader;
using winereg::ParseError;

// SID used for the user hive when user.reg is missing or names no relative root.
constexpr const char *DefaultUserSid = "S-1-5-21-0-0-0-1000";

// Each hive's file name and the root its keys are written relative to. Entries are indexed like
// m_hives: system, user, user default.
struct HiveInfo {
    const char *fileName;
    const char16_t *relativeTo; // default for files without the line
};

const HiveInfo hiveInfo[] = {
    {"system.reg", u"REGISTRY\\Machine"},
    {"user.reg", nullptr},
    {"userdef.reg", u"REGISTRY\\User\\.Default"},
};

// Change detector for hive files; together with the stored size, it tells load-time content from
// later content. It folds the text in 8-byte words in memory order, then packs the remaining 0 to
// 7 bytes lowest first into one more word, which is mixed even when empty. It finishes with
// shift-multiply rounds, and the seed includes the length.
std::uint64_t contentHash(std::string_view s)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    auto mix = [&h](std::uint64_t w) {
        h ^= w;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        mix(w);
    }
    std::uint64_t tail = 0;
    for (std::size_t k = 0; i + k < s.size(); ++k)
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i + k])) << (8 * k);
    mix(tail);
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 32;
    return h;
}

std::string errnoText(int code)
{
    return std::strerror(code);
}

// What a file that is not a regular file is, for messages.
const char *fileKind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

// Reads a whole file. exists is false (and the result true) when there is
// no such file. Opened without blocking, so that a FIFO or a device in the
// file's place is refused instead of waited for.
bool readWholeFile(const std::string &path, std::string &content, bool &exists, struct stat &info,
                   std::string &error)
{
    // The outputs are reset first. info is filled only when the file exists, and error only when
    // false is returned.
    content.clear();
    exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A missing file is not an error: the result is true, with exists false and empty content.
        if (errno == ENOENT)
            return true;
        error = path + ": cannot open: " + errnoText(errno);
        return false;
    }
    exists = true;
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        error = path + ": cannot read: " + errnoText(code);
        return false;
    }
    // Checked on the open descriptor, so the test and the read concern the same file even if the
    // path is replaced meanwhile.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        error = path + " is " + fileKind(info.st_mode)
            + ", not a regular file; put the registry file back in its place";
        return false;
    }
    bool ok = true;
    // st_size is only a hint for reserve; the loop reads until end of file, so a file that grows
    // or shrinks meanwhile is still read whole.
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried. Any other failure stops the loop, and the errno saved
        // before close is reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    const int code = errno;
    ::close(fd);
    if (!ok)
        error = path + ": cannot read: " + errnoText(code);
    return ok;
}

// Writes the whole of data, looping over partial writes and retrying on EINTR. A write that
// returns 0 counts as failure, so the loop cannot spin forever.
bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Clears the Dirty flag on root and every node below it, using an explicit stack instead of
// recursion so deep trees cannot exhaust the call stack.
void clearDirty(RegNode &root)
{
    std::vector<RegNode *> work{&root};
    while (!work.empty()) {
        RegNode *node = work.back();
        work.pop_back();
        node->flags &= ~static_cast<std::uint32_t>(RegNode::Dirty);
        for (auto &child : node->children)
            work.push_back(child.get());
    }
}

// Case-insensitive prefix test via equalsNoCase; false when text is shorter than prefix.
bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

// Bookkeeping for one hive: its file path, its mount point in the tree, the header to write back,
// and whether it changed since the last load or save. It also holds the file as last seen (exists,
// size, hash), which save and changedOnDisk compare with the file on disk.
struct WineRegistry::HiveState {
    std::string path;
    std::u16string namespacePath; // \Registry\...
    HiveHeader header;
    bool dirty = false;
    // The file as last loaded or saved.
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
};

// Index 0 is system.reg at \Registry\Machine, 1 is user.reg at \Registry\User\<sid>, and 2 is
// userdef.reg at \Registry\User\.Default; hiveInfo, hiveOf and save rely on this order. m_upperSid
// is the SID as compared against node names in hiveOf.
WineRegistry::WineRegistry(std::string prefixDir, std::u16string userSid)
    : MemoryRegistry(userSid), m_prefixDir(std::move(prefixDir)), m_upperSid(upcase(userSid)),
      m_hives(new HiveState[3])
{
    for (int k = 0; k < 3; ++k)
        m_hives[k].path = m_prefixDir + "/" + hiveInfo[k].fileName;
    m_hives[0].namespacePath = u"\\Registry\\Machine";
    m_hives[1].namespacePath = u"\\Registry\\User\\" + userSid;
    m_hives[2].namespacePath = u"\\Registry\\User\\.Default";
}

WineRegistry::~WineRegistry() = default;

// Returns null with error set on any failure; otherwise returns a registry with all three hives
// loaded and no unsaved changes. Nothing is parsed until all three files have been read, and only
// system.reg must exist.
std::unique_ptr<WineRegistry> WineRegistry::load(const std::string &prefixDir, std::string &error)
{
    error.clear();
    std::string dir = prefixDir;
    // Trailing slashes are dropped from the path used in messages and file names, but a lone "/"
    // is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    struct stat dirInfo {};
    if (::stat(dir.c_str(), &dirInfo) != 0 || !S_ISDIR(dirInfo.st_mode)) {
        error = dir + ": no such folder (expected a Wine prefix)";
        return nullptr;
    }

    std::string texts[3];
    bool exists[3] = {};
    for (int k = 0; k < 3; ++k) {
        struct stat info {};
        if (!readWholeFile(dir + "/" + hiveInfo[k].fileName, texts[k], exists[k], info, error))
            return nullptr;
    }
    if (!exists[0]) {
        error = dir + ": not a Wine prefix (it has no system.reg)";
        return nullptr;
    }

    // The user's SID comes from user.reg's header.
    std::u16string sid = fromUtf8(DefaultUserSid);
    HiveHeader userHeader;
    if (exists[1]) {
        ParseError pe;
        if (!winereg::parseHeader(texts[1], userHeader, pe)) {
            error = dir + "/user.reg:" + std::to_string(pe.line) + ": " + pe.what;
            return nullptr;
        }
        if (!userHeader.relativeTo.empty()) {
            const std::u16string_view prefix = u"REGISTRY\\User\\";
            std::u16string_view rest = userHeader.relativeTo;
            if (!startsWithNoCase(rest, prefix) || rest.size() == prefix.size()
                || rest.substr(prefix.size()).find(u'\\') != std::u16string_view::npos) {
                error = dir + "/user.reg:" + std::to_string(userHeader.relativeToLine)
                    + ": keys are relative to " + toUtf8(userHeader.relativeTo)
                    + ", not to a user below REGISTRY\\User";
                return nullptr;
            }
            sid = rest.substr(prefix.size());
        }
    }

    std::unique_ptr<WineRegistry> registry(new WineRegistry(dir, sid));
    for (int k = 0; k < 3; ++k) {
        HiveState &hive = registry->m_hives[k];
        std::string_view text = texts[k];
        RegNode parsed;
        ParseError pe;
        // Levels of the hive's key below \Registry ("\Registry\Machine": 1).
        const std::size_t rootDepth =
            std::size_t(std::count(hive.namespacePath.begin(), hive.namespacePath.end(), u'\\')) - 1;
        // A missing file is not parsed: parsed stays empty, and the header keeps its defaults.
        if (exists[k] && !winereg::parseHive(text, parsed, hive.header, pe, rootDepth)) {
            error = hive.path + ":" + std::to_string(pe.line) + ": " + pe.what;
            return nullptr;
        }
        // The expected root is fixed for system and userdef, and built from the SID for user.reg.
        // A header naming another root is rejected; a missing one is filled in so it is written
        // back.
        const std::u16string expected =
            hiveInfo[k].relativeTo ? std::u16string(hiveInfo[k].relativeTo) : u"REGISTRY\\User\\" + sid;
        if (hive.header.relativeTo.empty())
            hive.header.relativeTo = expected;
        else if (!equalsNoCase(hive.header.relativeTo, expected)) {
            error = hive.path + ":" + std::to_string(hive.header.relativeToLine) + ": keys are relative to "
                + toUtf8(hive.header.relativeTo) + ", expected " + toUtf8(expected);
            return nullptr;
        }
        // A hive created from nothing takes system.reg's architecture. Index 0 is handled first in
        // this loop, so its header is already parsed.
        if (!exists[k] && k != 0)
            hive.header.arch = registry->m_hives[0].header.arch;
        hive.exists = exists[k];
        // Size and hash of the text as read become the baseline for save and changedOnDisk. For a
        // missing file they describe empty text, and exists being false is what marks the
        // difference.
        hive.size = text.size();
        hive.hash = contentHash(text);
        // Releases the file text, which is no longer needed, before the tree is built.
        std::string().swap(texts[k]);

        std::unique_lock<std::shared_mutex> guard(registry->lock());
        // Under the exclusive lock, ensureNode provides the mount point, and mergeTree adds the
        // parsed keys below it.
        RegNode *root = registry->ensureNode(hive.namespacePath);
        winereg::mergeTree(*root, parsed);
    }
    {
        std::unique_lock<std::shared_mutex> guard(registry->lock());
        // Loading must not count as a change, so every node's Dirty flag and every hive flag is
        // cleared once all three hives are merged.
        clearDirty(*registry->namespaceRoot());
        for (int k = 0; k < 3; ++k)
            registry->m_hives[k].dirty = false;
    }
    return registry;
}

std::string WineRegistry::hiveFile(Hive hive) const
{
    return m_hives[static_cast<int>(hive)].path;
}

// May be null; serialise then writes an empty hive with the stored header.
RegNode *WineRegistry::hiveRoot(Hive hive) const
{
    return findNode(m_hives[static_cast<int>(hive)].namespacePath);
}

// Writes the hive's text into out. A hive without a node in the tree is written as an empty tree
// under its header. Callers already hold the lock.
void WineRegistry::serialise(Hive hive, std::string &out) const
{
    const HiveState &state = m_hives[static_cast<int>(hive)];
    if (const RegNode *root = hiveRoot(hive)) {
        winereg::writeHive(*root, state.header, out);
    } else {
        const RegNode empty;
        winereg::writeHive(empty, state.header, out);
    }
}

std::string WineRegistry::hiveText(Hive hive) const
{
    std::shared_lock<std::shared_mutex> guard(lock());
    std::string out;
    serialise(hive, out);
    return out;
}

bool WineRegistry::hasUnsavedChanges() const
{
    std::shared_lock<std::shared_mutex> guard(lock());
    return m_hives[0].dirty || m_hives[1].dirty || m_hives[2].dirty;
}

// Walks to the top of the tree, keeping the last two nodes passed. Example: for
// \Registry\User\S-1-5-21-1-2-3-1000\Software, below is the USER node and belowBelow the SID node,
// giving Hive::User. Nodes outside namespaceRoot, the root itself, the USER node and other users'
// keys belong to no hive.
bool WineRegistry::hiveOf(const RegNode &node, Hive &hive) const
{
    // The keys one and two levels below \Registry on the way up decide.
    const RegNode *n = &node;
    const RegNode *below = nullptr;
    const RegNode *belowBelow = nullptr;
    while (n->parent) {
        belowBelow = below;
        below = n;
        n = n->parent;
    }
    if (n != namespaceRoot() || !below)
        return false;
    if (below->upper == u"MACHINE") {
        hive = Hive::System;
        return true;
    }
    if (below->upper != u"USER" || !belowBelow)
        return false;
    if (belowBelow->upper == m_upperSid) {
        hive = Hive::User;
        return true;
    }
    if (belowBelow->upper == u".DEFAULT") {
        hive = Hive::UserDefault;
        return true;
    }
    return false;
}

// Runs MemoryRegistry's own bookkeeping first, then marks the owning hive dirty. Changes to nodes
// in no hive leave every hive clean.
void WineRegistry::touched(RegNode &node)
{
    MemoryRegistry::touched(node);
    Hive hive;
    if (hiveOf(node, hive))
        m_hives[static_cast<int>(hive)].dirty = true;
}

// A save killed between writing a temporary file and renaming it leaves
// "<file>.new-XXXXXX" behind; the files in place are complete either way.
// Such leftovers are removed after the next successful save.
void WineRegistry::removeStaleTemporaries() const
{
    DIR *dir = ::opendir(m_prefixDir.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        for (int k = 0; k < 3; ++k) {
            const HiveState &hive = m_hives[k];
            const std::string::size_type slash = hive.path.rfind('/');
            const std::string prefix =
                    (slash == std::string::npos ? hive.path : hive.path.substr(slash + 1)) + ".new-";
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                stale.push_back(m_prefixDir + "/" + name);
        }
    }
    ::closedir(dir);
    // Paths are removed only after closedir, so the folder is not changed while readdir walks it.
    for (const std::string &path : stale)
        ::unlink(path.c_str());
}

// True when any hive file no longer matches its state from the last load or save: it appeared,
// vanished, changed size or hash, or cannot be read.
bool WineRegistry::changedOnDisk() const
{
    std::shared_lock<std::shared_mutex> guard(lock());
    for (int k = 0; k < 3; ++k) {
        const HiveState &hive = m_hives[k];
        std::string content;
        std::string error;
        bool exists = false;
        struct stat info {};
        if (!readWholeFile(hive.path, content, exists, info, error))
            return true;
        if (exists != hive.exists
            || (exists && (content.size() != hive.size || contentHash(content) != hive.hash)))
            return true;
    }
    return false;
}

// Writes every hive for SaveScope::All, otherwise only the dirty ones. With nothing to write it
// returns true at once, before any checks. The exclusive lock is held throughout, so the tree
// cannot change while it is serialised.
bool WineRegistry::save(std::string &error, SaveScope scope)
{
    error.clear();
    std::unique_lock<std::shared_mutex> guard(lock());
    bool write[3];
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        write[k] = scope == SaveScope::All || m_hives[k].dirty;
        any = any || write[k];
    }
    if (!any)
        return true;

    std::string detail;
    // While wineServerRunning reports a server for the prefix, nothing is written.
    if (wineServerRunning(m_prefixDir, &detail)) {
        error = "Wine is running in the prefix " + m_prefixDir
            + "; close its programs or run `wineserver -k` (WINEPREFIX=" + m_prefixDir
            + "), then try again.";
        return false;
    }

    // Every file to be written must still be the one that was loaded.
    struct stat infos[3] {};
    for (int k = 0; k < 3; ++k) {
        if (!write[k])
            continue;
        const HiveState &hive = m_hives[k];
        std::string content;
        bool exists = false;
        // The stat data filled here is reused below to carry the file's mode and owner over to its
        // replacement.
        if (!readWholeFile(hive.path, content, exists, infos[k], error))
            return false;
        if (exists != hive.exists
            || (exists && (content.size() != hive.size || contentHash(content) != hive.hash))) {
            error = hive.path + " changed on disk after it was loaded (did Wine run?); load the prefix again and repeat the changes.";
            return false;
        }
    }

    // Write all temporary files first, then put them in place.
    std::string temps[3];
    std::string texts[3];
    auto removeTemps = [&temps] {
        for (auto &t : temps)
            if (!t.empty())
                ::unlink(t.c_str());
    };
    for (int k = 0; k < 3; ++k) {
        if (!write[k])
            continue;
        const HiveState &hive = m_hives[k];
        serialise(static_cast<Hive>(k), texts[k]);
        // The temporary file sits next to the target, so rename stays within one folder; mkstemp
        // replaces XXXXXX with a unique name and creates the file.
        std::string temp = hive.path + ".new-XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            error = hive.path + ": cannot create a temporary file: " + errnoText(errno);
            removeTemps();
            return false;
        }
        temps[k] = temp;
        // A new file gets mode 0644. An existing one keeps its permission bits and, where fchown
        // is allowed, its owner and group.
        mode_t mode = 0644;
        if (hive.exists) {
            mode = infos[k].st_mode & 07777;
            if (::fchown(fd, infos[k].st_uid, infos[k].st_gid) != 0) {
                // Keeps our own ownership when we may not give it away.
            }
        }
        // fsync runs before the rename, so a file put in place is complete. errno is saved before
        // close can change it, and close runs even after a failure.
        bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, texts[k]) && ::fsync(fd) == 0;
        const int code = errno;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            error = temp + ": cannot write: " + errnoText(code);
            removeTemps();
            return false;
        }
    }
    // Renames start only after every temporary file is written. If a rename fails, hives renamed
    // earlier in this loop stay replaced and marked saved, and the remaining temporaries are
    // removed.
    for (int k = 0; k < 3; ++k) {
        if (!write[k])
            continue;
        HiveState &hive = m_hives[k];
        if (::rename(temps[k].c_str(), hive.path.c_str()) != 0) {
            error = hive.path + ": cannot replace the file: " + errnoText(errno);
            removeTemps();
            return false;
        }
        // Clearing the name keeps removeTemps from unlinking what is now the real file. The stored
        // size and hash become the new baseline.
        temps[k].clear();
        hive.exists = true;
        hive.size = texts[k].size();
        hive.hash = contentHash(texts[k]);
        hive.dirty = false;
        if (RegNode *root = hiveRoot(static_cast<Hive>(k)))
            clearDirty(*root);
    }
    // fsync on the folder makes the renames themselves durable. A folder that cannot be opened is
    // not flushed, and the save still succeeds.
    removeStaleTemporaries();
    const int dirFd = ::open(m_prefixDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool synced = ::fsync(dirFd) == 0;
        const int code = errno;
        ::close(dirFd);
        if (!synced) {
            error = m_prefixDir + ": cannot flush the folder: " + errnoText(code);
            return false;
        }
    }
    return true;
}

} // namespace platform
