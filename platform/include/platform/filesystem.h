// The Windows view of a file system: drive-letter paths with backslashes,
// names matched case-insensitively.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DirEntry {
    std::u16string name;
    bool isDirectory = false;
};

class FileSystem {
public:
    virtual ~FileSystem();

    // Bit 0 = A:, bit 25 = Z: (GetLogicalDrives).
    virtual std::uint32_t logicalDrives() = 0;
    // File or folder of that Windows path exists. A trailing backslash
    // matches folders only.
    virtual bool exists(std::u16string_view path) = 0;
    virtual bool isDirectory(std::u16string_view path) = 0;
    // Entries of a folder, without "." and "..". False when it is no folder.
    virtual bool list(std::u16string_view folder, std::vector<DirEntry> &entries) = 0;
    // First entry of folder whose name begins with prefix (case-insensitive),
    // as FindFirstFileW("folder\prefix*") finds it.
    virtual bool findPrefix(std::u16string_view folder, std::u16string_view prefix,
                            std::u16string *name = nullptr) = 0;
    // MoveFileExW with MOVEFILE_REPLACE_EXISTING when replace is true.
    virtual bool rename(std::u16string_view from, std::u16string_view to, bool replace) = 0;
    // Creates the folder with all missing parents; true when it exists after.
    virtual bool makePath(std::u16string_view folder) = 0;
    // Deletes a file or an empty folder.
    virtual bool remove(std::u16string_view path) = 0;
    // The host path (UTF-8) that a Windows path stands for, resolving the
    // case of existing components; empty when the drive is unknown.
    virtual std::string hostPath(std::u16string_view path) = 0;
    // The Windows path of a host path; empty when no drive reaches it.
    virtual std::u16string windowsPath(const std::string &hostPath) = 0;
    // Forgets cached listings (after changes made by others).
    virtual void invalidate() {}
};

} // namespace platform
