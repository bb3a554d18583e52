// A target held in memory: an in-memory registry, and optionally a file
// system and environment supplied by the caller (by default none: no
// drives, no files, no variables, no special folders).
#pragma once

#include "platform/memory_registry.h"
#include "platform/target.h"

#include <memory>
#include <string>

namespace platform {

// No drives; nothing exists; every change fails.
class NullFileSystem : public FileSystem {
public:
    std::uint32_t logicalDrives() override { return 0; }
    bool exists(std::u16string_view) override { return false; }
    bool isDirectory(std::u16string_view) override { return false; }
    bool list(std::u16string_view, std::vector<DirEntry> &) override { return false; }
    bool findPrefix(std::u16string_view, std::u16string_view, std::u16string *) override { return false; }
    bool rename(std::u16string_view, std::u16string_view, bool) override { return false; }
    bool makePath(std::u16string_view) override { return false; }
    bool remove(std::u16string_view) override { return false; }
    std::string hostPath(std::u16string_view) override { return {}; }
    std::u16string windowsPath(const std::string &) override { return {}; }
};

// No variables (expansion leaves text unchanged), no special folders; the
// user names are those of the process's user.
class NullEnvironment : public Environment {
public:
    bool expand(std::u16string_view text, std::u16string &result) override;
    bool variable(std::u16string_view name, std::u16string &value) override;
    bool specialFolder(int csidl, std::u16string &path) override;
    bool userDisplayName(std::u16string &name) override;
    bool userLogonName(std::u16string &name) override;
};

class MemoryTarget : public Target {
public:
    // Null arguments get a fresh empty registry, a NullFileSystem and a
    // NullEnvironment.
    explicit MemoryTarget(std::shared_ptr<MemoryRegistry> registry = nullptr,
                          std::shared_ptr<FileSystem> fileSystem = nullptr,
                          std::shared_ptr<Environment> environment = nullptr);

    std::shared_ptr<Registry> registry() override { return m_registry; }
    std::shared_ptr<FileSystem> fileSystem() override { return m_fileSystem; }
    std::shared_ptr<Environment> environment() override { return m_environment; }
    bool save(std::string *error) override;
    std::string description() const override { return "in-memory registry"; }

    const std::shared_ptr<MemoryRegistry> &memoryRegistry() const { return m_registry; }

private:
    std::shared_ptr<MemoryRegistry> m_registry;
    std::shared_ptr<FileSystem> m_fileSystem;
    std::shared_ptr<Environment> m_environment;
};

} // namespace platform
