// The local file system through kernel32. Paths are Windows paths; the
// host path of a file is its Windows path in UTF-8.
#pragma once

#include "platform/filesystem.h"

namespace platform {

class Win32FileSystem : public FileSystem {
public:
    std::uint32_t logicalDrives() override;
    bool exists(std::u16string_view path) override;
    bool isDirectory(std::u16string_view path) override;
    bool list(std::u16string_view folder, std::vector<DirEntry> &entries) override;
    // FindFirstFileW("folder\prefix*"), keeping only names that really begin
    // with prefix: the wildcard also matches 8.3 short names and, for a
    // prefix ending in a dot, names without that dot.
    bool findPrefix(std::u16string_view folder, std::u16string_view prefix,
                    std::u16string *name = nullptr) override;
    // MoveFileExW. With replace, a folder neither replaces nor is replaced.
    // A change of case only goes through a temporary name where the direct
    // rename keeps the old case (Wine).
    bool rename(std::u16string_view from, std::u16string_view to, bool replace) override;
    bool makePath(std::u16string_view folder) override;
    bool remove(std::u16string_view path) override;
    // The path itself in UTF-8; empty when it is no absolute path that can
    // name a file (reserved characters, wildcards, streams) or its drive is
    // absent.
    std::string hostPath(std::u16string_view path) override;
    std::u16string windowsPath(const std::string &hostPath) override;
};

} // namespace platform
