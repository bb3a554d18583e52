// The Windows machine the program runs on.
#pragma once

#include "platform/target.h"

namespace platform {

class Win32Target : public Target {
public:
    Win32Target();

    std::shared_ptr<Registry> registry() override { return m_registry; }
    std::shared_ptr<FileSystem> fileSystem() override { return m_fileSystem; }
    std::shared_ptr<Environment> environment() override { return m_environment; }
    // The registry writes through: nothing to save.
    bool save(std::string *error) override;
    std::string description() const override;

private:
    std::shared_ptr<Registry> m_registry;
    std::shared_ptr<FileSystem> m_fileSystem;
    std::shared_ptr<Environment> m_environment;
};

} // namespace platform
