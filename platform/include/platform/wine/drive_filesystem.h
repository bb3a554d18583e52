// The Windows view of host folders: drive letters mapped to host folders,
// Windows paths resolved to host paths the way Wine resolves them.
//
// Path rules (as Win32 and Wine normalise a path before looking it up):
// "/" and "\" both separate; runs of separators collapse; "." and ".."
// are resolved lexically and never climb above the drive root; a single
// trailing dot is dropped from inner components, trailing dots and spaces
// from the last one; "\\?\" and "\??\" paths are taken literally; a path
// ending in a separator names a folder. Names holding characters Windows
// forbids ("*?"<>|:" and control characters) never exist. A drive-relative
// path ("C:foo") and a relative path resolve against the current
// directory, if one is set.
//
// Name matching: the exact name first, then the first entry of the folder
// whose upper-cased name is equal (platform::upcase). A component in 8.3
// alias form ("PROGRA~1", Wine's "PROG~FBU") that matches nothing else
// matches each long name that starts with the alias's base and extension;
// the resolution tries them in turn.
//
// Host entries whose names are not valid UTF-8 or that no Windows path can
// name (forbidden characters, trailing dot or space) are not visible.
//
// Caching: each host folder is read once; its listing (entries by exact and
// by upper-cased name) answers every later question about it, including
// the negative ones. Changes made through this class drop the listings
// they touch; changes made by others need invalidate(). Any number of
// threads may ask while one changes files.
//
// Overlays: a Windows folder can also show the entries of host folders
// elsewhere (Wine shows the fonts of its data folder in the Fonts folder).
// Its listing holds its own entries and then those overlay entries whose
// names it has not (compared case-insensitively; the folder's own entry
// wins). Files under an overlay folder are never changed through this
// class, whichever path names them.
#pragma once

#include "platform/filesystem.h"

#include <array>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class DriveFileSystem : public FileSystem {
public:
    // Host folder of each drive, index 0 = A:. Empty = no drive.
    using DriveMap = std::array<std::string, 26>;

    explicit DriveFileSystem(const DriveMap &drives);
    ~DriveFileSystem() override;

    // Drives of a Wine prefix from the symbolic links in its "dosdevices"
    // folder ("c:" -> "../drive_c", "z:" -> "/"); raw devices ("d::") and
    // ports ("com1") are skipped, so are links whose target is no folder.
    // Without a dosdevices folder: the drives Wine would create (C: =
    // drive_c, Z: = /).
    static DriveMap prefixDrives(const std::string &prefixDir);

    const DriveMap &drives() const { return m_drives; }

    // Folder that relative and drive-relative paths start from (a Windows
    // path); empty (the default) makes such paths resolve to nothing.
    void setCurrentDirectory(std::u16string_view windowsPath);

    // Shows the entries of hostFolders inside windowsFolder (read-only).
    // Host folders that are missing add nothing. False when the path is
    // invalid or on no drive.
    bool addOverlay(std::u16string_view windowsFolder, const std::vector<std::string> &hostFolders);

    std::uint32_t logicalDrives() override;
    bool exists(std::u16string_view path) override;
    bool isDirectory(std::u16string_view path) override;
    // Entries sorted by upper-cased name.
    bool list(std::u16string_view folder, std::vector<DirEntry> &entries) override;
    // The first entry in sorted order whose name begins with prefix;
    // "*" and "?" in prefix are wildcards.
    bool findPrefix(std::u16string_view folder, std::u16string_view prefix,
                    std::u16string *name = nullptr) override;
    // An existing target of another case keeps its host name (as Wine
    // does); a folder is never replaced; no move across host file systems.
    bool rename(std::u16string_view from, std::u16string_view to, bool replace) override;
    bool makePath(std::u16string_view folder) override;
    bool remove(std::u16string_view path) override;
    // Existing components in their host spelling, the rest as given.
    std::string hostPath(std::u16string_view path) override;
    // Through the drive whose folder is the longest match (symbolic links
    // of the host path resolved first); upper-case drive letter.
    std::u16string windowsPath(const std::string &hostPath) override;
    void invalidate() override;

    // Number of host folders read since construction (for tests of the
    // cache).
    std::uint64_t folderReads() const;

private:
    struct Entry {
        std::string host;    // host name (UTF-8 bytes)
        std::string overlay; // host folder of an overlay entry, else empty
        std::u16string name; // Windows name
        std::u16string upper;
        bool isDirectory = false;
    };
    struct Listing {
        bool isDirectory = false;   // the host folder exists and was read
        std::vector<Entry> entries; // sorted by upper, ties in host order
        // First entry of each upper-cased name; entries of equal upper
        // names follow it.
        std::unordered_map<std::u16string, std::uint32_t> byUpper;
        // The entry a name denotes: its exact spelling, else the first of
        // the same upper-cased name.
        const Entry *find(const std::u16string &name) const;
    };
    struct Path;
    struct Resolved;

    bool parse(std::u16string_view text, Path &path) const;
    std::shared_ptr<const Listing> listing(const std::string &hostFolder);
    bool resolve(const Path &path, Resolved &result);
    bool resolveFrom(const std::string &host, bool isDirectory, const Path &path,
                     std::size_t index, Resolved &result);
    void forget(const std::string &hostFolder, bool subtree);
    bool resolveExisting(std::u16string_view text, std::string &host, bool &isDirectory);
    bool resolveParent(const Path &path, std::string &parentHost, std::string &leafHost,
                       bool &leafExists, bool &leafIsDirectory);
    bool inOverlay(const std::string &host) const;

    DriveMap m_drives;
    std::array<std::string, 26> m_realDrives; // symbolic links resolved
    mutable std::shared_mutex m_lock;
    std::unordered_map<std::string, std::shared_ptr<const Listing>> m_cache;
    std::uint64_t m_generation = 0;
    std::uint64_t m_reads = 0;
    std::u16string m_currentDirectory;
    // Host folder of the Windows folder -> host folders shown in it.
    std::unordered_map<std::string, std::vector<std::string>> m_overlays;
};

} // namespace platform
