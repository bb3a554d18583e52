/*
 * Opens a Wine prefix folder after checking that it exists, is a directory, belongs to the current
 * user and holds system.reg. It then loads the prefix's registry and wires that registry, a drive
 * file system and a WineEnvironment together into one WinePrefix. When the host has Wine font
 * folders, they are overlaid on the prefix's Fonts folder. choosePrefixDir picks the folder from
 * an option, WINEPREFIX or the home folder, and save writes the registry back.
 */
#include "platform/wine/wine_prefix.h"

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Wine's own font folders on this host (the fonts of its data folder, which
// its programs see in the Fonts folder): the installation paths of the
// distribution packages, a build installed from source and the builds that
// install under /opt.
std::vector<std::string> wineFontFolders()
{
    // Any /opt/wine* matches come in unsorted; only candidates that exist as directories are kept.
    std::vector<std::string> candidates = {"/usr/share/wine/fonts", "/usr/local/share/wine/fonts"};
    glob_t found;
    if (::glob("/opt/wine*/share/wine/fonts", GLOB_NOSORT, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            candidates.emplace_back(found.gl_pathv[i]);
    }
    ::globfree(&found);
    std::vector<std::string> folders;
    for (const std::string &candidate : candidates) {
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(candidate);
    }
    return folders;
}

} // namespace

// Every failure returns null with a readable message in error, which is cleared at the start.
std::shared_ptr<WinePrefix> WinePrefix::open(const std::string &dir, std::string &error)
{
    error.clear();
    if (dir.empty()) {
        error = "No Wine prefix given.";
        return nullptr;
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
        error = "Cannot open the Wine prefix " + dir + ": " + std::strerror(errno) + ".";
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = dir + " is not a folder, so it cannot be a Wine prefix.";
        return nullptr;
    }
    // Wine runs a prefix only for its owner (root included) and refuses any
    // other with this reason.
    if (st.st_uid != ::getuid()) {
        error = "Cannot use the Wine prefix " + dir + ": '" + dir
            + "' is not owned by you; run as the prefix's owner or choose your own prefix.";
        return nullptr;
    }
    // Avoids a double slash when dir ends with '/'.
    const std::string systemReg = dir + (dir.back() == '/' ? "" : "/") + "system.reg";
    if (::stat(systemReg.c_str(), &st) != 0) {
        error = dir + " is not a Wine prefix (it has no system.reg). Create it with"
                      " \"WINEPREFIX=" + dir + " wineboot -i\" or choose another prefix.";
        return nullptr;
    }

    std::string loadError;
    std::unique_ptr<WineRegistry> registry = WineRegistry::load(dir, loadError);
    if (!registry) {
        error = "Cannot read the registry of the Wine prefix " + dir + ": " + loadError;
        return nullptr;
    }

    std::shared_ptr<WinePrefix> prefix(new WinePrefix);
    prefix->m_directory = dir;
    prefix->m_registry = std::shared_ptr<WineRegistry>(std::move(registry));
    prefix->m_fileSystem = std::make_shared<DriveFileSystem>(DriveFileSystem::prefixDrives(dir));
    // The environment shares ownership of the registry, which stays alive as long as the
    // environment does.
    prefix->m_environment = std::make_shared<WineEnvironment>(
        std::static_pointer_cast<Registry>(prefix->m_registry), prefix->m_fileSystem);
    const std::vector<std::string> fontFolders = wineFontFolders();
    std::u16string fonts;
    // The Fonts lookup is made without FlagDontVerify, so the overlay is added only when that
    // folder exists in the prefix.
    if (!fontFolders.empty() && prefix->m_environment->specialFolder(csidl::Fonts, fonts))
        prefix->m_fileSystem->addOverlay(fonts, fontFolders);
    return prefix;
}

// On success, error is set to an empty string.
bool WinePrefix::save(std::string *error)
{
    std::string message;
    const bool saved = m_registry->save(message);
    if (error)
        *error = saved ? std::string() : message;
    return saved;
}

std::string WinePrefix::description() const
{
    return "Wine prefix " + m_directory;
}

// Resolves a relative prefix against the current directory and returns the host path of its
// drive_c, or empty when getcwd or resolveHostPath fails.
std::string WinePrefix::hostBoundary() const
{
    std::string dir = m_directory;
    if (!dir.empty() && dir.front() != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            return {};
        dir = std::string(cwd) + "/" + dir;
    }
    std::string resolved;
    if (!resolveHostPath(dir + "/drive_c", resolved))
        return {};
    return resolved;
}

// The option wins, then a non-empty WINEPREFIX, then HOME or the password database's home plus
// "/.wine". One trailing slash is dropped, so "/home/a/" gives "/home/a/.wine" and "/" gives
// "/.wine"; with no home, the result is empty.
std::string choosePrefixDir(const std::string &option)
{
    if (!option.empty())
        return option;
    if (const char *prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return prefix;
    std::string home;
    if (const char *value = std::getenv("HOME"); value && *value) {
        home = value;
    } else {
        std::vector<char> buffer(16384);
        struct passwd pwd;
        struct passwd *found = nullptr;
        if (::getpwuid_r(::geteuid(), &pwd, buffer.data(), buffer.size(), &found) == 0 && found
            && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty())
        return {};
    if (home.back() == '/')
        home.pop_back();
    return home + "/.wine";
}

} // namespace platform
