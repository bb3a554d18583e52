/*
 * Implements the file system interface on Win32: existence and type checks, listing, prefix
 * search, renaming, folder creation, removal and conversion between Windows paths and UTF-8 host
 * paths. Paths arrive as UTF-16 views, are widened per call, and may use either separator. Most
 * failures surface as false with the Windows last-error value as the failing call left it; rename
 * sets ERROR_ACCESS_DENIED itself when it refuses a replace.
 */
#include "platform/win32/filesystem.h"

#include "platform/strings.h"

#include "winapi.h"

namespace platform {

using win32::wide;

namespace {

bool isSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

DWORD attributes(std::u16string_view path)
{
    // Empty paths are refused here, and exists reads path.back() only after this check has passed.
    if (path.empty())
        return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(wide(path).c_str());
}

// folder + "\" + name, without doubling a separator the folder ends in.
std::wstring join(std::u16string_view folder, std::u16string_view name)
{
    std::wstring result = wide(folder);
    // An empty folder yields the bare name with no separator.
    if (!result.empty() && !isSeparator(folder.back()))
        result += L'\\';
    result.append(name.begin(), name.end());
    return result;
}

// The last component of a path (after the last separator).
std::u16string_view lastComponent(std::u16string_view path)
{
    const std::size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

// An absolute path that can name a file: "X:\..." on a present drive or
// "\\server\share\...", without wildcards, reserved characters or streams.
bool isValidPath(std::u16string_view path)
{
    if (path.size() < 3)
        return false;
    std::size_t start = 0;
    if (path[1] == u':') {
        // Clearing bit 0x20 upper-cases an ASCII letter ('c' 0x63 becomes 'C' 0x43); the drive
        // must be present in GetLogicalDrives, bit 2 for C.
        const char16_t letter = char16_t(path[0] & ~0x20);
        if (letter < u'A' || letter > u'Z' || !isSeparator(path[2])
            || !(GetLogicalDrives() & (1u << (letter - u'A'))))
            return false;
        // Starting after the drive colon lets any later colon, as in a stream name, fail the scan.
        start = 2;
    } else if (!(isSeparator(path[0]) && isSeparator(path[1]))) {
        return false;
    }
    // Control characters and wildcards are rejected anywhere; a UNC path is scanned from its first
    // character.
    for (std::size_t i = start; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*'
            || c == u':')
            return false;
    }
    return true;
}

bool isDotEntry(const wchar_t *name)
{
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

} // namespace

std::uint32_t Win32FileSystem::logicalDrives()
{
    return GetLogicalDrives();
}

bool Win32FileSystem::exists(std::u16string_view path)
{
    const DWORD a = attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES)
        return false;
    // A trailing separator demands a folder: "C:\notes.txt\" is reported missing even though the
    // file exists.
    if (isSeparator(path.back()) && !(a & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return true;
}

bool Win32FileSystem::isDirectory(std::u16string_view path)
{
    const DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32FileSystem::list(std::u16string_view folder, std::vector<DirEntry> &entries)
{
    // Cleared first so that every false return leaves no stale entries.
    entries.clear();
    if (!isDirectory(folder))
        return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(join(folder, u"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND; // an empty root folder
    do {
        // The . and .. entries are skipped, so an empty folder lists nothing.
        if (isDotEntry(found.cFileName))
            continue;
        DirEntry entry;
        entry.name = win32::narrow16(found.cFileName);
        entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

bool Win32FileSystem::findPrefix(std::u16string_view folder, std::u16string_view prefix,
                                 std::u16string *name)
{
    // The wildcard can also match a short name, so each hit is checked again against its long name
    // below.
    std::u16string pattern(prefix);
    pattern += u'*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(join(folder, pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring wantedPrefix = wide(prefix);
    bool match = false;
    do {
        if (isDotEntry(found.cFileName))
            continue;
        const int length = int(wcslen(found.cFileName));
        if (length < int(wantedPrefix.size()))
            continue;
        // The long name's first prefix-length units must equal the prefix ignoring case; an empty
        // prefix accepts the first non-dot entry, and the search stops at the first match.
        if (wantedPrefix.empty()
            || CompareStringOrdinal(found.cFileName, int(wantedPrefix.size()), wantedPrefix.data(),
                                    int(wantedPrefix.size()), TRUE)
                   == CSTR_EQUAL) {
            match = true;
            if (name)
                *name = win32::narrow16(found.cFileName, std::size_t(length));
        }
    } while (!match && FindNextFileW(search, &found));
    FindClose(search);
    return match;
}

bool Win32FileSystem::rename(std::u16string_view from, std::u16string_view to, bool replace)
{
    const std::wstring source = wide(from);
    const std::wstring target = wide(to);
    // Case-insensitive ordinal equality marks a rename that changes only letter case, such as Foo
    // to FOO.
    const bool sameEntry = CompareStringOrdinal(source.c_str(), int(source.size()), target.c_str(),
                                                int(target.size()), TRUE)
        == CSTR_EQUAL;
    // Replacing never involves a folder: it cannot replace one, nor be
    // replaced by one (Wine lets a folder replace a file).
    if (replace && !sameEntry && exists(to) && (isDirectory(from) || isDirectory(to))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (!MoveFileExW(source.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return false;
    // Done unless the names differ only in case; renaming to the identical name succeeds with
    // nothing more to do.
    if (!sameEntry || source == target)
        return true;
    // A change of case only. Wine reports success and keeps the old name;
    // going through a temporary name gives the new one.
    WIN32_FIND_DATAW found;
    // FindFirstFileW on the exact path reports the name as stored, which shows whether the new
    // case took effect.
    HANDLE search = FindFirstFileW(target.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    const std::u16string_view wanted = lastComponent(to);
    if (win32::narrow16(found.cFileName) == wanted)
        return true;
    // The temporary name is the old path plus a suffix with the process id, for example
    // C:\a\Foo.pp-rename-1234.
    const std::u16string temporary = std::u16string(from) + u".pp-rename-"
        + fromUtf8(std::to_string(GetCurrentProcessId()));
    if (!MoveFileExW(source.c_str(), wide(temporary).c_str(), 0))
        return false;
    if (MoveFileExW(wide(temporary).c_str(), target.c_str(), 0))
        return true;
    // Puts the entry back under its old name when the second move fails; the outcome of that move
    // is not checked.
    MoveFileExW(wide(temporary).c_str(), source.c_str(), 0);
    return false;
}

bool Win32FileSystem::makePath(std::u16string_view folder)
{
    if (folder.empty())
        return false;
    if (isDirectory(folder))
        return true;
    // Skip the root: "C:\", "\\server\share\" or a leading separator.
    std::size_t start = 0;
    // For "\\server\share\x" the scan stops at the separator after the share, so start points
    // there.
    if (folder.size() >= 2 && isSeparator(folder[0]) && isSeparator(folder[1])) {
        int separators = 0;
        for (start = 2; start < folder.size(); ++start) {
            if (isSeparator(folder[start]) && ++separators == 2)
                break;
        }
    } else if (folder.size() >= 2 && folder[1] == u':') {
        start = 2;
    }
    for (std::size_t i = start; i < folder.size(); ++i) {
        // Acts only at a separator that follows a name: "C:\a\b" checks "C:" and then "C:\a", and
        // doubled separators are passed over.
        if (!isSeparator(folder[i]) || i == 0 || isSeparator(folder[i - 1]))
            continue;
        const std::u16string_view parent = folder.substr(0, i);
        if (!isDirectory(parent))
            CreateDirectoryW(wide(parent).c_str(), nullptr);
    }
    CreateDirectoryW(wide(folder).c_str(), nullptr);
    return isDirectory(folder);
}

bool Win32FileSystem::remove(std::u16string_view path)
{
    const DWORD a = attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES)
        return false;
    // Folders go through RemoveDirectoryW, which fails unless they are empty, and files through
    // DeleteFileW.
    if (a & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(wide(path).c_str()) != 0;
    return DeleteFileW(wide(path).c_str()) != 0;
}

std::string Win32FileSystem::hostPath(std::u16string_view path)
{
    // An empty string signals a path with no host form.
    if (!isValidPath(path))
        return {};
    return toUtf8(path);
}

std::u16string Win32FileSystem::windowsPath(const std::string &hostPath)
{
    // No validation happens in this direction; the text is decoded, with malformed bytes becoming
    // U+FFFD.
    return fromUtf8(hostPath);
}

} // namespace platform
