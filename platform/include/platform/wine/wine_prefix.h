// A Wine prefix opened as the target the program works on: the prefix's
// registry files, its drives (dosdevices) and the environment its programs
// see. The program keeps its own machine-wide data inside the prefix, in
// C:\ProgramData\PeakPacePC, as it would on Windows.
#pragma once

#include "platform/target.h"
#include "platform/wine/drive_filesystem.h"
#include "platform/wine/wine_environment.h"
#include "platform/wine/wine_registry.h"

#include <memory>
#include <string>

namespace platform {

class WinePrefix : public Target {
public:
    // Opens the prefix at dir. On failure returns nullptr and sets error to
    // one line that names the folder and says what is wrong (no such
    // folder, not a Wine prefix, unreadable or corrupt registry file).
    static std::shared_ptr<WinePrefix> open(const std::string &dir, std::string &error);

    std::shared_ptr<Registry> registry() override { return m_registry; }
    std::shared_ptr<FileSystem> fileSystem() override { return m_fileSystem; }
    std::shared_ptr<Environment> environment() override { return m_environment; }
    // Writes the changed registry files (refused while Wine runs the prefix).
    bool save(std::string *error) override;
    std::string description() const override;
    // The prefix's drive_c, resolved.
    std::string hostBoundary() const override;

    const std::string &directory() const { return m_directory; }
    const std::shared_ptr<WineRegistry> &wineRegistry() const { return m_registry; }
    const std::shared_ptr<DriveFileSystem> &drives() const { return m_fileSystem; }
    const std::shared_ptr<WineEnvironment> &wineEnvironment() const { return m_environment; }

private:
    WinePrefix() = default;

    std::string m_directory;
    std::shared_ptr<WineRegistry> m_registry;
    std::shared_ptr<DriveFileSystem> m_fileSystem;
    std::shared_ptr<WineEnvironment> m_environment;
};

// The prefix to work on: option when given, else the WINEPREFIX variable of
// the host environment, else ~/.wine.
std::string choosePrefixDir(const std::string &option);

} // namespace platform
