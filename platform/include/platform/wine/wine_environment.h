// The environment a program inside a Wine prefix sees, built from the
// prefix's registry alone (never from the host process environment).
//
// Variables, in the order they are laid down (later ones win):
//  1. the values Windows sets at logon: SystemRoot, SystemDrive, windir,
//     ProgramFiles and its relatives, ProgramData, ALLUSERSPROFILE, PUBLIC,
//     COMPUTERNAME, and the user's USERPROFILE, USERNAME, HOMEDRIVE,
//     HOMEPATH, APPDATA, LOCALAPPDATA, USERDOMAIN, LOGONSERVER;
//  2. HKLM\System\CurrentControlSet\Control\Session Manager\Environment;
//  3. HKCU\Environment (its PATH is appended to the system PATH);
//  4. HKCU\Volatile Environment (the user's logon values as Wine last
//     wrote them);
//  5. the machine values of step 1 again, which Wine does not let the
//     registry keys override.
// Within each key, REG_SZ values are set first, then REG_EXPAND_SZ values
// expanded over what is set so far. The variables are read once, on first
// use; reload() reads them again.
#pragma once

#include "platform/environment.h"
#include "platform/filesystem.h"
#include "platform/registry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Longest input and result of an expansion, in UTF-16 units: the system's
// counted strings hold 32767 units including the terminator.
inline constexpr std::size_t MaxExpandLength = 32766;

// Looks a variable up by name (any case); nullptr when it is not defined.
using VariableLookup = std::function<const std::u16string *(std::u16string_view name)>;

// ExpandEnvironmentStringsW's rules: "%NAME%" with a defined NAME becomes its
// value, which is not expanded again; an undefined "%NAME%" (also "%%")
// stays as it is and scanning goes on after its closing "%"; a "%" without
// a closing one stays. False when the text or the result is longer than
// MaxExpandLength.
bool expandVariables(std::u16string_view text, const VariableLookup &lookup,
                     std::u16string &result);

class WineEnvironment : public Environment {
public:
    // registry: the prefix's registry; it must outlive this object.
    // fileSystem: the prefix's drives; special folders that do not exist
    // there are not reported (as SHGetFolderPathW without
    // CSIDL_FLAG_CREATE). May be null: no check.
    WineEnvironment(Registry &registry, std::shared_ptr<FileSystem> fileSystem);
    // The same, keeping the registry alive as long as this object.
    WineEnvironment(std::shared_ptr<Registry> registry, std::shared_ptr<FileSystem> fileSystem);
    ~WineEnvironment() override;

    bool expand(std::u16string_view text, std::u16string &result) override;
    bool variable(std::u16string_view name, std::u16string &value) override;
    bool specialFolder(int csidl, std::u16string &path) override;
    // Wine answers GetUserNameExW(NameDisplay) with ERROR_NONE_MAPPED: there
    // is no display name, callers fall back to the logon name.
    bool userDisplayName(std::u16string &name) override;
    // USERNAME of the prefix (the host user Wine last ran as), else the
    // host user.
    bool userLogonName(std::u16string &name) override;

    // Folder path without the existence check; false for identifiers this
    // environment does not know.
    bool specialFolderPath(int csidl, std::u16string &path);
    // Every variable with its value, in the order first defined.
    std::vector<std::pair<std::u16string, std::u16string>> variables();
    // Whether the prefix is a 64-bit one (has the x86 Program Files).
    bool is64Bit();
    // Reads the registry again.
    void reload();

private:
    struct State;
    std::shared_ptr<const State> state();
    std::shared_ptr<const State> build();
    bool folderValue(RegHandle root, const char16_t *valueName, const State &state,
                     std::u16string &path);

    std::shared_ptr<Registry> m_owner;
    Registry &m_registry;
    std::shared_ptr<FileSystem> m_fileSystem;
    std::mutex m_mutex;
    std::shared_ptr<const State> m_state;
};

// Name of the user running this process on the host (getpwuid).
std::u16string hostUserName();

} // namespace platform
