/*
 * Builds a snapshot of the Windows environment variables and well-known folders that programs in a
 * Wine prefix would see, taken from the prefix's registry, and answers variable lookups, %NAME%
 * expansion and special-folder queries from it. WineEnvironment builds an immutable State on first
 * use, under a mutex, and hands out shared pointers to it, so reload() can swap in a fresh
 * snapshot while earlier readers keep the old one. build() first fixes the machine folders and
 * computer name, then the user's logon values. It then layers the system Environment key, the
 * user's Environment key and Volatile Environment on top, and finally sets the machine values
 * again. Folder queries try the shell-folder keys before fallbacks under the profile, program data
 * or public folder, and specialFolder can also require that the path is a directory.
 */
#include "platform/wine/wine_environment.h"

#include "platform/strings.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <unordered_map>

namespace platform {

namespace {

const char16_t *const kCurrentVersion = u"Software\\Microsoft\\Windows\\CurrentVersion";
const char16_t *const kProfileList = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const char16_t *const kSystemEnvironment =
    u"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char16_t *const kUserShellFolders =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char16_t *const kShellFolders =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Wine keeps the system folder at C:\windows whatever the registry says.
const char16_t *const kSystemRoot = u"C:\\windows";

// Decodes little-endian UTF-16 bytes and stops at the first NUL; an odd trailing byte is dropped,
// e.g. bytes 41 00 42 00 00 00 give "AB".
std::u16string stringData(const std::vector<std::uint8_t> &data)
{
    std::u16string text;
    text.reserve(data.size() / 2);
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

bool isString(std::uint32_t type) { return type == regtype::Sz || type == regtype::ExpandSz; }

// Fails when the key cannot be opened, the query fails or the value is not one of the two string
// types; value and typeOut are written only on success.
bool readValue(Registry &registry, RegHandle root, std::u16string_view path, std::u16string_view name,
               std::u16string &value, std::uint32_t *typeOut = nullptr)
{
    ScopedKey key(registry);
    if (registry.openKey(root, path, KeyRead, key.out()) != err::Success)
        return false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    if (registry.queryValue(key.get(), name, &type, &data) != err::Success || !isString(type))
        return false;
    value = stringData(data);
    if (typeOut)
        *typeOut = type;
    return true;
}

bool keyExists(Registry &registry, RegHandle root, std::u16string_view path)
{
    ScopedKey key(registry);
    return registry.openKey(root, path, KeyRead, key.out()) == err::Success;
}

// One decoded string value; its registry type is kept so apply can handle plain values before
// expandable ones.
struct StringValue {
    std::u16string name;
    std::u16string value;
    std::uint32_t type;
};

// A key that cannot be opened gives an empty list. The walk stops only at NoMoreItems, so an entry
// that fails with another status is skipped rather than ending it. Unnamed values, non-string
// values and names containing '=' are left out.
std::vector<StringValue> stringValues(Registry &registry, RegHandle root, std::u16string_view path)
{
    std::vector<StringValue> values;
    ScopedKey key(registry);
    if (registry.openKey(root, path, KeyRead, key.out()) != err::Success)
        return values;
    for (std::uint32_t index = 0;; ++index) {
        std::u16string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        const Status status = registry.enumValue(key.get(), index, name, &type, &data);
        if (status == err::NoMoreItems)
            break;
        if (status != err::Success)
            continue;
        if (isString(type) && !name.empty() && name.find(u'=') == std::u16string::npos)
            values.push_back(StringValue{std::move(name), stringData(data), type});
    }
    return values;
}

// Needs a drive letter, a colon and a backslash, e.g. "C:\x"; a bare "C:" fails, so callers that
// accept a drive root append "\" before testing.
bool isAbsoluteWindowsPath(std::u16string_view path)
{
    return path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))
        && path[1] == u':' && path[2] == u'\\';
}

// Strips every trailing backslash, so "C:\" becomes "C:" and a string of backslashes becomes
// empty.
std::u16string withoutTrailingBackslash(std::u16string path)
{
    while (!path.empty() && path.back() == u'\\')
        path.pop_back();
    return path;
}

// Keeps the host name up to its first dot, upper-cased and cut to 15 characters, e.g.
// "myhost.example.org" gives "MYHOST". It falls back to "WINE" when gethostname fails or the
// result is empty; passing size-1 to the zeroed buffer keeps a terminating NUL.
std::u16string hostComputerName()
{
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return u"WINE";
    std::u16string name;
    for (const char *p = buffer; *p && *p != '.' && name.size() < 15; ++p)
        name += upcase(char16_t(static_cast<unsigned char>(*p)));
    return name.empty() ? std::u16string(u"WINE") : name;
}

} // namespace

// Substitutes each %NAME% the lookup knows and copies unknown names, "%%" and a trailing lone %
// through unchanged. The closing % of an unknown name is never reused as an opener: with only Y
// known, "%X%Y%" stays "%X%Y%". Returns false, with a partial result, when the input or the output
// exceeds MaxExpandLength.
bool expandVariables(std::u16string_view text, const VariableLookup &lookup, std::u16string &result)
{
    result.clear();
    if (text.size() > MaxExpandLength)
        return false;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(u'%', i);
        if (open == std::u16string_view::npos) {
            result.append(text.substr(i));
            break;
        }
        result.append(text.substr(i, open - i));
        const size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            result.append(text.substr(open));
            break;
        }
        const std::u16string_view name = text.substr(open + 1, close - open - 1);
        // An empty name or an absent lookup leaves the %...% text literal.
        const std::u16string *value = name.empty() || !lookup ? nullptr : lookup(name);
        if (value) {
            result += *value;
            i = close + 1;
        } else {
            result.append(text.substr(open, close - open + 1));
            i = close + 1;
        }
        if (result.size() > MaxExpandLength)
            return false;
    }
    return result.size() <= MaxExpandLength;
}

// Reads the effective user's name from the password database and converts it from UTF-8. A failed
// lookup or an empty name gives an empty string, and so does an entry too large for the 16384-byte
// buffer, which makes getpwuid_r fail.
std::u16string hostUserName()
{
    std::vector<char> buffer(16384);
    struct passwd pwd;
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &pwd, buffer.data(), buffer.size(), &found) == 0 && found
        && found->pw_name && *found->pw_name)
        return fromUtf8(found->pw_name);
    return {};
}

// Shared only as const once build returns. variables keeps first-set order and spelling for
// listing, and index makes every lookup and overwrite ignore case.
struct WineEnvironment::State {
    struct Variable {
        std::u16string name;
        std::u16string value;
    };
    std::vector<Variable> variables;
    std::unordered_map<std::u16string, size_t> index; // upper-cased name

    bool win64 = false;
    std::u16string systemRoot;
    std::u16string systemDrive;
    std::u16string programFiles, programFilesX86, commonFiles, commonFilesX86;
    std::u16string programData, publicFolder, userProfile, userName;

    const std::u16string *find(std::u16string_view name) const
    {
        const auto it = index.find(upcase(name));
        return it == index.end() ? nullptr : &variables[it->second].value;
    }
    // Overwriting keeps the first spelling and position, so set("Path", x) after "PATH" changes
    // the value of "PATH".
    void set(std::u16string_view name, std::u16string value)
    {
        const auto it = index.find(upcase(name));
        if (it != index.end()) {
            variables[it->second].value = std::move(value);
            return;
        }
        index.emplace(upcase(name), variables.size());
        variables.push_back(Variable{std::u16string(name), std::move(value)});
    }
    // The callback captures this, so it must not outlive the State it came from.
    VariableLookup lookup() const
    {
        return [this](std::u16string_view name) { return find(name); };
    }
    // Returns the text unexpanded when expansion fails on length.
    std::u16string expanded(const std::u16string &text) const
    {
        std::u16string out;
        return expandVariables(text, lookup(), out) ? out : text;
    }
};

WineEnvironment::WineEnvironment(Registry &registry, std::shared_ptr<FileSystem> fileSystem)
    : m_registry(registry), m_fileSystem(std::move(fileSystem))
{
}

WineEnvironment::WineEnvironment(std::shared_ptr<Registry> registry, std::shared_ptr<FileSystem> fileSystem)
    : m_owner(std::move(registry)), m_registry(*m_owner), m_fileSystem(std::move(fileSystem))
{
}

WineEnvironment::~WineEnvironment() = default;

// The first callers wait on the mutex and share a single build. Each caller holds its own
// shared_ptr, so a later reload never frees a snapshot that is still in use.
std::shared_ptr<const WineEnvironment::State> WineEnvironment::state()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state)
        m_state = build();
    return m_state;
}

// Builds outside the lock, so readers are not blocked during the registry reads and only the swap
// is locked; of two concurrent reloads, the one that stores last wins.
void WineEnvironment::reload()
{
    auto fresh = build();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = std::move(fresh);
}

std::shared_ptr<const WineEnvironment::State> WineEnvironment::build()
{
    auto s = std::make_shared<State>();
    Registry &reg = m_registry;

    // Machine values.
    std::u16string probe;
    // The prefix counts as 64-bit when either the x86 program-files value or a Wow6432Node key
    // exists.
    s->win64 = readValue(reg, HKeyLocalMachine, kCurrentVersion, u"ProgramFilesDir (x86)", probe)
        || keyExists(reg, HKeyLocalMachine, u"Software\\Wow6432Node");
    s->systemRoot = kSystemRoot;
    // Takes "C:" from "C:\windows".
    s->systemDrive = s->systemRoot.substr(0, 2);
    s->set(u"SystemRoot", s->systemRoot);
    s->set(u"SystemDrive", s->systemDrive);

    // Reads an HKLM string, expands it against the variables set so far and strips trailing
    // backslashes. Appending "\" lets a bare drive such as "C:" pass the absolute-path test. A
    // missing or relative value falls back, e.g. "%SystemDrive%\Program Files\" becomes
    // "C:\Program Files".
    auto machineValue = [&](const char16_t *path, const char16_t *name, std::u16string fallback) {
        std::u16string value;
        if (readValue(reg, HKeyLocalMachine, path, name, value))
            value = withoutTrailingBackslash(s->expanded(value));
        return isAbsoluteWindowsPath(value + u"\\") ? value : fallback;
    };
    s->programFiles = machineValue(kCurrentVersion, u"ProgramFilesDir", s->systemDrive + u"\\Program Files");
    // The order matters: this fallback is built from the programFiles value already resolved.
    s->commonFiles = machineValue(kCurrentVersion, u"CommonFilesDir", s->programFiles + u"\\Common Files");
    if (s->win64) {
        s->programFilesX86 = machineValue(kCurrentVersion, u"ProgramFilesDir (x86)",
                                          s->systemDrive + u"\\Program Files (x86)");
        s->commonFilesX86 = machineValue(kCurrentVersion, u"CommonFilesDir (x86)",
                                         s->programFilesX86 + u"\\Common Files");
    } else {
        // On a 32-bit prefix the x86 folders are the native ones.
        s->programFilesX86 = s->programFiles;
        s->commonFilesX86 = s->commonFiles;
    }
    s->programData = machineValue(kProfileList, u"ProgramData", s->systemDrive + u"\\ProgramData");
    s->publicFolder = machineValue(kProfileList, u"Public", s->systemDrive + u"\\users\\Public");
    const std::u16string profiles = machineValue(kProfileList, u"ProfilesDirectory", s->systemDrive + u"\\users");
    std::u16string computerName;
    // Prefers ActiveComputerName, then ComputerName, then the host name; an empty registry value
    // counts as missing.
    if (!readValue(reg, HKeyLocalMachine,
                   u"System\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
                   u"ComputerName", computerName)
        || computerName.empty()) {
        if (!readValue(reg, HKeyLocalMachine,
                       u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                       u"ComputerName", computerName)
            || computerName.empty())
            computerName = hostComputerName();
    }

    // The list is kept so it can be set again after the registry keys are applied, which stops
    // those keys from overriding these values.
    const std::vector<std::pair<const char16_t *, std::u16string>> machine = [&] {
        std::vector<std::pair<const char16_t *, std::u16string>> list = {
            {u"SystemRoot", s->systemRoot},
            {u"SystemDrive", s->systemDrive},
            {u"ProgramFiles", s->programFiles},
            {u"CommonProgramFiles", s->commonFiles},
        };
        if (s->win64) {
            list.insert(list.end(), {{u"ProgramFiles(x86)", s->programFilesX86},
                                     {u"ProgramW6432", s->programFiles},
                                     {u"CommonProgramFiles(x86)", s->commonFilesX86},
                                     {u"CommonProgramW6432", s->commonFiles}});
        }
        list.insert(list.end(), {{u"ProgramData", s->programData},
                                 {u"ALLUSERSPROFILE", s->programData},
                                 {u"PUBLIC", s->publicFolder},
                                 {u"COMPUTERNAME", computerName}});
        return list;
    }();
    for (const auto &[name, value] : machine)
        s->set(name, value);
    // windir is not in the machine list, so a registry Environment value of that name can replace
    // it.
    s->set(u"windir", s->systemRoot);

    // The user's logon values: from Wine's Volatile Environment, else from
    // the profile list and the host user.
    const std::vector<StringValue> logon = stringValues(reg, HKeyCurrentUser, u"Volatile Environment");
    // Matches the name case-insensitively and takes the first hit, expanded against the variables
    // set so far; a missing name gives an empty string.
    auto logonValue = [&](std::u16string_view name) -> std::u16string {
        for (const auto &v : logon)
            if (equalsNoCase(v.name, name))
                return s->expanded(v.value);
        return {};
    };
    std::u16string sid;
    // Takes the first HKEY_USERS subkey that starts with "S-1-5-21-" and contains no underscore;
    // enumeration stops at the first failing index.
    for (std::uint32_t i = 0;; ++i) {
        std::u16string name;
        if (reg.enumKey(HKeyUsers, i, name) != err::Success)
            break;
        if (name.compare(0, 9, u"S-1-5-21-") == 0 && name.find(u'_') == std::u16string::npos) {
            sid = name;
            break;
        }
    }
    s->userName = logonValue(u"USERNAME");
    s->userProfile = withoutTrailingBackslash(logonValue(u"USERPROFILE"));
    // Volatile Environment gave no usable profile, so the code tries the ProfileList entry for the
    // SID. After that it uses the profiles folder plus the logon name, else the host user, else
    // "user".
    if (!isAbsoluteWindowsPath(s->userProfile)) {
        std::u16string image;
        if (!sid.empty()
            && readValue(reg, HKeyLocalMachine, std::u16string(kProfileList) + u"\\" + sid,
                         u"ProfileImagePath", image))
            image = withoutTrailingBackslash(s->expanded(image));
        if (isAbsoluteWindowsPath(image)) {
            s->userProfile = image;
        } else {
            std::u16string user = s->userName.empty() ? hostUserName() : s->userName;
            if (user.empty())
                user = u"user";
            s->userProfile = profiles + u"\\" + user;
        }
    }
    if (s->userName.empty()) {
        const size_t slash = s->userProfile.rfind(u'\\');
        s->userName = s->userProfile.substr(slash + 1);
        if (s->userName.empty())
            s->userName = hostUserName();
    }
    s->set(u"USERPROFILE", s->userProfile);
    s->set(u"USERNAME", s->userName);
    s->set(u"HOMEDRIVE", s->userProfile.substr(0, 2));
    s->set(u"HOMEPATH", s->userProfile.size() > 2 ? s->userProfile.substr(2) : std::u16string(u"\\"));
    s->set(u"APPDATA", s->userProfile + u"\\AppData\\Roaming");
    s->set(u"LOCALAPPDATA", s->userProfile + u"\\AppData\\Local");
    s->set(u"USERDOMAIN", computerName);
    s->set(u"LOGONSERVER", u"\\\\" + computerName);

    // The registry keys: REG_SZ values first, then REG_EXPAND_SZ values.
    auto apply = [&](const std::vector<StringValue> &values, bool user) {
        // PATH is captured before this key is applied. For the user key, a user PATH is appended
        // to an existing PATH instead of replacing it, e.g. "C:\windows" and "D:\bin" give
        // "C:\windows;D:\bin".
        const std::u16string *systemPath = s->find(u"PATH");
        const std::u16string systemPathValue = systemPath ? *systemPath : std::u16string();
        const bool hadPath = systemPath != nullptr;
        // Two passes let an expandable value refer to a plain value from the same key, whatever
        // their order of enumeration.
        for (std::uint32_t pass : {regtype::Sz, regtype::ExpandSz}) {
            for (const auto &v : values) {
                if (v.type != pass || v.value.empty())
                    continue; // an empty value defines nothing
                std::u16string value = pass == regtype::ExpandSz ? s->expanded(v.value) : v.value;
                if (user && hadPath && equalsNoCase(v.name, u"PATH"))
                    value = systemPathValue + u";" + value;
                s->set(v.name, std::move(value));
            }
        }
    };
    // Later keys override earlier ones. logon is applied as non-user, so a PATH in Volatile
    // Environment replaces the PATH instead of appending to it.
    apply(stringValues(reg, HKeyLocalMachine, kSystemEnvironment), false);
    apply(stringValues(reg, HKeyCurrentUser, u"Environment"), true);
    apply(logon, false);
    // Setting the machine values again here keeps all three keys from changing them.
    for (const auto &[name, value] : machine)
        s->set(name, value);
    return s;
}

// Keeping s alive matters because the lookup captures the State by pointer.
bool WineEnvironment::expand(std::u16string_view text, std::u16string &result)
{
    const auto s = state();
    return expandVariables(text, s->lookup(), result);
}

bool WineEnvironment::variable(std::u16string_view name, std::u16string &value)
{
    const auto s = state();
    const std::u16string *found = s->find(name);
    if (!found)
        return false;
    value = *found;
    return true;
}

// Returns names with the spelling they were first set with, in first-set order.
std::vector<std::pair<std::u16string, std::u16string>> WineEnvironment::variables()
{
    const auto s = state();
    std::vector<std::pair<std::u16string, std::u16string>> out;
    out.reserve(s->variables.size());
    for (const auto &v : s->variables)
        out.emplace_back(v.name, v.value);
    return out;
}

bool WineEnvironment::is64Bit()
{
    return state()->win64;
}

// Tries User Shell Folders, then Shell Folders. A value that is missing, or not absolute after
// expansion and trimming, moves the search on to the next key. path is written only on success.
bool WineEnvironment::folderValue(RegHandle root, const char16_t *valueName, const State &s,
                                  std::u16string &path)
{
    for (const char16_t *key : {kUserShellFolders, kShellFolders}) {
        std::u16string value;
        if (!readValue(m_registry, root, key, valueName, value))
            continue;
        value = withoutTrailingBackslash(s.expanded(value));
        if (isAbsoluteWindowsPath(value + u"\\")) {
            path = value;
            return true;
        }
    }
    return false;
}

// Answers from a single snapshot. The userFolder and commonFolder helpers always succeed, using
// the fallback when the registry has nothing usable, and ids answered straight from the snapshot
// never read the registry. An unknown id returns false and leaves path untouched.
bool WineEnvironment::specialFolderPath(int id, std::u16string &path)
{
    const auto st = state();
    const State &s = *st;
    const std::u16string startMenu = u"\\Microsoft\\Windows\\Start Menu";
    auto userFolder = [&](const char16_t *name, std::u16string fallback) {
        if (!folderValue(HKeyCurrentUser, name, s, path))
            path = std::move(fallback);
        return true;
    };
    auto commonFolder = [&](const char16_t *name, std::u16string fallback) {
        if (!folderValue(HKeyLocalMachine, name, s, path))
            path = std::move(fallback);
        return true;
    };
    const std::u16string roaming = s.userProfile + u"\\AppData\\Roaming";
    switch (id) {
    case csidl::Programs:
        return userFolder(u"Programs", roaming + startMenu + u"\\Programs");
    case csidl::Startup:
        return userFolder(u"Startup", roaming + startMenu + u"\\Programs\\StartUp");
    case csidl::Fonts:
        return userFolder(u"Fonts", s.systemRoot + u"\\Fonts");
    case csidl::CommonPrograms:
        return commonFolder(u"Common Programs", s.programData + startMenu + u"\\Programs");
    case csidl::CommonStartup:
        return commonFolder(u"Common Startup", s.programData + startMenu + u"\\Programs\\StartUp");
    case csidl::AppData:
        return userFolder(u"AppData", roaming);
    case csidl::CommonAppData:
        return commonFolder(u"Common AppData", s.programData);
    case csidl::Windows:
        path = s.systemRoot;
        return true;
    case csidl::System:
        path = s.systemRoot + u"\\system32";
        return true;
    case csidl::ProgramFiles:
        path = s.programFiles;
        return true;
    case csidl::SystemX86:
        // A 64-bit prefix keeps its x86 system files in syswow64.
        path = s.systemRoot + (s.win64 ? u"\\syswow64" : u"\\system32");
        return true;
    case csidl::ProgramFilesX86:
        path = s.programFilesX86;
        return true;
    case csidl::ProgramFilesCommon:
        path = s.commonFiles;
        return true;
    case csidl::ProgramFilesCommonX86:
        path = s.commonFilesX86;
        return true;
    case 5: // CSIDL_PERSONAL
        return userFolder(u"Personal", s.userProfile + u"\\Documents");
    case 16: // CSIDL_DESKTOPDIRECTORY
        return userFolder(u"Desktop", s.userProfile + u"\\Desktop");
    case 25: // CSIDL_COMMON_DESKTOPDIRECTORY
        return commonFolder(u"Common Desktop", s.publicFolder + u"\\Desktop");
    case 28: // CSIDL_LOCAL_APPDATA
        return userFolder(u"Local AppData", s.userProfile + u"\\AppData\\Local");
    case 40: // CSIDL_PROFILE
        path = s.userProfile;
        return true;
    case 46: // CSIDL_COMMON_DOCUMENTS
        return commonFolder(u"Common Documents", s.publicFolder + u"\\Documents");
    default:
        return false;
    }
}

// The FlagDontVerify bit is stripped before the lookup. Without that bit, the path must be a
// directory in the file system, and no check is made when there is no file system. path is written
// only on success.
bool WineEnvironment::specialFolder(int id, std::u16string &path)
{
    const bool verify = (id & csidl::FlagDontVerify) == 0;
    std::u16string candidate;
    if (!specialFolderPath(id & ~csidl::FlagDontVerify, candidate))
        return false;
    if (verify && m_fileSystem && !m_fileSystem->isDirectory(candidate))
        return false;
    path = std::move(candidate);
    return true;
}

// Always reports no display name, so callers such as backupUserName fall back to the logon name.
bool WineEnvironment::userDisplayName(std::u16string &)
{
    return false;
}

// Prefers the snapshot's user name and otherwise asks the host; fails only when both are empty.
bool WineEnvironment::userLogonName(std::u16string &name)
{
    const auto s = state();
    if (!s->userName.empty()) {
        name = s->userName;
        return true;
    }
    name = hostUserName();
    return !name.empty();
}

} // namespace platform
