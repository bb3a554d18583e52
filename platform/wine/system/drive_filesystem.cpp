/*
 * Maps Windows paths onto host folders for up to 26 drive letters, and host paths back onto
 * Windows paths. A public call first turns text into a drive index and components (parse), then
 * walks the host tree one folder at a time through cached listings that match names regardless of
 * case (listing, resolveFrom). A component shaped like a short-name alias that matches no entry
 * can fall through to the long names it could stand for. Overlays merge the entries of further
 * host folders into a folder's listing; those entries may be read, but not renamed, removed or
 * created under. The cache, current directory, overlays and read counter share one reader-writer
 * lock, and each change on disk is followed by forget, whose generation bump keeps listings read
 * during the change out of the cache.
 */
#include "platform/wine/drive_filesystem.h"

#include "platform/strings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Characters no Windows file name may hold.
bool isForbidden(char16_t c)
{
    // Control characters and both separators are refused too, so a component that passes can never
    // split into two path components.
    return c < 0x20 || c == u'"' || c == u'*' || c == u':' || c == u'<' || c == u'>'
        || c == u'?' || c == u'|' || c == u'\\' || c == u'/';
}

bool validComponent(std::u16string_view name)
{
    for (char16_t c : name)
        if (isForbidden(c))
            return false;
    return true;
}

// The Windows name of a host entry; false when no Windows path can name it.
bool windowsName(const char *host, std::u16string &name)
{
    // Entries that are not valid UTF-8, or that end in a dot or space, get no Windows name. parse
    // strips trailing dots and spaces from a last component, so no parsed path could ever reach
    // such an entry.
    const std::string_view bytes(host);
    if (bytes.empty() || !isValidUtf8(bytes))
        return false;
    name = fromUtf8(bytes);
    if (!validComponent(name))
        return false;
    const char16_t last = name.back();
    return last != u'.' && last != u' ';
}

// Adds a slash only when folder lacks one: join("/", "x") gives "/x", join("/a", "x") gives
// "/a/x", and an empty folder gives "/x".
std::string join(const std::string &folder, std::string_view name)
{
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out += folder;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

// parentOf("/a/b") is "/a", parentOf("/a") is "/", and a text without any slash gives an empty
// string.
std::string parentOf(const std::string &host)
{
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return host.substr(0, slash);
}

// Lexically normalised absolute host path: no ".", "..", doubled or
// trailing slashes.
std::string normalizeHost(const std::string &path)
{
    // A relative path is taken against the working directory; when getcwd fails, the result is
    // empty.
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char buffer[PATH_MAX];
        if (!getcwd(buffer, sizeof buffer))
            return {};
        absolute = join(buffer, path);
    }
    std::vector<std::string_view> parts;
    std::string_view rest(absolute);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        // Purely lexical, so symlinks are not followed, and ".." at the root is dropped:
        // "/a/./b//../c/" becomes "/a/c" and "/../a" becomes "/a".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const auto &part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? std::string("/") : out;
}

std::string realPath(const std::string &path)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// Real path of a host path whose tail may not exist: the longest existing
// ancestor resolved, the rest appended.
std::string realPathOfAncestor(const std::string &normalized)
{
    // Peels one name at a time off the end until realpath succeeds. With only /x existing as a
    // link to /data, "/x/y/z" tries "/x/y/z", then "/x/y", then "/x", and yields "/data/y/z". The
    // result is empty only when even "/" cannot be resolved.
    std::string head = normalized;
    std::string tail;
    for (;;) {
        const std::string real = realPath(head);
        if (!real.empty())
            return tail.empty() ? real : join(real, tail);
        if (head == "/")
            return {};
        const size_t slash = head.rfind('/');
        const std::string name = head.substr(slash + 1);
        tail = tail.empty() ? name : name + "/" + tail;
        head = slash == 0 ? std::string("/") : head.substr(0, slash);
    }
}

bool isDirectoryOnHost(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "PROGRA~1", "PROG~FBU", "LONGNA~1.TXT": the short-name form Windows and
// Wine give names that are no valid 8.3 name. Upper-cased input.
bool splitAlias(std::u16string_view upper, std::u16string_view &base, std::u16string_view &ext)
{
    // The tilde may not come first, and at least one digit or upper-case letter must follow it
    // within the base. "PROGRA~1" gives base "PROGRA" with an empty extension; "LONGNA~1.TXT"
    // gives "LONGNA" and "TXT".
    const size_t tilde = upper.find(u'~');
    if (tilde == std::u16string_view::npos || tilde == 0)
        return false;
    const size_t dot = upper.rfind(u'.');
    const std::u16string_view fullBase = dot == std::u16string_view::npos ? upper : upper.substr(0, dot);
    ext = dot == std::u16string_view::npos ? std::u16string_view() : upper.substr(dot + 1);
    if (fullBase.size() > 8 || ext.size() > 3 || tilde + 1 >= fullBase.size())
        return false;
    for (size_t i = tilde + 1; i < fullBase.size(); ++i) {
        const char16_t c = fullBase[i];
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    base = fullBase.substr(0, tilde);
    return true;
}

bool isShortName(std::u16string_view upper)
{
    // A name that already fits 8.3, with a base of one to eight units, at most three in the
    // extension and none of " .+,;=[]" in either, is its own short name.
    const size_t dot = upper.rfind(u'.');
    const std::u16string_view base = dot == std::u16string_view::npos ? upper : upper.substr(0, dot);
    const std::u16string_view ext = dot == std::u16string_view::npos ? std::u16string_view() : upper.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3)
        return false;
    for (char16_t c : upper.substr(0, base.size()))
        if (c == u' ' || c == u'.' || c == u'+' || c == u',' || c == u';' || c == u'=' || c == u'['
            || c == u']')
            return false;
    for (char16_t c : ext)
        if (c == u' ' || c == u'.' || c == u'+' || c == u',' || c == u';' || c == u'=' || c == u'['
            || c == u']')
            return false;
    return true;
}

// Whether a long name (upper-cased) can stand behind an alias: its base
// without spaces and dots starts with the alias base, its extension
// starts with the alias extension.
bool aliasMatches(std::u16string_view upper, std::u16string_view aliasBase,
                  std::u16string_view aliasExt)
{
    // A name that is already a valid short name gets no alias, so it can never stand behind one.
    if (isShortName(upper))
        return false;
    const size_t dot = upper.rfind(u'.');
    const std::u16string_view base = dot == std::u16string_view::npos ? upper : upper.substr(0, dot);
    const std::u16string_view ext = dot == std::u16string_view::npos ? std::u16string_view() : upper.substr(dot + 1);
    // Builds the alias form of a long name: spaces and dots are dropped, "+,;=[]" become
    // underscores, and the result stops at limit units.
    auto sanitize = [](std::u16string_view text, size_t limit) {
        std::u16string out;
        for (char16_t c : text) {
            if (out.size() >= limit)
                break;
            if (c == u' ' || c == u'.')
                continue;
            if (c == u'+' || c == u',' || c == u';' || c == u'=' || c == u'[' || c == u']')
                c = u'_';
            out += c;
        }
        return out;
    };
    // Only the base is compared, never the digits after the tilde, so several entries can match
    // one alias. "PROGRAM FILES" and "PROGRAM FILES (X86)" both give "PROGRA" for "PROGRA~1", and
    // resolveFrom tries each of them in turn.
    const std::u16string shortBase = sanitize(base, aliasBase.size());
    const std::u16string shortExt = sanitize(ext, 3);
    return shortBase == aliasBase && shortExt == aliasExt;
}

// Case-insensitive wildcard match ("*" any run, "?" one unit) of upper-cased
// texts.
bool globMatch(std::u16string_view pattern, std::u16string_view text)
{
    // Backtracks only to the last "*": star holds its pattern position and mark the text position
    // it started from, and on a mismatch the star takes one more unit. For "A*C" against "ABC",
    // "*" first takes nothing, "C" fails on "B", then "*" takes "B" and "C" matches.
    size_t p = 0, t = 0, star = std::u16string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = t;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Caps the number of alias candidates tried in one resolution, since each alias component can
// branch into several entries and the branches multiply along the path.
constexpr int kAliasBudget = 64;

} // namespace

// A parsed Windows path. After a successful parse, drive is 0 for A through 25 for Z, and parts
// already have "." and ".." applied.
struct DriveFileSystem::Path {
    int drive = -1;
    std::vector<std::u16string> parts;
    // Set when the text ended in a separator; resolveExisting then accepts only a folder.
    bool trailingSeparator = false;
};

// Output and working state of one resolution, shared by all recursive alias branches.
struct DriveFileSystem::Resolved {
    std::string host;
    bool isDirectory = false;
    // Deepest point reached when the path does not exist.
    std::size_t matched = 0;
    // Host folder at index matched; hostPath appends the components that were not found to it.
    std::string matchedHost;
    // Decreases once per alias candidate tried, across every branch, so the total work stays
    // bounded.
    int budget = kAliasBudget;
};

// Each mapped drive keeps its lexical root and also its realpath (empty when the root cannot be
// resolved), so windowsPath can recognise a host path by either form.
DriveFileSystem::DriveFileSystem(const DriveMap &drives)
{
    for (size_t i = 0; i < drives.size(); ++i) {
        if (drives[i].empty())
            continue;
        m_drives[i] = normalizeHost(drives[i]);
        m_realDrives[i] = realPath(m_drives[i]);
    }
}

DriveFileSystem::~DriveFileSystem() = default;

// Drive letters come from the "dosdevices" entries named like "c:". Without that folder, C becomes
// drive_c when it is a folder, and Z becomes the host root.
DriveFileSystem::DriveMap DriveFileSystem::prefixDrives(const std::string &prefixDir)
{
    DriveMap drives;
    const std::string prefix = normalizeHost(prefixDir);
    const std::string devices = join(prefix, "dosdevices");
    DIR *dir = ::opendir(devices.c_str());
    if (!dir) {
        if (isDirectoryOnHost(join(prefix, "drive_c")))
            drives[2] = join(prefix, "drive_c");
        // Index 25 is Z.
        drives[25] = "/";
        return drives;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0])))
            continue;
        const int index = std::tolower(static_cast<unsigned char>(name[0])) - 'a';
        if (index < 0 || index >= 26)
            continue;
        const std::string link = join(devices, name);
        std::string target = link;
        char buffer[PATH_MAX];
        // A relative link target is taken against dosdevices: "../drive_c" from "/p/dosdevices"
        // normalises to "/p/drive_c". When readlink fails, the entry's own path is used.
        const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
        if (length > 0) {
            target.assign(buffer, static_cast<size_t>(length));
            if (target[0] != '/')
                target = join(devices, target);
        }
        target = normalizeHost(target);
        // Entries whose target is not a folder on the host are left out.
        if (!isDirectoryOnHost(target))
            continue;
        // "c:" and "C:" both present: the lower-case entry is Wine's.
        if (drives[index].empty() || std::islower(static_cast<unsigned char>(name[0])))
            drives[index] = target;
    }
    ::closedir(dir);
    return drives;
}

// The current directory is cleared under the exclusive lock, and parse runs only after that lock
// is released, because parse takes the shared lock itself. With the old value already gone, a
// relative text has nothing to resolve against and is refused, so a failed parse leaves no current
// directory. The original text is stored and parsed again on each later use.
void DriveFileSystem::setCurrentDirectory(std::u16string_view windowsPath)
{
    std::unique_lock lock(m_lock);
    m_currentDirectory.clear();
    lock.unlock();
    Path path;
    if (windowsPath.empty() || !parse(windowsPath, path))
        return;
    lock.lock();
    m_currentDirectory = std::u16string(windowsPath);
}

bool DriveFileSystem::parse(std::u16string_view text, Path &out) const
{
    out = Path();
    if (text.empty() || text.find(u'\0') != std::u16string_view::npos)
        return false;

    std::u16string s(text);
    bool literal = false;
    if (s.size() >= 4 && s[0] == u'\\' && (s.compare(0, 4, u"\\\\?\\") == 0 || s.compare(0, 4, u"\\??\\") == 0)) {
        s.erase(0, 4);
        literal = true;
    } else if (s.size() >= 4 && (s.compare(0, 4, u"\\\\.\\") == 0 || s.compare(0, 4, u"//./") == 0)) {
        s.erase(0, 4);
    } else if (s.size() >= 2 && isSeparator(s[0]) && isSeparator(s[1])) {
        return false; // UNC: no network shares here
    }
    if (!literal)
        std::replace(s.begin(), s.end(), u'/', u'\\');

    std::u16string_view rest(s);
    std::vector<std::u16string> base;
    if (rest.size() >= 2 && isAsciiLetter(rest[0]) && rest[1] == u':') {
        // upcase makes "c:" and "C:" alike, so both give index 2.
        out.drive = upcase(rest[0]) - u'A';
        rest.remove_prefix(2);
        if (rest.empty() || rest[0] != u'\\') {
            if (literal)
                return false;
            // Drive-relative: the current directory when it is on that
            // drive, else the drive root.
            std::shared_lock lock(m_lock);
            const std::u16string cwd = m_currentDirectory;
            lock.unlock();
            Path current;
            // The stored current directory is parsed again here; its components become the base
            // only when it lies on the same drive, so "D:x" with the current directory "C:\w"
            // means "D:\x".
            if (!cwd.empty() && parse(cwd, current) && current.drive == out.drive)
                base = current.parts;
        }
    } else {
        // Without a drive letter, the drive comes from the current directory, and the call fails
        // when there is none. A rooted text such as "\x" keeps only that drive, while a relative
        // one also keeps its components.
        if (literal)
            return false;
        std::shared_lock lock(m_lock);
        const std::u16string cwd = m_currentDirectory;
        lock.unlock();
        Path current;
        if (cwd.empty() || !parse(cwd, current))
            return false;
        out.drive = current.drive;
        if (rest.empty() || rest[0] != u'\\')
            base = current.parts;
    }
    out.parts = std::move(base);
    out.trailingSeparator = !rest.empty() && rest.back() == u'\\';

    // Splits on backslashes. In normal mode, empty parts from doubled separators and "." are
    // skipped, and ".." never climbs above the drive root.
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(u'\\', start);
        const bool last = end == std::u16string_view::npos;
        if (last)
            end = rest.size();
        std::u16string_view part = rest.substr(start, end - start);
        start = end + 1;
        if (literal) {
            // In literal mode, an empty part is allowed only first (from a leading separator,
            // where start is 1) or last (from a trailing one), so "\a\\b" is refused.
            if (part.empty()) {
                if (last || start == 1)
                    continue;
                return false;
            }
            if (part == u"." || part == u".." || !validComponent(part))
                return false;
            out.parts.emplace_back(part);
        } else {
            if (part.empty() || part == u".") {
            } else if (part == u"..") {
                if (!out.parts.empty())
                    out.parts.pop_back();
            } else if (last) {
                // As on Windows, trailing dots and spaces of the last component are dropped, so
                // "file. " names "file". A last component made only of dots and spaces, such as
                // "...", vanishes entirely.
                while (!part.empty() && (part.back() == u'.' || part.back() == u' '))
                    part.remove_suffix(1);
                if (!part.empty()) {
                    if (!validComponent(part))
                        return false;
                    out.parts.emplace_back(part);
                }
            } else {
                // An inner component other than "." or ".." made only of dots is refused;
                // otherwise one trailing dot is dropped, so "dir.\x" reaches "dir".
                if (part.find_first_not_of(u'.') == std::u16string_view::npos)
                    return false; // "..." as an inner component
                if (part.back() == u'.')
                    part.remove_suffix(1);
                if (!validComponent(part))
                    return false;
                out.parts.emplace_back(part);
            }
        }
        if (last)
            break;
    }
    return out.drive >= 0 && out.drive < 26;
}

// byUpper points at the first of the sorted entries sharing an upper-cased name. An entry with
// exactly the requested case is preferred, otherwise the first of them: with "Readme" and "README"
// on disk, "README" finds its exact match and "readme" gets whichever sorted first.
const DriveFileSystem::Entry *DriveFileSystem::Listing::find(const std::u16string &name) const
{
    const auto it = byUpper.find(upcase(name));
    if (it == byUpper.end())
        return nullptr;
    const Entry &first = entries[it->second];
    for (size_t i = it->second; i < entries.size() && entries[i].upper == first.upper; ++i)
        if (entries[i].name == name)
            return &entries[i];
    return &first;
}

// The cache is checked under the shared lock and the generation noted. The folder is then read
// with no lock held, so forget or invalidate may run meanwhile.
std::shared_ptr<const DriveFileSystem::Listing> DriveFileSystem::listing(const std::string &hostFolder)
{
    std::uint64_t generation;
    {
        std::shared_lock lock(m_lock);
        const auto it = m_cache.find(hostFolder);
        if (it != m_cache.end())
            return it->second;
        generation = m_generation;
    }

    std::vector<std::string> overlays;
    {
        std::shared_lock lock(m_lock);
        const auto it = m_overlays.find(hostFolder);
        if (it != m_overlays.end())
            overlays = it->second;
    }

    // Entries of a host folder; overlay entries keep their folder.
    auto read = [](const std::string &folder, bool overlay, std::vector<Entry> &out) {
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            return false;
        while (const dirent *entry = ::readdir(dir)) {
            const char *hostName = entry->d_name;
            // Skips "." and "..".
            if (hostName[0] == '.' && (hostName[1] == 0 || (hostName[1] == '.' && hostName[2] == 0)))
                continue;
            Entry e;
            if (!windowsName(hostName, e.name))
                continue;
            e.host = hostName;
            if (overlay)
                e.overlay = folder;
            // Links and entries of unknown type are stat'ed, which follows links, so a link to a
            // folder counts as a folder and a dangling link is left out.
            if (entry->d_type == DT_DIR) {
                e.isDirectory = true;
            } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat st;
                if (::stat(join(folder, e.host).c_str(), &st) != 0)
                    continue; // dangling link
                e.isDirectory = S_ISDIR(st.st_mode);
            }
            e.upper = upcase(e.name);
            out.push_back(std::move(e));
        }
        ::closedir(dir);
        return true;
    };

    auto result = std::make_shared<Listing>();
    // isDirectory is set only when the main folder could be read. A failed read still produces an
    // empty listing, and that listing is cached like any other until forget or invalidate.
    if (read(hostFolder, false, result->entries)) {
        result->isDirectory = true;
        if (!overlays.empty()) {
            // An overlay entry is added only when no entry with the same upper-cased name came
            // before it, so the main folder wins, then the overlays in the order they were added.
            std::unordered_map<std::u16string, bool> seen;
            for (const Entry &e : result->entries)
                seen.emplace(e.upper, true);
            for (const std::string &folder : overlays) {
                std::vector<Entry> extra;
                read(folder, true, extra);
                for (Entry &e : extra)
                    if (seen.emplace(e.upper, true).second)
                        result->entries.push_back(std::move(e));
            }
        }
        // The sort is stable, so entries sharing an upper-cased name keep their read order, and
        // byUpper keeps the first index for each name because emplace never overwrites.
        std::stable_sort(result->entries.begin(), result->entries.end(),
                         [](const Entry &a, const Entry &b) { return a.upper < b.upper; });
        for (std::uint32_t i = 0; i < result->entries.size(); ++i)
            result->byUpper.emplace(result->entries[i].upper, i);
    }

    std::unique_lock lock(m_lock);
    // Counts every listing built, including ones that are not kept.
    ++m_reads;
    if (generation != m_generation)
        return result; // changed meanwhile: answer this question, keep nothing
    // If another thread cached this folder first, emplace keeps that listing and returns it.
    return m_cache.emplace(hostFolder, std::move(result)).first->second;
}

// Bumping the generation keeps listings being read right now out of the cache. The subtree prefix
// ends in a slash, so forgetting "/a/b" leaves "/a/bc" in place, while "/" drops everything.
void DriveFileSystem::forget(const std::string &hostFolder, bool subtree)
{
    std::unique_lock lock(m_lock);
    ++m_generation;
    m_cache.erase(hostFolder);
    if (!subtree)
        return;
    const std::string prefix = hostFolder == "/" ? hostFolder : hostFolder + "/";
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->first.compare(0, prefix.size(), prefix) == 0)
            it = m_cache.erase(it);
        else
            ++it;
    }
}

void DriveFileSystem::invalidate()
{
    std::unique_lock lock(m_lock);
    ++m_generation;
    m_cache.clear();
}

std::uint64_t DriveFileSystem::folderReads() const
{
    std::shared_lock lock(m_lock);
    return m_reads;
}

namespace {

// Overlay entries are joined to the overlay folder they came from, not to the folder being listed.
template <typename E>
std::string entryPath(const std::string &folder, const E &entry)
{
    return join(entry.overlay.empty() ? folder : entry.overlay, entry.host);
}

} // namespace

// The overlay key is the host path given by hostPath, so an overlay can be attached to a folder
// that does not exist yet. Added folders are normalised, and the target itself and duplicates are
// skipped.
bool DriveFileSystem::addOverlay(std::u16string_view windowsFolder,
                                 const std::vector<std::string> &hostFolders)
{
    Path path;
    if (!parse(windowsFolder, path) || m_drives[static_cast<size_t>(path.drive)].empty())
        return false;
    const std::string target = hostPath(windowsFolder);
    if (target.empty())
        return false;
    std::unique_lock lock(m_lock);
    auto &folders = m_overlays[target];
    for (const std::string &folder : hostFolders) {
        const std::string normalized = normalizeHost(folder);
        if (!normalized.empty() && normalized != target
            && std::find(folders.begin(), folders.end(), normalized) == folders.end())
            folders.push_back(normalized);
    }
    ++m_generation;
    m_cache.erase(target);
    return true;
}

// A lexical test of whether host is an overlay folder or lies beneath one; "/" as an overlay
// covers every path.
bool DriveFileSystem::inOverlay(const std::string &host) const
{
    std::shared_lock lock(m_lock);
    for (const auto &overlay : m_overlays) {
        for (const std::string &folder : overlay.second) {
            if (host == folder)
                return true;
            const std::string prefix = folder == "/" ? folder : folder + "/";
            if (host.compare(0, prefix.size(), prefix) == 0)
                return true;
        }
    }
    return false;
}

bool DriveFileSystem::resolve(const Path &path, Resolved &result)
{
    const std::string &root = m_drives[static_cast<size_t>(path.drive)];
    if (root.empty())
        return false;
    result.matchedHost = root;
    return resolveFrom(root, true, path, 0, result);
}

// Walks the components through cached listings and records in matched the deepest index whose
// folder could be listed. A component found in no listing may still be an alias: each entry whose
// long name fits is tried, recursing with the remaining components. "C:\PROGRA~1\App" first tries
// "Program Files", then "Program Files (x86)" when App is not inside the first.
bool DriveFileSystem::resolveFrom(const std::string &start, bool isDirectory, const Path &path,
                                  std::size_t index, Resolved &result)
{
    std::string host = start;
    bool directory = isDirectory;
    for (; index < path.parts.size(); ++index) {
        // A further component under a file fails.
        if (!directory)
            return false;
        const auto folder = listing(host);
        if (!folder->isDirectory)
            return false;
        if (index >= result.matched) {
            result.matched = index;
            result.matchedHost = host;
        }
        const std::u16string &part = path.parts[index];
        const Entry *found = folder->find(part);
        if (!found) {
            const std::u16string upper = upcase(part);
            std::u16string_view aliasBase, aliasExt;
            if (!splitAlias(upper, aliasBase, aliasExt))
                return false;
            for (const Entry &candidate : folder->entries) {
                if (result.budget <= 0)
                    return false;
                if (!aliasMatches(candidate.upper, aliasBase, aliasExt))
                    continue;
                // The budget is charged before descending, so nested alias components spend from
                // the same count.
                --result.budget;
                if (resolveFrom(entryPath(host, candidate), candidate.isDirectory, path, index + 1,
                                result))
                    return true;
            }
            return false;
        }
        host = entryPath(host, *found);
        directory = found->isDirectory;
    }
    // Every component was found in its folder's listing; a drive root
    // exists when it can be listed.
    if (path.parts.empty() && !listing(host)->isDirectory)
        return false;
    result.host = host;
    result.isDirectory = directory;
    result.matched = path.parts.size();
    result.matchedHost = host;
    return true;
}

bool DriveFileSystem::resolveExisting(std::u16string_view text, std::string &host, bool &isDirectory)
{
    Path path;
    if (!parse(text, path))
        return false;
    Resolved resolved;
    if (!resolve(path, resolved))
        return false;
    // "C:\file.txt\" fails when file.txt is not a folder.
    if (path.trailingSeparator && !resolved.isDirectory)
        return false;
    host = resolved.host;
    isDirectory = resolved.isDirectory;
    return true;
}

// leafHost is the host name of the existing entry, found without regard to case, or else the
// requested name in UTF-8. The call fails when the parent is missing or is not a folder.
bool DriveFileSystem::resolveParent(const Path &path, std::string &parentHost, std::string &leafHost,
                                    bool &leafExists, bool &leafIsDirectory)
{
    if (path.parts.empty())
        return false;
    Path parent = path;
    parent.parts.pop_back();
    Resolved resolved;
    if (!resolve(parent, resolved) || !resolved.isDirectory)
        return false;
    parentHost = resolved.host;
    const auto folder = listing(parentHost);
    if (!folder->isDirectory)
        return false;
    const std::u16string &leaf = path.parts.back();
    if (const Entry *found = folder->find(leaf)) {
        const Entry &entry = *found;
        leafExists = true;
        leafIsDirectory = entry.isDirectory;
        leafHost = entry.host;
    } else {
        leafExists = false;
        leafIsDirectory = false;
        leafHost = toUtf8(leaf);
    }
    return true;
}

// Bit i is set for drive letter i when its root can be listed; a usable C alone gives 0x4.
std::uint32_t DriveFileSystem::logicalDrives()
{
    std::uint32_t mask = 0;
    for (size_t i = 0; i < m_drives.size(); ++i)
        if (!m_drives[i].empty() && listing(m_drives[i])->isDirectory)
            mask |= 1u << i;
    return mask;
}

bool DriveFileSystem::exists(std::u16string_view path)
{
    std::string host;
    bool directory = false;
    return resolveExisting(path, host, directory);
}

bool DriveFileSystem::isDirectory(std::u16string_view path)
{
    std::string host;
    bool directory = false;
    return resolveExisting(path, host, directory) && directory;
}

// Names come in the listing's order, sorted by upper-cased name.
bool DriveFileSystem::list(std::u16string_view folder, std::vector<DirEntry> &entries)
{
    entries.clear();
    std::string host;
    bool directory = false;
    if (!resolveExisting(folder, host, directory) || !directory)
        return false;
    const auto content = listing(host);
    if (!content->isDirectory)
        return false;
    entries.reserve(content->entries.size());
    for (const Entry &e : content->entries)
        entries.push_back(DirEntry{e.name, e.isDirectory});
    return true;
}

// With "*" or "?", the prefix becomes a pattern with "*" appended, and the first sorted entry
// matching it wins. Otherwise lower_bound finds the first name not below the prefix: for "pro"
// among APPS, PROGRAM FILES and PROGRAMDATA it finds PROGRAM FILES, which starts with PRO. An
// empty prefix gives the first entry.
bool DriveFileSystem::findPrefix(std::u16string_view folder, std::u16string_view prefix,
                                 std::u16string *name)
{
    for (char16_t c : prefix)
        if (c == u'\\' || c == u'/' || c == 0)
            return false;
    std::string host;
    bool directory = false;
    if (!resolveExisting(folder, host, directory) || !directory)
        return false;
    const auto content = listing(host);
    const std::u16string upper = upcase(prefix);
    const Entry *found = nullptr;
    if (upper.find_first_of(u"*?") != std::u16string::npos) {
        const std::u16string pattern = upper + u'*';
        for (const Entry &e : content->entries) {
            if (globMatch(pattern, e.upper)) {
                found = &e;
                break;
            }
        }
    } else {
        auto it = std::lower_bound(content->entries.begin(), content->entries.end(), upper,
                                   [](const Entry &e, const std::u16string &key) { return e.upper < key; });
        if (it != content->entries.end() && it->upper.compare(0, upper.size(), upper) == 0)
            found = &*it;
    }
    if (!found)
        return false;
    if (name)
        *name = found->name;
    return true;
}

bool DriveFileSystem::rename(std::u16string_view from, std::u16string_view to, bool replace)
{
    Path source;
    if (!parse(from, source) || source.parts.empty())
        return false; // a drive root cannot move
    std::string fromHost;
    bool fromIsDirectory = false;
    if (!resolveExisting(from, fromHost, fromIsDirectory))
        return false;
    // Neither the source nor the target's parent may lie in an overlay; such calls fail with
    // EACCES.
    if (inOverlay(fromHost)) {
        errno = EACCES;
        return false;
    }
    Path target;
    if (!parse(to, target) || target.parts.empty())
        return false;
    if (m_drives[static_cast<size_t>(target.drive)].empty())
        return false;
    std::string parentHost, leafHost;
    bool leafExists = false, leafIsDirectory = false;
    if (!resolveParent(target, parentHost, leafHost, leafExists, leafIsDirectory))
        return false;
    if (inOverlay(parentHost)) {
        errno = EACCES;
        return false;
    }
    std::string toHost = join(parentHost, leafHost);

    int result;
    // The target resolves to the source itself, so the requested spelling is used: "readme.txt" to
    // "README.TXT" renames the host entry.
    if (leafExists && toHost == fromHost) {
        // Same entry: only the case of its name changes.
        toHost = join(parentHost, toUtf8(target.parts.back()));
        if (toHost == fromHost)
            return true;
        result = ::rename(fromHost.c_str(), toHost.c_str());
    } else if (leafExists) {
        // An existing other entry is replaced only when replace is set and neither side is a
        // folder.
        if (!replace || leafIsDirectory || fromIsDirectory)
            return false;
        result = ::rename(fromHost.c_str(), toHost.c_str());
    } else {
        // Refuse to replace what appeared since the folder was read.
        result = ::renameat2(AT_FDCWD, fromHost.c_str(), AT_FDCWD, toHost.c_str(),
                             replace ? 0 : RENAME_NOREPLACE);
        // When renameat2 refuses the flag with EINVAL, the target is checked with lstat and then
        // renamed plainly.
        if (result != 0 && errno == EINVAL && !replace) {
            struct stat st;
            if (::lstat(toHost.c_str(), &st) == 0)
                return false;
            result = ::rename(fromHost.c_str(), toHost.c_str());
        }
    }
    // errno is saved and restored around the cache updates, so callers see the rename's own error.
    const int error = errno;
    // Both parents are forgotten, plus the moved folder's cached subtree, since all host paths
    // under it changed.
    forget(parentOf(fromHost), false);
    forget(parentHost, false);
    if (fromIsDirectory)
        forget(fromHost, true);
    errno = error;
    return result == 0;
}

// Each component is resolved from the drive root before anything is made, so existing folders are
// reused whatever their case, and aliases or overlay entries are followed. Only a missing
// component is created, under the last resolved host folder and with exactly the requested name.
bool DriveFileSystem::makePath(std::u16string_view folder)
{
    Path path;
    if (!parse(folder, path))
        return false;
    std::string host = m_drives[static_cast<size_t>(path.drive)];
    if (host.empty() || !listing(host)->isDirectory)
        return false;
    for (size_t i = 0; i < path.parts.size(); ++i) {
        Path prefix;
        prefix.drive = path.drive;
        prefix.parts.assign(path.parts.begin(), path.parts.begin() + static_cast<long>(i) + 1);
        Resolved resolved;
        if (resolve(prefix, resolved)) {
            if (!resolved.isDirectory)
                return false;
            host = resolved.host;
            continue;
        }
        if (inOverlay(host)) {
            errno = EACCES;
            return false;
        }
        const std::string created = join(host, toUtf8(path.parts[i]));
        // EEXIST with a folder in place counts as made. Forgetting the parent right after mkdir
        // lets the next component's resolution see the new folder.
        const bool made = ::mkdir(created.c_str(), 0777) == 0 || (errno == EEXIST && isDirectoryOnHost(created));
        forget(host, false);
        if (!made)
            return false;
        host = created;
    }
    return true;
}

// A drive root cannot be removed. Folders go through rmdir, so only empty ones are removed.
bool DriveFileSystem::remove(std::u16string_view path)
{
    Path parsed;
    if (!parse(path, parsed) || parsed.parts.empty())
        return false;
    std::string host;
    bool directory = false;
    if (!resolveExisting(path, host, directory))
        return false;
    if (inOverlay(host)) {
        errno = EACCES;
        return false;
    }
    const int result = directory ? ::rmdir(host.c_str()) : ::unlink(host.c_str());
    const int error = errno;
    forget(parentOf(host), false);
    if (directory)
        forget(host, true);
    errno = error;
    return result == 0;
}

// An existing path gives its host path. Otherwise the remaining components are appended to the
// deepest folder reached: with C at /p/drive_c and only "users" inside it, "C:\Users\New\a.txt"
// gives "/p/drive_c/users/New/a.txt".
std::string DriveFileSystem::hostPath(std::u16string_view path)
{
    Path parsed;
    if (!parse(path, parsed))
        return {};
    const std::string &root = m_drives[static_cast<size_t>(parsed.drive)];
    if (root.empty())
        return {};
    Resolved resolved;
    if (resolve(parsed, resolved))
        return resolved.host;
    std::string host = resolved.matchedHost.empty() ? root : resolved.matchedHost;
    for (size_t i = resolved.matched; i < parsed.parts.size(); ++i)
        host = join(host, toUtf8(parsed.parts[i]));
    return host;
}

std::u16string DriveFileSystem::windowsPath(const std::string &hostPath)
{
    if (hostPath.empty())
        return {};
    const std::string lexical = normalizeHost(hostPath);
    if (lexical.empty())
        return {};
    const std::string real = realPathOfAncestor(lexical);

    int bestDrive = -1;
    size_t bestLength = 0;
    std::string bestRest;
    auto consider = [&](const std::string &candidate, int drive, const std::string &root) {
        if (root.empty() || candidate.empty())
            return;
        std::string rest;
        if (candidate == root) {
            rest.clear();
        } else if (root == "/") {
            rest = candidate.substr(1);
        } else if (candidate.size() > root.size() && candidate.compare(0, root.size(), root) == 0
                   && candidate[root.size()] == '/') {
            rest = candidate.substr(root.size() + 1);
        } else {
            return;
        }
        const size_t length = root == "/" ? 0 : root.size();
        if (bestDrive < 0 || length > bestLength) {
            bestDrive = drive;
            bestLength = length;
            bestRest = rest;
        }
    };
    for (int i = 0; i < 26; ++i) {
        consider(lexical, i, m_drives[static_cast<size_t>(i)]);
        consider(real, i, m_drives[static_cast<size_t>(i)]);
        consider(lexical, i, m_realDrives[static_cast<size_t>(i)]);
        consider(real, i, m_realDrives[static_cast<size_t>(i)]);
    }
    if (bestDrive < 0)
        return {};
    std::u16string out;
    out += char16_t(u'A' + bestDrive);
    out += u":\\";
    std::u16string rest = fromUtf8(bestRest);
    std::replace(rest.begin(), rest.end(), u'/', u'\\');
    out += rest;
    return out;
}

} // namespace platform
