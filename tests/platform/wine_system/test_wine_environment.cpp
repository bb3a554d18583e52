// WineEnvironment over registries built in memory: the expansion rules,
// how the keys of a prefix layer into one environment, the special folders
// and the user names.
#include "filesystem_conformance.h"
#include "setvalue.h"

#include "platform/memory_registry.h"
#include "platform/strings.h"
#include "platform/wine/drive_filesystem.h"
#include "platform/wine/wine_environment.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <sstream>

using namespace platform;
using WineSystemTest::setString;
using WineSystemTest::setExpand;

namespace {

std::u16string u16(const QString &text) { return text.toStdU16String(); }
QString q(const std::u16string &text) { return QString::fromStdU16String(text); }

const char16_t *const kSession = u"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char16_t *const kCurrentVersion = u"Software\\Microsoft\\Windows\\CurrentVersion";
const char16_t *const kProfileList = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const char16_t *const kUserShellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char16_t *const kShellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The keys a fresh 64-bit prefix has, for user "alice".
void fillPrefix(MemoryRegistry &reg)
{
    // SystemRoot is left out of this key on purpose, so each test decides whether the system key
    // sets it before these REG_EXPAND_SZ values are expanded.
    setExpand(reg, HKeyLocalMachine, kSession, u"ComSpec", u"%SystemRoot%\\system32\\cmd.exe");
    setExpand(reg, HKeyLocalMachine, kSession, u"PATH", u"%SystemRoot%\\system32;%SystemRoot%");
    setExpand(reg, HKeyLocalMachine, kSession, u"TEMP", u"%SystemRoot%\\temp");
    setExpand(reg, HKeyLocalMachine, kSession, u"TMP", u"%SystemRoot%\\temp");
    setExpand(reg, HKeyLocalMachine, kSession, u"windir", u"%SystemRoot%");
    setString(reg, HKeyLocalMachine, kSession, u"OS", u"Windows_NT");
    // The two "(x86)" values are what thirtyTwoBitPrefix leaves out; with only ProgramFilesDir and
    // CommonFilesDir present, is64Bit() is false there.
    setString(reg, HKeyLocalMachine, kCurrentVersion, u"ProgramFilesDir", u"C:\\Program Files");
    setString(reg, HKeyLocalMachine, kCurrentVersion, u"ProgramFilesDir (x86)", u"C:\\Program Files (x86)");
    setString(reg, HKeyLocalMachine, kCurrentVersion, u"CommonFilesDir", u"C:\\Program Files\\Common Files");
    setString(reg, HKeyLocalMachine, kCurrentVersion, u"CommonFilesDir (x86)", u"C:\\Program Files (x86)\\Common Files");
    // %SystemDrive% resolves to "C:" in keysLayer, so ProgramData and ALLUSERSPROFILE both become
    // C:\ProgramData.
    setExpand(reg, HKeyLocalMachine, kProfileList, u"ProgramData", u"%SystemDrive%\\ProgramData");
    setExpand(reg, HKeyLocalMachine, kProfileList, u"Public", u"C:\\users\\Public");
    setExpand(reg, HKeyLocalMachine, kProfileList, u"ProfilesDirectory", u"C:\\users");
    setString(reg, HKeyLocalMachine, u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
              u"ComputerName", u"BOX");
    // The user's own Environment key; keysLayer overrides TEMP here with a REG_EXPAND_SZ and
    // leaves TMP as it is, to show the two are handled separately.
    setString(reg, HKeyCurrentUser, u"Environment", u"TEMP", u"C:\\users\\alice\\Temp");
    setString(reg, HKeyCurrentUser, u"Environment", u"TMP", u"C:\\users\\alice\\Temp");
    // Logon values: keysLayer shows they win over the user's Environment key. HOMESHARE is set
    // empty to check that an empty value defines nothing.
    setString(reg, HKeyCurrentUser, u"Volatile Environment", u"USERPROFILE", u"C:\\users\\alice");
    setString(reg, HKeyCurrentUser, u"Volatile Environment", u"USERNAME", u"alice");
    setString(reg, HKeyCurrentUser, u"Volatile Environment", u"APPDATA", u"C:\\users\\alice\\AppData\\Roaming");
    setString(reg, HKeyCurrentUser, u"Volatile Environment", u"LOCALAPPDATA", u"C:\\users\\alice\\AppData\\Local");
    setString(reg, HKeyCurrentUser, u"Volatile Environment", u"HOMESHARE", u"");
    setExpand(reg, HKeyCurrentUser, kUserShellFolders, u"AppData", u"%USERPROFILE%\\AppData\\Roaming");
    setExpand(reg, HKeyCurrentUser, kUserShellFolders, u"Programs",
              u"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
    setExpand(reg, HKeyCurrentUser, kUserShellFolders, u"StartUp",
              u"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp");
    setExpand(reg, HKeyCurrentUser, kUserShellFolders, u"Fonts", u"C:\\windows\\Fonts");
    // Machine-wide folders refer to %ProgramData%, which itself comes from the ProfileList key, so
    // that value must be known before these are expanded.
    setExpand(reg, HKeyLocalMachine, kUserShellFolders, u"Common AppData", u"%ProgramData%");
    setExpand(reg, HKeyLocalMachine, kUserShellFolders, u"Common Programs",
              u"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs");
    setExpand(reg, HKeyLocalMachine, kUserShellFolders, u"Common StartUp",
              u"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp");
}

// A name that variable() leaves undefined yields the marker text <undefined>, so a single QCOMPARE
// checks both whether a name is defined and its value.
std::u16string var(WineEnvironment &env, std::u16string_view name)
{
    std::u16string value;
    return env.variable(name, value) ? value : u"<undefined>";
}

} // namespace

class TestWineEnvironment : public QObject {
    Q_OBJECT

private slots:
    void expansion_data();
    void expansion();
    void expansionLimits();
    void keysLayer();
    void neverTheHostEnvironment();
    void logonValuesWithoutVolatileKey();
    void thirtyTwoBitPrefix();
    void specialFolders();
    void reload();
    void conformance();
};

// Each row is an input and its expected expansion under the lookup table in expansion(). Names
// match case-insensitively, and an unknown name is kept literally together with its signs.
void TestWineEnvironment::expansion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    auto row = [](const char *name, const char16_t *text, const char16_t *expected) {
        QTest::newRow(name) << QString::fromUtf16(text) << QString::fromUtf16(expected);
    };
    row("empty", u"", u"");
    row("plain", u"C:\\x.dll", u"C:\\x.dll");
    row("one", u"%windir%\\x.dll", u"C:\\windows\\x.dll");
    row("any case", u"%WinDir%|%WINDIR%|%windir%", u"C:\\windows|C:\\windows|C:\\windows");
    row("adjacent", u"%windir%%windir%", u"C:\\windowsC:\\windows");
    row("unknown kept", u"%nope%\\x.dll", u"%nope%\\x.dll");
    // The unknown name consumes both of its signs, so the second sign cannot pair with the third
    // and "windir%" is left as plain text.
    row("unknown takes both signs", u"%nope%windir%", u"%nope%windir%");
    row("unknown then known", u"%nope%%windir%", u"%nope%C:\\windows");
    row("double sign", u"%%", u"%%");
    // "%%" is an empty name, which is kept as text, so the "windir" between the pairs is never
    // read as a name.
    row("double sign is an empty name", u"%%windir%%", u"%%windir%%");
    // Trace: the first two signs form an empty name that is kept, leaving "%windir%" to expand:
    // "%%" + "C:\windows".
    row("triple sign", u"%%%windir%", u"%%C:\\windows");
    row("trailing double sign", u"%windir%%%", u"C:\\windows%%");
    row("lone sign", u"%", u"%");
    row("percent in text", u"100% done", u"100% done");
    row("unclosed", u"%windir", u"%windir");
    row("sign inside", u"a%b", u"a%b");
    // The result of a substitution is not scanned again, so the "%windir%" inside NESTED's value
    // survives.
    row("value not expanded again", u"%Nested%", u"%windir%\\x");
    // The sign that ends PERCENT's value "50%" does not open a name with the next sign, so
    // %windir% still expands.
    row("value sign does not pair", u"%Percent%%windir%", u"50%C:\\windows");
    row("name with equals", u"%=C:%", u"%=C:%");
    row("name with space", u"%Program Files%", u"%Program Files%");
    row("parentheses", u"%ProgramFiles(x86)%\\a", u"C:\\Program Files (x86)\\a");
}

void TestWineEnvironment::expansion()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::map<std::u16string, std::u16string> values = {
        {u"WINDIR", u"C:\\windows"},
        {u"NESTED", u"%windir%\\x"},
        {u"PERCENT", u"50%"},
        {u"PROGRAMFILES(X86)", u"C:\\Program Files (x86)"},
    };
    // The map keys are upper case, so upcase(name) makes %WinDir%, %WINDIR% and %windir% all find
    // the same entry; a null return means "unknown, keep as text".
    const VariableLookup lookup = [&](std::u16string_view name) -> const std::u16string * {
        const auto it = values.find(upcase(name));
        return it == values.end() ? nullptr : &it->second;
    };
    std::u16string result;
    QVERIFY(expandVariables(u16(text), lookup, result));
    QCOMPARE(q(result), expected);
}

// MaxExpandLength bounds both the input and the output of expandVariables, which returns false
// once either bound is exceeded.
void TestWineEnvironment::expansionLimits()
{
    const std::u16string value(16, u'v');
    const VariableLookup lookup = [&](std::u16string_view name) -> const std::u16string * {
        return equalsNoCase(name, u"V") ? &value : nullptr;
    };
    std::u16string result;
    QVERIFY(expandVariables(std::u16string(MaxExpandLength, u'a'), lookup, result));
    QCOMPARE(result.size(), MaxExpandLength);
    QVERIFY(!expandVariables(std::u16string(MaxExpandLength + 1, u'a'), lookup, result));
    // The result may not grow past the limit either: 16 units for 3.
    const std::u16string fits = std::u16string(MaxExpandLength - 16, u'a') + u"%v%";
    QVERIFY(expandVariables(fits, lookup, result));
    QCOMPARE(result.size(), MaxExpandLength);
    const std::u16string over = std::u16string(MaxExpandLength - 15, u'a') + u"%v%";
    QVERIFY(!expandVariables(over, lookup, result));
    // 4000 references make a 12000-unit input that would expand to 64000 units; expandVariables
    // must refuse it.
    std::u16string many;
    for (int i = 0; i < 4000; ++i)
        many += u"%v%";
    QVERIFY(!expandVariables(many, lookup, result));
}

// The system key's plain values are set before its REG_EXPAND_SZ values are expanded. The user key
// is layered on top of it, and the logon and machine-derived values come last. Each check below
// traces one step of this order.
void TestWineEnvironment::keysLayer()
{
    MemoryRegistry reg;
    fillPrefix(reg);
    // The system key sets SystemRoot before expanding its REG_EXPAND_SZ
    // values; Wine's own value wins at the end.
    setString(reg, HKeyLocalMachine, kSession, u"SystemRoot", u"X:\\sysroot");
    setString(reg, HKeyLocalMachine, kSession, u"Shared", u"system");
    setString(reg, HKeyLocalMachine, kSession, u"SysOnly", u"sys");
    setString(reg, HKeyLocalMachine, kSession, u"Foo", u"sysfoo");
    // EarlyRef names LateSz, which is set later in the same key; it still expands to "[late]"
    // because every plain value of a key is in place before that key's expansions run.
    setExpand(reg, HKeyLocalMachine, kSession, u"EarlyRef", u"[%LateSz%]");
    setString(reg, HKeyLocalMachine, kSession, u"LateSz", u"late");
    setString(reg, HKeyLocalMachine, kSession, u"EmptySys", u"");
    {
        ScopedKey key(reg);
        // A REG_DWORD is written directly, to check that non-string values define no variable.
        QCOMPARE(reg.createKey(HKeyLocalMachine, kSession, KeyAllAccess, key.out()), err::Success);
        const std::uint32_t number = 7;
        QCOMPARE(reg.setValue(key.get(), u"Number", regtype::Dword, &number, sizeof number), err::Success);
    }
    setExpand(reg, HKeyCurrentUser, u"Environment", u"TEMP", u"%USERPROFILE%\\MyTemp");
    setString(reg, HKeyCurrentUser, u"Environment", u"Path", u"C:\\mine");
    setString(reg, HKeyCurrentUser, u"Environment", u"SHARED", u"user");
    setString(reg, HKeyCurrentUser, u"Environment", u"Foo", u"");
    setString(reg, HKeyCurrentUser, u"Environment", u"ProgramFiles", u"D:\\override");
    // Expected "user|sys|user-appdata|usz": Shared comes from the user key, SysOnly from the
    // system key, APPDATA is the user's own value as it stood during this expansion, and UserSz is
    // a later plain value of the same key.
    setExpand(reg, HKeyCurrentUser, u"Environment", u"UserExp", u"%Shared%|%SysOnly%|%APPDATA%|%UserSz%");
    setString(reg, HKeyCurrentUser, u"Environment", u"UserSz", u"usz");
    setString(reg, HKeyCurrentUser, u"Environment", u"APPDATA", u"user-appdata");

    // No file system is passed; variables and expansion need only the registry.
    WineEnvironment env(reg, nullptr);
    QCOMPARE(q(var(env, u"windir")), QStringLiteral("X:\\sysroot"));
    QCOMPARE(q(var(env, u"ComSpec")), QStringLiteral("X:\\sysroot\\system32\\cmd.exe"));
    QCOMPARE(q(var(env, u"SystemRoot")), QStringLiteral("C:\\windows"));
    QCOMPARE(q(var(env, u"SystemDrive")), QStringLiteral("C:"));
    QCOMPARE(q(var(env, u"EarlyRef")), QStringLiteral("[late]"));
    // The user's Path is appended to the system PATH after a ';' instead of replacing it.
    QCOMPARE(q(var(env, u"PATH")), QStringLiteral("X:\\sysroot\\system32;X:\\sysroot;C:\\mine"));
    QCOMPARE(q(var(env, u"TEMP")), QStringLiteral("C:\\users\\alice\\MyTemp"));
    QCOMPARE(q(var(env, u"TMP")), QStringLiteral("C:\\users\\alice\\Temp"));
    QCOMPARE(q(var(env, u"shared")), QStringLiteral("user"));
    // The user's empty Foo defines nothing, so it neither clears nor replaces the system value.
    QCOMPARE(q(var(env, u"Foo")), QStringLiteral("sysfoo"));
    QCOMPARE(q(var(env, u"UserExp")), QStringLiteral("user|sys|user-appdata|usz"));
    // Logon values override the user's key, machine values override both.
    QCOMPARE(q(var(env, u"APPDATA")), QStringLiteral("C:\\users\\alice\\AppData\\Roaming"));
    // The user's D:\override is overwritten by the machine's ProgramFilesDir.
    QCOMPARE(q(var(env, u"ProgramFiles")), QStringLiteral("C:\\Program Files"));
    QCOMPARE(q(var(env, u"ProgramW6432")), QStringLiteral("C:\\Program Files"));
    QCOMPARE(q(var(env, u"ProgramFiles(x86)")), QStringLiteral("C:\\Program Files (x86)"));
    QCOMPARE(q(var(env, u"CommonProgramFiles(x86)")), QStringLiteral("C:\\Program Files (x86)\\Common Files"));
    QCOMPARE(q(var(env, u"CommonProgramW6432")), QStringLiteral("C:\\Program Files\\Common Files"));
    QCOMPARE(q(var(env, u"ProgramData")), QStringLiteral("C:\\ProgramData"));
    QCOMPARE(q(var(env, u"ALLUSERSPROFILE")), QStringLiteral("C:\\ProgramData"));
    QCOMPARE(q(var(env, u"PUBLIC")), QStringLiteral("C:\\users\\Public"));
    QCOMPARE(q(var(env, u"COMPUTERNAME")), QStringLiteral("BOX"));
    QCOMPARE(q(var(env, u"USERPROFILE")), QStringLiteral("C:\\users\\alice"));
    QCOMPARE(q(var(env, u"HOMEDRIVE")), QStringLiteral("C:"));
    QCOMPARE(q(var(env, u"HOMEPATH")), QStringLiteral("\\users\\alice"));
    QCOMPARE(q(var(env, u"LOCALAPPDATA")), QStringLiteral("C:\\users\\alice\\AppData\\Local"));
    QCOMPARE(q(var(env, u"USERDOMAIN")), QStringLiteral("BOX"));
    // Empty and non-string values define nothing.
    QCOMPARE(q(var(env, u"EmptySys")), QStringLiteral("<undefined>"));
    QCOMPARE(q(var(env, u"HOMESHARE")), QStringLiteral("<undefined>"));
    QCOMPARE(q(var(env, u"Number")), QStringLiteral("<undefined>"));

    std::u16string result;
    // An undefined name stays in the text unchanged, and %username% matches USERNAME regardless of
    // case.
    QVERIFY(env.expand(u"%ComSpec% /c %UNDEFINED% %username%", result));
    QCOMPARE(q(result), QStringLiteral("X:\\sysroot\\system32\\cmd.exe /c %UNDEFINED% alice"));
    std::u16string name;
    QVERIFY(env.userLogonName(name));
    QCOMPARE(q(name), QStringLiteral("alice"));
    // Nothing in this registry supplies a display name, so userDisplayName reports failure.
    QVERIFY(!env.userDisplayName(name));
}

void TestWineEnvironment::neverTheHostEnvironment()
{
    // A variable set in the host process must not reach the prefix environment through variable(),
    // expand() or variables(). HOME is checked as well, because the fillPrefix keys never define
    // it.
    qputenv("PP_HOST_ONLY_VARIABLE", "host");
    MemoryRegistry reg;
    fillPrefix(reg);
    WineEnvironment env(reg, nullptr);
    std::u16string value;
    QVERIFY(!env.variable(u"PP_HOST_ONLY_VARIABLE", value));
    QVERIFY(!env.variable(u"HOME", value));
    QVERIFY(env.expand(u"%PP_HOST_ONLY_VARIABLE%", value));
    QCOMPARE(q(value), QStringLiteral("%PP_HOST_ONLY_VARIABLE%"));
    for (const auto &[n, v] : env.variables())
        QVERIFY2(!equalsNoCase(n, u"PP_HOST_ONLY_VARIABLE"), "host variable leaked");
    qunsetenv("PP_HOST_ONLY_VARIABLE");
}

// Without a Volatile Environment key, the profile comes from a ProfileList subkey's
// ProfileImagePath. USERNAME is its last path part ("bob"), and the AppData folders and HOMEPATH
// are derived from it.
void TestWineEnvironment::logonValuesWithoutVolatileKey()
{
    MemoryRegistry reg;
    setString(reg, HKeyLocalMachine, kCurrentVersion, u"ProgramFilesDir", u"C:\\Program Files");
    setString(reg, HKeyLocalMachine,
              std::u16string(kProfileList) + u"\\S-1-5-21-0-0-0-1000", u"ProfileImagePath", u"C:\\users\\bob");
    {
        WineEnvironment env(reg, nullptr);
        QCOMPARE(q(var(env, u"USERPROFILE")), QStringLiteral("C:\\users\\bob"));
        QCOMPARE(q(var(env, u"USERNAME")), QStringLiteral("bob"));
        QCOMPARE(q(var(env, u"APPDATA")), QStringLiteral("C:\\users\\bob\\AppData\\Roaming"));
        QCOMPARE(q(var(env, u"LOCALAPPDATA")), QStringLiteral("C:\\users\\bob\\AppData\\Local"));
        QCOMPARE(q(var(env, u"HOMEPATH")), QStringLiteral("\\users\\bob"));
        QCOMPARE(q(var(env, u"ProgramData")), QStringLiteral("C:\\ProgramData"));
        std::u16string folder;
        // No shell-folder keys exist here, so these folders are derived from the profile path
        // alone.
        QVERIFY(env.specialFolderPath(csidl::AppData, folder));
        QCOMPARE(q(folder), QStringLiteral("C:\\users\\bob\\AppData\\Roaming"));
        QVERIFY(env.specialFolderPath(csidl::Startup, folder));
        QCOMPARE(q(folder), QStringLiteral("C:\\users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"));
    }
    // Nothing at all about the user: the host user's profile folder.
    MemoryRegistry bare;
    WineEnvironment env(bare, nullptr);
    const std::u16string host = hostUserName();
    QVERIFY(!host.empty());
    QCOMPARE(q(var(env, u"USERPROFILE")), QStringLiteral("C:\\users\\") + q(host));
    std::u16string name;
    QVERIFY(env.userLogonName(name));
    QCOMPARE(name, host);
}

// In a 32-bit prefix the "(x86)" variables are undefined, and the x86 folder ids map to the native
// folders: system32 here, where the 64-bit prefix in specialFolders gives syswow64.
void TestWineEnvironment::thirtyTwoBitPrefix()
{
    MemoryRegistry reg;
    setString(reg, HKeyLocalMachine, kCurrentVersion, u"ProgramFilesDir", u"C:\\Program Files");
    setString(reg, HKeyLocalMachine, kCurrentVersion, u"CommonFilesDir", u"C:\\Program Files\\Common Files");
    WineEnvironment env(reg, nullptr);
    QVERIFY(!env.is64Bit());
    std::u16string value;
    QVERIFY(!env.variable(u"ProgramFiles(x86)", value));
    QVERIFY(!env.variable(u"ProgramW6432", value));
    const std::vector<std::pair<int, QString>> folders = {
        {csidl::SystemX86, QStringLiteral("C:\\windows\\system32")},
        {csidl::ProgramFilesX86, QStringLiteral("C:\\Program Files")},
        {csidl::ProgramFilesCommonX86, QStringLiteral("C:\\Program Files\\Common Files")},
    };
    for (const auto &[id, expected] : folders) {
        QVERIFY(env.specialFolderPath(id, value));
        QCOMPARE(q(value), expected);
    }
}

// Drive index 2 is C:, mapped to a temporary directory. specialFolderPath computes a path whether
// or not it exists, while specialFolder also requires the folder to exist.
void TestWineEnvironment::specialFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DriveFileSystem::DriveMap drives;
    drives[2] = dir.path().toStdString();
    auto fs = std::make_shared<DriveFileSystem>(drives);

    MemoryRegistry reg;
    fillPrefix(reg);
    // User Shell Folders win over Shell Folders; a trailing backslash goes;
    // a value that is no absolute path is passed over.
    setExpand(reg, HKeyCurrentUser, kUserShellFolders, u"Personal", u"%USERPROFILE%\\My Docs\\");
    setString(reg, HKeyCurrentUser, kShellFolders, u"Personal", u"C:\\stale");
    setString(reg, HKeyCurrentUser, kUserShellFolders, u"Desktop", u"relative\\desk");
    setString(reg, HKeyCurrentUser, kShellFolders, u"Desktop", u"C:\\users\\alice\\Desk");
    setString(reg, HKeyLocalMachine, kShellFolders, u"Common Desktop", u"C:\\users\\Public\\Desk");
    setExpand(reg, HKeyCurrentUser, kUserShellFolders, u"Local AppData", u"%UNDEFINED%");

    WineEnvironment env(reg, fs);
    const std::vector<std::pair<int, QString>> expected = {
        {csidl::Programs, QStringLiteral("C:\\users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs")},
        {csidl::Startup, QStringLiteral("C:\\users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp")},
        {csidl::Fonts, QStringLiteral("C:\\windows\\Fonts")},
        {csidl::CommonPrograms, QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs")},
        {csidl::CommonStartup, QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp")},
        {csidl::AppData, QStringLiteral("C:\\users\\alice\\AppData\\Roaming")},
        {csidl::CommonAppData, QStringLiteral("C:\\ProgramData")},
        {csidl::Windows, QStringLiteral("C:\\windows")},
        {csidl::System, QStringLiteral("C:\\windows\\system32")},
        {csidl::ProgramFiles, QStringLiteral("C:\\Program Files")},
        {csidl::SystemX86, QStringLiteral("C:\\windows\\syswow64")},
        {csidl::ProgramFilesX86, QStringLiteral("C:\\Program Files (x86)")},
        {csidl::ProgramFilesCommon, QStringLiteral("C:\\Program Files\\Common Files")},
        {csidl::ProgramFilesCommonX86, QStringLiteral("C:\\Program Files (x86)\\Common Files")},
        {5, QStringLiteral("C:\\users\\alice\\My Docs")},
        {16, QStringLiteral("C:\\users\\alice\\Desk")},
        {25, QStringLiteral("C:\\users\\Public\\Desk")},
        {28, QStringLiteral("C:\\users\\alice\\AppData\\Local")},
        {40, QStringLiteral("C:\\users\\alice")},
    };
    std::u16string path;
    for (const auto &[id, folder] : expected) {
        QVERIFY2(env.specialFolderPath(id, path), qPrintable(QString::number(id)));
        QCOMPARE(q(path), folder);
        // Not there yet: SHGetFolderPathW without CSIDL_FLAG_CREATE fails.
        QVERIFY(!env.specialFolder(id, path));
    }
    // makePath creates each folder under the temporary drive, after which specialFolder must
    // succeed with the same paths.
    for (const auto &[id, folder] : expected)
        QVERIFY(fs->makePath(u16(folder)));
    for (const auto &[id, folder] : expected) {
        QVERIFY2(env.specialFolder(id, path), qPrintable(QString::number(id)));
        QCOMPARE(q(path), folder);
    }
    // Ids outside the known set fail in both calls, including a negative one.
    QVERIFY(!env.specialFolderPath(0x7fff, path));
    QVERIFY(!env.specialFolder(-1, path));
}

// The environment is read once, at construction; later registry changes stay invisible until
// reload() rebuilds it.
void TestWineEnvironment::reload()
{
    MemoryRegistry reg;
    fillPrefix(reg);
    WineEnvironment env(reg, nullptr);
    QCOMPARE(q(var(env, u"LATER")), QStringLiteral("<undefined>"));
    setString(reg, HKeyCurrentUser, u"Environment", u"Later", u"now");
    QCOMPARE(q(var(env, u"LATER")), QStringLiteral("<undefined>"));
    env.reload();
    QCOMPARE(q(var(env, u"LATER")), QStringLiteral("now"));
}

// The special folders are created first, so that the conformance run sees them existing. Its
// report is printed only when it counts failures.
void TestWineEnvironment::conformance()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DriveFileSystem::DriveMap drives;
    drives[2] = dir.path().toStdString();
    auto fs = std::make_shared<DriveFileSystem>(drives);
    MemoryRegistry reg;
    fillPrefix(reg);
    WineEnvironment env(reg, fs);
    for (int id : {csidl::Programs, csidl::Startup, csidl::Fonts, csidl::CommonPrograms, csidl::CommonStartup,
                   csidl::AppData, csidl::CommonAppData, csidl::Windows, csidl::System, csidl::ProgramFiles,
                   csidl::SystemX86, csidl::ProgramFilesX86, csidl::ProgramFilesCommon,
                   csidl::ProgramFilesCommonX86}) {
        std::u16string path;
        QVERIFY(env.specialFolderPath(id, path));
        QVERIFY(fs->makePath(path));
    }
    std::ostringstream out;
    const int failed = conformance::runEnvironmentConformance(env, out);
    if (failed)
        qWarning("%s", out.str().c_str());
    QCOMPARE(failed, 0);
}

// The tests need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestWineEnvironment)
#include "test_wine_environment.moc"
