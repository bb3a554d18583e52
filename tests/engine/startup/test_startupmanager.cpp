// The start-up manager on a copy of a real Wine prefix: Run keys of both
// hives and views, start-up folders holding shortcuts that the Windows
// shell itself made under Wine, and the MSConfig layout of switched-off
// entries, checked in the saved registry files and through Wine's own
// "reg query".
#include "engine/filereference.h"
#include "engine/rkey.h"
#include "engine/startup/rstartupmanager.h"
#include "engine/startup/shortcutreader.h"

#include "platform/environment.h"
#include "platform/regfile.h"
#include "platform/wine/wine_prefix.h"
#include "platform/wine/wine_registry.h"
#include "support/testsupport.h"
#include "support/wineprefix.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QtEndian>

#include <memory>
#include <optional>

using Tidy::RStartupItem;
using Tidy::RStartupManager;

// Uses one copy of a Wine prefix for the whole run; init restores its registry files and folders
// before each test.
class TestStartupManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loadOrder();
    void switchRegistryEntry_data();
    void switchRegistryEntry();
    void sameNameEntries_data();
    void sameNameEntries();
    void switchShortcut_data();
    void switchShortcut();
    void sameShortcutTwice();
    void homeFolderRecreated();
    void refusedSaveKeepsShortcut();
    void failedMoveTakesRecordBack();
    void switchOnFailureKeepsRecord_data();
    void switchOnFailureKeepsRecord();
    void unreadableShortcuts();
    void recordsMoveOnlyStartupShortcuts_data();
    void recordsMoveOnlyStartupShortcuts();
    void wineReadsOurLayout();

private:
    bool applyReg(const QString &regText);
    QString hostPath(const QString &windowsPath) const;
    // Copies a shortcut made by mklnk into a start-up folder; its Windows
    // path.
    QString placeShortcut(const QString &file, int csidl);

    // The prefix copy, made once in initTestCase.
    std::unique_ptr<TestSupport::WinePrefixCopy> m_prefix;
    // The three saved registry files as they were at start; init writes them back before every
    // test.
    QMap<QString, QByteArray> m_pristineFiles;
    QString m_library; // host folder of the shortcuts made by mklnk
    QString m_noShortcuts; // why there are none
    // Indexed by scope: [0] is the user's folder and [1] the common one, as m_startupHost[scope]
    // is read in switchShortcut.
    QString m_startupHost[2]; // host paths of the two start-up folders
    // Reopened from the files in init and after Wine writes them, and made the current target so
    // that the manager under test uses it.
    std::shared_ptr<platform::WinePrefix> m_target;
};

// moc stops at the raw strings below: the class comes first.
namespace {

const QString kUserRun = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kMachineRun = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kMachineWowRun = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
// The two MSConfig keys that hold switched-off records: startupreg for registry entries and
// startupfolder for shortcuts.
const QString kConfigReg = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSConfig\\startupreg");
const QString kConfigFolder = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSConfig\\startupfolder");

// The shortcuts mklnk makes, once per test run.
struct Link {
    QString file;
    QString target;
    QString arguments;
    // The command a shortcut is expected to list: the target, a space and the arguments, or the
    // target alone.
    QString command() const { return arguments.isEmpty() ? target : target + ' ' + arguments; }
};
// Four shortcuts: arguments with spaces, a name with two dots, a UNC target, and non-ASCII file,
// target and argument text that has to survive mklnk's UTF-8 list.
const Link kLinks[] = {
    {"Alpha.lnk", "C:\\Program Files\\Alpha\\alpha.exe", "/tray --minimized"},
    {"beta.app.lnk", "C:\\windows\\notepad.exe", ""},
    {"Gamma.lnk", "\\\\server\\share\\gamma.exe", "-q"},
    {QString::fromUtf8("Café ü.lnk"), QString::fromUtf8("C:\\Program Files\\Café\\ü€.exe"),
     QString::fromUtf8("-ä")},
};

// Finds a test shortcut by file name; an unknown name ends the whole run through qFatal.
const Link &link(const QString &file)
{
    for (const Link &l : kLinks) {
        if (l.file == file)
            return l;
    }
    qFatal("no such test shortcut");
}

// Entries in Run- keys are listed as off. startupreg\junk has no hkey or key, startupreg\odd holds
// the values of a shortcut record, and startupfolder\broken has only an item, so none of these
// three is in loadOrder's expected list. Both startupfolder records are named after their path
// with '^' for '\'.
const char kLoadFixture[] = R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"U1"="C:\\u1.exe"
"U2"="C:\\u2.exe /s"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\RunOnce]
"U3"="C:\\u3.exe"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run-]
"U4"="C:\\u4.exe"
[HKEY_CURRENT_USER\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Run]
"U5"="C:\\u5.exe"
[HKEY_CURRENT_USER\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Run-]
"U6"="C:\\u6.exe"
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run]
"M1"="C:\\m1.exe"
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\RunOnce]
"M2"="C:\\m2.exe"
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run-]
"M4"="C:\\m4.exe"
[HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce]
"M3"="C:\\m3.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupreg\R1]
"item"="R1"
"hkey"="HKCU"
"key"="Software\\Microsoft\\Windows\\CurrentVersion\\Run"
"command"="C:\\r1.exe"
"inimapping"="0"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupreg\R2]
"item"="R2"
"hkey"="HKLM"
"key"="SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
"command"="C:\\r2.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupreg\junk]
"item"="junk"
"command"="C:\\junk.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupreg\odd]
"item"="odd"
"path"="C:\\odd.lnk"
"backupExtension"=".Startup"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupfolder\C:^x^old.lnk]
"backup"="C:\\windows\\pss\\old.lnk.Startup"
"backupExtension"=".Startup"
"item"="old"
"command"="C:\\old.exe"
"location"="C:\\x"
"path"="C:\\x\\old.lnk"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupfolder\C:^y^common.lnk]
"backup"="C:\\windows\\pss\\common.lnk.CommonStartup"
"backupExtension"=".CommonStartup"
"item"="common"
"command"="C:\\common.exe"
"location"="C:\\y"
"path"="C:\\y\\common.lnk"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupfolder\broken]
"item"="broken"
)";

// An entry as the system configuration tool writes it (strings with their
// terminators), imported by Wine's regedit.
const char kForeignEntry[] = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupreg\Foreign]
"item"="Foreign"
"hkey"="HKLM"
"key"="SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
"command"="C:\\foreign.exe -x"
"inimapping"="0"
"YEAR"=dword:000007e8
"MONTH"=dword:00000001
"DAY"=dword:00000002
"HOUR"=dword:00000003
"MINUTE"=dword:00000004
"SECOND"=dword:00000005
)";

// Joins scope, kind, on or off, name, location, command and record name with '|'. The two numbers
// go in through separate arg calls and the five strings through one.
QString describe(const RStartupItem &item)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(item.scope())
            .arg(item.kind())
            .arg(item.isEnabled() ? QStringLiteral("on") : QStringLiteral("off"), item.name(),
                 item.location(), item.command(), item.configKeyName());
}

// The first item with that name, or a default RStartupItem when none has it.
RStartupItem findItem(const RStartupManager &manager, const QString &name)
{
    for (const RStartupItem &item : manager.items()) {
        if (item.name() == name)
            return item;
    }
    return RStartupItem();
}

// The backup folder for switched-off shortcuts. specialFolder's paths end in a backslash, as
// placeShortcut's folder + file relies on, so "pss" joins directly.
QString windowsFolder() { return Tidy::specialFolder(platform::csidl::Windows) + "pss"; }

// Another target's registry, files and environment, with faults on
// demand: saves refused, or files that cannot be moved.
class FaultyTarget : public platform::Target
{
public:
    // m_inner is declared before m_files, so it is set first and its fileSystem() is ready when
    // Files is made.
    explicit FaultyTarget(std::shared_ptr<platform::Target> inner)
        : m_inner(std::move(inner)), m_files(std::make_shared<Files>(m_inner->fileSystem(), this))
    {
    }
    // Registry and environment are the inner target's own, so what the manager writes through this
    // target lands in the wrapped target's registry.
    std::shared_ptr<platform::Registry> registry() override { return m_inner->registry(); }
    std::shared_ptr<platform::FileSystem> fileSystem() override { return m_files; }
    std::shared_ptr<platform::Environment> environment() override { return m_inner->environment(); }
    bool save(std::string *error) override
    {
        // A refused save fails before the inner target is touched and reports a reason, as a
        // prefix in use would.
        if (refuseSave) {
            if (error)
                *error = "the registry is in use";
            return false;
        }
        return m_inner->save(error);
    }
    std::string description() const override { return m_inner->description(); }

    // Read at call time by save() and, through m_owner, by Files::rename, so the flags may be set
    // after the target is handed out.
    bool refuseSave = false;
    bool refuseMove = false;

private:
    class Files : public platform::FileSystem
    {
    public:
        Files(std::shared_ptr<platform::FileSystem> inner, const FaultyTarget *owner)
            : m_inner(std::move(inner)), m_owner(owner)
        {
        }
        std::uint32_t logicalDrives() override { return m_inner->logicalDrives(); }
        bool exists(std::u16string_view path) override { return m_inner->exists(path); }
        bool isDirectory(std::u16string_view path) override { return m_inner->isDirectory(path); }
        bool list(std::u16string_view folder, std::vector<platform::DirEntry> &entries) override
        {
            return m_inner->list(folder, entries);
        }
        bool findPrefix(std::u16string_view folder, std::u16string_view prefix,
                        std::u16string *name) override
        {
            return m_inner->findPrefix(folder, prefix, name);
        }
        bool rename(std::u16string_view from, std::u16string_view to, bool replace) override
        {
            // A refused move fails without reaching the inner file system, so no file changes.
            return !m_owner->refuseMove && m_inner->rename(from, to, replace);
        }
        bool makePath(std::u16string_view folder) override { return m_inner->makePath(folder); }
        bool remove(std::u16string_view path) override { return m_inner->remove(path); }
        std::string hostPath(std::u16string_view path) override { return m_inner->hostPath(path); }
        std::u16string windowsPath(const std::string &hostPath) override
        {
            return m_inner->windowsPath(hostPath);
        }
        void invalidate() override { m_inner->invalidate(); }

    private:
        std::shared_ptr<platform::FileSystem> m_inner;
        // Points back to the target that made this object; not owned.
        const FaultyTarget *m_owner;
    };

    std::shared_ptr<platform::Target> m_inner;
    std::shared_ptr<Files> m_files;
};

// Writes each UTF-16 unit low byte first, whatever the host's byte order, and adds no terminator.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// A shell link written by hand that names its target only through
// environment variables: the 76-byte header (flags HasArguments,
// IsUnicode, HasExpString), the arguments, an EnvironmentVariableDataBlock
// and the terminal block. With idListSize the flags claim a target ID list
// of that size as well, which the file does not hold.
QByteArray environmentLink(const QString &target, const QString &arguments, int idListSize = -1)
{
    QByteArray link;
    // Little-endian writers for the 32- and 16-bit fields, so the bytes do not depend on the host.
    const auto u32 = [&link](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        link.append(bytes, 4);
    };
    const auto u16 = [&link](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        link.append(bytes, 2);
    };
    // The header size field, then 16 fixed bytes copied as they stand.
    u32(0x4C);
    link += QByteArray::fromHex("0114020000000000c000000000000046");
    // The flag word: the three flags named above, plus 0x01 only when an ID list size is given.
    u32(0x20 | 0x80 | 0x200 | (idListSize >= 0 ? 0x01 : 0));
    u32(0x20);                    // FILE_ATTRIBUTE_ARCHIVE
    link += QByteArray(24, '\0'); // creation, access and write times
    u32(0);                       // file size
    u32(0);                       // icon index
    u32(1);                       // SW_SHOWNORMAL
    u16(0);                       // hot key
    u16(0);
    u32(0);
    u32(0);
    // Only the list's size is written, never list bytes. The 0x7000 that unreadableShortcuts
    // passes is far larger than this whole file, which comes to well under a thousand bytes.
    if (idListSize >= 0)
        u16(quint16(idListSize));
    // Arguments as a count of UTF-16 units followed by the units; "/x" gives a count of 2 and four
    // bytes.
    u16(quint16(arguments.size()));
    link += utf16le(arguments);
    // The data block's size and signature as fixed values, followed by the target twice.
    u32(0x314);
    u32(0xA0000001);
    // The target as Latin-1 padded with zeros to 260 bytes and as UTF-16 padded to 520. resize
    // also cuts a longer target, so only short targets are written whole.
    QByteArray ansi = target.toLatin1();
    ansi.resize(260, '\0');
    QByteArray wide = utf16le(target);
    wide.resize(520, '\0');
    link += ansi + wide;
    u32(0);
    return link;
}

// The registry as saved in the prefix's files, read back from them.
class SavedRegistry
{
public:
    // Opens the prefix again from its files, so reads show what was saved to disk rather than what
    // m_target holds in memory.
    explicit SavedRegistry(const QString &prefixDir)
    {
        std::string error;
        m_prefix = platform::WinePrefix::open(prefixDir.toStdString(), error);
        if (!m_prefix)
            qWarning("cannot load the prefix: %s", error.c_str());
    }

    // Values as "sz:text" (cut at the first NUL) or "dword:number";
    // nullopt when the key does not exist.
    std::optional<QMap<QString, QString>> values(const QString &keyPath) const
    {
        platform::Registry &registry = *m_prefix->registry();
        platform::ScopedKey key(registry);
        if (!open(keyPath, key))
            return std::nullopt;
        QMap<QString, QString> values;
        for (std::uint32_t i = 0;; ++i) {
            std::u16string name;
            std::uint32_t type = 0;
            std::vector<std::uint8_t> data;
            if (registry.enumValue(key.get(), i, name, &type, &data) != 0)
                break;
            const QVariant value = Tidy::regDataToVariant(data.data(), data.size(), type);
            QString text;
            // Cutting at the NUL lets strings that regedit stored with their terminator compare
            // equal to ours; other types show only their number.
            if (type == platform::regtype::Sz)
                text = "sz:" + value.toString().section(QChar(0), 0, 0);
            else if (type == platform::regtype::Dword)
                text = "dword:" + QString::number(value.toUInt());
            else
                text = "type " + QString::number(type);
            values.insert(Tidy::fromU16(name), text);
        }
        return values;
    }

    // The subkey names of keyPath, or an empty list when it cannot be opened.
    QStringList subKeys(const QString &keyPath) const
    {
        platform::Registry &registry = *m_prefix->registry();
        platform::ScopedKey key(registry);
        QStringList names;
        std::u16string name;
        // open() is called on every pass but opens only once: after the first success key.get() is
        // set, and it returns true at once.
        for (std::uint32_t i = 0; open(keyPath, key) && registry.enumKey(key.get(), i, name) == 0;
             ++i)
            names.append(Tidy::fromU16(name));
        return names;
    }

private:
    // Splits at the first backslash: "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft" gives root
    // "HKEY_LOCAL_MACHINE" and rest "SOFTWARE\Microsoft". rootFromName then turns the root name
    // into a root handle.
    bool open(const QString &keyPath, platform::ScopedKey &key) const
    {
        if (key.get())
            return true;
        const QString root = keyPath.section('\\', 0, 0);
        const QString rest = keyPath.section('\\', 1);
        return m_prefix->registry()->openKey(Tidy::RKey::rootFromName(root), Tidy::toU16View(rest),
                                             platform::KeyRead, key.out())
                == 0;
    }

    std::shared_ptr<platform::WinePrefix> m_prefix;
};

// Takes the six time values out of an MSConfig record; the local time
// they hold.
QDateTime takeTime(QMap<QString, QString> &values)
{
    int parts[6] = {};
    const char *names[6] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
    for (int i = 0; i < 6; ++i) {
        // take() removes each time value, so the map left behind can be compared with the record's
        // other values alone.
        const QString text = values.take(names[i]);
        // A missing or non-dword value gives an invalid QDateTime, which fails the range checks in
        // the callers.
        if (!text.startsWith("dword:"))
            return QDateTime();
        parts[i] = text.mid(6).toInt();
    }
    // Built as local time, the same clock that secondsNow reads.
    return QDateTime(QDate(parts[0], parts[1], parts[2]), QTime(parts[3], parts[4], parts[5]));
}

// The moment now, to the second (the records hold whole seconds).
QDateTime secondsNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // At 10:15:30.700 this gives 10:15:30.000, so a record stamped 10:15:30 in that same second
    // does not count as earlier.
    return now.addMSecs(-now.time().msec());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // Gives empty bytes when the file cannot be opened, so a missing file compares as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs wineserver with arguments on the prefix.
bool runWineServer(const QString &prefixDir, const QStringList &arguments)
{
    // Takes wineserver from PATH, or else a fixed install path.
    QString server = QStandardPaths::findExecutable("wineserver");
    if (server.isEmpty())
        server = "/usr/lib/wine/wineserver64";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // WINEPREFIX selects the server of this prefix.
    env.insert("WINEPREFIX", prefixDir);
    process.setProcessEnvironment(env);
    process.start(server, arguments);
    // Waits at most 60 s and is true only for a finished run with exit code 0.
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

} // namespace

// Checks inside helpers end the test through QTest's failure state.
#define CHECK_HELPER(call)                                                                         \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace {

// A switched-off registry entry as saved: its record holds exactly the
// values of the MSConfig layout, written between from and to.
void checkRegistryRecord(const QString &prefixDir, const RStartupItem &item, const QString &hkey,
                         const QString &key, const QDateTime &from, const QDateTime &to)
{
    // An off item must carry a record name.
    QVERIFY(!item.isEnabled());
    QVERIFY(!item.configKeyName().isEmpty());
    // The record key is startupreg, a backslash and configKeyName.
    auto values = SavedRegistry(prefixDir).values(kConfigReg + '\\' + item.configKeyName());
    QVERIFY2(values, qPrintable(item.configKeyName()));
    const QDateTime when = takeTime(*values);
    QVERIFY2(when >= from && when <= to, qPrintable(when.toString(Qt::ISODate)));
    // After takeTime only these five values may remain. command is the item's own, and key is the
    // Run key path without its root.
    const QMap<QString, QString> expected{
            {"item", "sz:" + item.name()},       {"hkey", "sz:" + hkey},
            {"key", "sz:" + key},                {"command", "sz:" + item.command()},
            {"inimapping", "sz:0"},
    };
    QCOMPARE(*values, expected);
}

// A registry entry that is on: its value in keyPath, saved.
void checkRegistryValue(const QString &prefixDir, const QString &keyPath, const QString &name,
                        const QString &command)
{
    const auto values = SavedRegistry(prefixDir).values(keyPath);
    QVERIFY2(values, qPrintable(keyPath));
    // value() gives an empty string for a missing name, so a missing value fails as a mismatch
    // with "sz:" plus the command.
    QCOMPARE(values->value(name), "sz:" + command);
}

} // namespace

void TestStartupManager::initTestCase()
{
    m_prefix = std::make_unique<TestSupport::WinePrefixCopy>();
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->error()));
    // Keeps the prefix's three registry files as bytes. Each must be non-empty, or init would
    // write back nothing.
    for (const char *name : {"system.reg", "user.reg", "userdef.reg"}) {
        m_pristineFiles.insert(name, fileBytes(m_prefix->dir() + '/' + name));
        QVERIFY(!m_pristineFiles.value(name).isEmpty());
    }

    std::string error;
    // Opened once the copy exists and made current, so specialFolder and the manager resolve paths
    // in this prefix.
    m_target = platform::WinePrefix::open(m_prefix->dir().toStdString(), error);
    QVERIFY2(m_target, error.c_str());
    platform::setCurrentTarget(m_target);
    // Both start-up folders must already exist as folders in the copied prefix.
    m_startupHost[0] = hostPath(Tidy::specialFolder(platform::csidl::Startup));
    m_startupHost[1] = hostPath(Tidy::specialFolder(platform::csidl::CommonStartup));
    QVERIFY(QFileInfo(m_startupHost[0]).isDir());
    QVERIFY(QFileInfo(m_startupHost[1]).isDir());

#ifdef PP_MKLNK_EXE
    // All shortcuts in one run of the shell under Wine.
    m_library = m_prefix->scratchDir() + "/lnk";
    // One list line per shortcut: the Windows path of the file in m_library, a tab, the target,
    // and a tab with the arguments when there are any. The list is written as UTF-8, which mklnk
    // reads.
    QVERIFY(QDir().mkpath(m_library));
    QString list;
    for (const Link &l : kLinks) {
        list += TestSupport::WinePrefixCopy::windowsPath(m_library + '/' + l.file) + '\t' + l.target;
        if (!l.arguments.isEmpty())
            list += '\t' + l.arguments;
        list += '\n';
    }
    const QString listFile = m_prefix->scratchDir() + "/links.txt";
    QFile file(listFile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(list.toUtf8()) > 0);
    file.close();
    // A single Wine run makes all four shortcuts, and each must then exist in m_library.
    QVERIFY2(m_prefix->runWine({PP_MKLNK_EXE, TestSupport::WinePrefixCopy::windowsPath(listFile)}),
             qPrintable(m_prefix->error()));
    for (const Link &l : kLinks)
        QVERIFY2(QFile::exists(m_library + '/' + l.file), qPrintable(l.file));
#else
    // The shortcut tests skip with this reason; the others still run.
    m_noShortcuts = "no mingw-w64 cross compiler: mklnk.exe, which makes the test shortcuts"
                    " under Wine, was not built";
#endif
}

// Every test starts from the template's registry, empty start-up folders
// and no backup folder.
void TestStartupManager::init()
{
    QVERIFY(m_prefix && m_prefix->isValid());
    // Writes each saved file back over a truncated file, so whatever a test saved is gone.
    for (auto it = m_pristineFiles.cbegin(); it != m_pristineFiles.cend(); ++it) {
        QFile file(m_prefix->dir() + '/' + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(it.value()), it.value().size());
    }
    // Removes and remakes both start-up folders, empty.
    for (const QString &folder : m_startupHost) {
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
    }
    // The backup path is cleared both as a folder and as a plain file, since
    // failedMoveTakesRecordBack leaves a file there.
    QDir(hostPath(windowsFolder())).removeRecursively();
    QFile::remove(hostPath(windowsFolder()));

    std::string error;
    // Reopened from the restored files and made current again, which also drops the FaultyTarget
    // or reopened target of an earlier test.
    m_target = platform::WinePrefix::open(m_prefix->dir().toStdString(), error);
    QVERIFY2(m_target, error.c_str());
    platform::setCurrentTarget(m_target);
}

bool TestStartupManager::applyReg(const QString &regText)
{
    // Parses the .reg text and applies it to m_target's registry; any error is printed and gives
    // false.
    platform::RegFile file;
    std::string error;
    if (!platform::parseRegText(Tidy::toU16View(regText), file, error)
        || !platform::applyRegFile(*m_target->registry(), file, error)) {
        qWarning("fixture rejected: %s", error.c_str());
        return false;
    }
    return true;
}

QString TestStartupManager::hostPath(const QString &windowsPath) const
{
    return QString::fromStdString(m_target->fileSystem()->hostPath(Tidy::toU16View(windowsPath)));
}

QString TestStartupManager::placeShortcut(const QString &file, int csidl)
{
    const QString folder = Tidy::specialFolder(csidl);
    const QString host = hostPath(folder) + '/' + file;
    // Gives an empty result when the copy fails; QFile::copy also fails when the file already
    // exists.
    if (!QFile::copy(m_library + '/' + file, host))
        return QString();
    // The file was copied behind the target's back, so invalidate() lets the next listing see it.
    m_target->fileSystem()->invalidate();
    // The folder ends in a backslash, so this is the shortcut's Windows path.
    return folder + file;
}

void TestStartupManager::loadOrder()
{
    if (!m_noShortcuts.isEmpty())
        QSKIP(qPrintable(m_noShortcuts));
    // Loads the fixture, then places two user shortcuts and one common one.
    QVERIFY(applyReg(QString::fromUtf8(kLoadFixture)));
    const QString user = placeShortcut("Alpha.lnk", platform::csidl::Startup);
    const QString user2 = placeShortcut("beta.app.lnk", platform::csidl::Startup);
    const QString common = placeShortcut("Gamma.lnk", platform::csidl::CommonStartup);
    QVERIFY(!user.isEmpty() && !user2.isEmpty() && !common.isEmpty());
    // Neither a folder nor another file counts.
    QVERIFY(QDir().mkpath(m_startupHost[0] + "/folder.lnk"));
    QVERIFY(QFile::copy(m_library + "/Alpha.lnk", m_startupHost[0] + "/Alpha.lnk.txt"));

    const QString userKeys = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\";
    const QString userWow = "HKEY_CURRENT_USER\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\";
    const QString machineKeys = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\";
    const QString machineWow = "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\";
    // Each scope in the reverse order of loading; MSConfig subkeys without
    // the values of their kind are left out.
    const QStringList expected{
            "0|1|off|old|C:\\x\\old.lnk|C:\\old.exe|C:^x^old.lnk",
            "0|0|off|R1|HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run|C:\\r1.exe|R1",
            "0|1|on|beta|" + user2 + '|' + link("beta.app.lnk").command() + '|',
            "0|1|on|Alpha|" + user + '|' + link("Alpha.lnk").command() + '|',
            "0|0|off|U6|" + userWow + "Run-|C:\\u6.exe|",
            "0|0|on|U5|" + userWow + "Run|C:\\u5.exe|",
            "0|0|off|U4|" + userKeys + "Run-|C:\\u4.exe|",
            "0|0|on|U3|" + userKeys + "RunOnce|C:\\u3.exe|",
            "0|0|on|U2|" + userKeys + "Run|C:\\u2.exe /s|",
            "0|0|on|U1|" + userKeys + "Run|C:\\u1.exe|",
            "1|1|off|common|C:\\y\\common.lnk|C:\\common.exe|C:^y^common.lnk",
            "1|1|on|Gamma|" + common + '|' + link("Gamma.lnk").command() + '|',
            "1|0|off|R2|HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run|C:\\r2.exe|R2",
            "1|0|on|M3|" + machineWow + "RunOnce|C:\\m3.exe|",
            "1|0|off|M4|" + machineKeys + "Run-|C:\\m4.exe|",
            "1|0|on|M2|" + machineKeys + "RunOnce|C:\\m2.exe|",
            "1|0|on|M1|" + machineKeys + "Run|C:\\m1.exe|",
    };
    // beta.app.lnk is listed as "beta", so a name ends at the first dot. Only the off entries that
    // come from records, R1, R2, old and common, carry a record name in the last field.
    RStartupManager manager;
    QStringList actual;
    for (const RStartupItem &item : manager.items())
        actual.append(describe(item));
    QCOMPARE(actual, expected);

    // Items travel in QVariant under their registered name.
    const QVariant variant = QVariant::fromValue(findItem(manager, "U1"));
    // The type must be registered under "Tidy::RStartupItem" for fromName to find it, and the item
    // must compare equal after the round trip.
    QCOMPARE(QMetaType::fromName("Tidy::RStartupItem"), variant.metaType());
    QVERIFY(variant.value<RStartupItem>() == findItem(manager, "U1"));
}

void TestStartupManager::switchRegistryEntry_data()
{
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hkey");
    QTest::addColumn<bool>("initiallyOn");

    // The rows cover HKCU Run, HKLM RunOnce (kMachineRun plus "Once"), the Wow6432Node view and a
    // Run- entry that starts off. hkey is the short root name the record stores.
    QTest::newRow("HKCU Run") << kUserRun << "Tool" << "HKCU" << true;
    QTest::newRow("HKLM RunOnce") << kMachineRun + "Once" << "Tool" << "HKLM" << true;
    QTest::newRow("HKLM Wow6432Node Run") << kMachineWowRun << "Tool" << "HKLM" << true;
    QTest::newRow("HKCU Run-") << kUserRun + '-' << "Tool" << "HKCU" << false;
    // A backslash must not nest the record; the unnamed value comes back
    // as the unnamed value.
    QTest::newRow("backslash in name") << kUserRun << "Tool\\x" << "HKCU" << true;
    QTest::newRow("default value") << kUserRun << "(default)" << "HKCU" << true;
}

// Off and on again, and for a Run- entry on, off and on; the saved
// registry checked after each step. Switching on again uses the record
// made at switch-off, before any reload.
void TestStartupManager::switchRegistryEntry()
{
    QFETCH(QString, keyPath);
    QFETCH(QString, name);
    QFETCH(QString, hkey);
    QFETCH(bool, initiallyOn);
    const QString command = "\"C:\\Program Files\\Tool\\tool.exe\" /background";
    // "(default)" marks the unnamed value, which is stored with an empty name.
    const bool isDefault = name == Tidy::defaultValueName();
    const QString storedName = isDefault ? QString() : name;
    // Backslashes in the name, and backslashes and quotes in the command, are escaped for .reg
    // text; the unnamed value is written as @.
    QVERIFY(applyReg(QString("Windows Registry Editor Version 5.00\n\n[%1]\n%2=\"%3\"\n")
                             .arg(keyPath, isDefault ? QString("@") : '"' + QString(name).replace('\\', "\\\\") + '"',
                                  QString(command).replace('\\', "\\\\").replace('"', "\\\""))));
    // A Run- entry goes to the Run key beside it when switched on.
    const QString onKey = initiallyOn ? keyPath : keyPath.chopped(1);

    // For the Run- row onKey is keyPath.chopped(1): "...\Run-" loses its '-' and becomes
    // "...\Run", where the value lives while on.
    RStartupManager manager;
    RStartupItem item = findItem(manager, name);
    QCOMPARE(item.isEnabled(), initiallyOn);
    QCOMPARE(item.command(), command);
    // An entry that starts on goes off and on; one that starts off goes on, off and on.
    const QList<bool> steps = initiallyOn ? QList<bool>{false, true} : QList<bool>{true, false, true};
    for (const bool on : steps) {
        // before is cut to whole seconds and after is not, so the record's stamp must lie between
        // them.
        const QDateTime before = secondsNow();
        QVERIFY2(item.setEnabled(on), qPrintable(item.errorString()));
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(item.isEnabled(), on);
        // Read from the saved files before branching, because the off branch checks it.
        const auto saved = SavedRegistry(m_prefix->dir()).values(onKey);
        if (on) {
            CHECK_HELPER(checkRegistryValue(m_prefix->dir(), onKey, storedName, command));
            QCOMPARE(item.location(), onKey);
            QVERIFY(item.configKeyName().isEmpty());
            // After switching on, no record is left under startupreg.
            QVERIFY(SavedRegistry(m_prefix->dir()).subKeys(kConfigReg).isEmpty());
        } else {
            // Off: the value is gone from onKey, or the key itself is gone.
            QVERIFY(!saved || !saved->contains(storedName));
            // The record stores onKey without its root, for example
            // "Software\Microsoft\Windows\CurrentVersion\Run" for kUserRun.
            CHECK_HELPER(checkRegistryRecord(m_prefix->dir(), item, hkey,
                                             onKey.section('\\', 1), before, after));
            // What we wrote reads back as the same switched-off entry.
            RStartupManager reloaded;
            QCOMPARE(describe(findItem(reloaded, name)), describe(item));
        }
    }
    // For the Run- row the Run- key remains but holds no values: switching on took the value out,
    // and switching off wrote a record instead of a Run- value.
    if (!initiallyOn) {
        const auto legacy = SavedRegistry(m_prefix->dir()).values(keyPath);
        QVERIFY(legacy && legacy->isEmpty());
    }
}

void TestStartupManager::sameNameEntries_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("two") << QStringList{kUserRun, kMachineRun};
    QTest::newRow("three") << QStringList{kUserRun, kMachineRun, kUserRun + "Once"};
}

// Entries of one name get subkeys of their own, and each goes back to its
// own key.
void TestStartupManager::sameNameEntries()
{
    QFETCH(QStringList, keys);
    QString reg = "Windows Registry Editor Version 5.00\n";
    // Each key gets "Same" with its own command: same0.exe, same1.exe and so on.
    for (int i = 0; i < keys.size(); ++i)
        reg += QString("\n[%1]\n\"Same\"=\"C:\\\\same%2.exe\"\n").arg(keys.at(i)).arg(i);
    QVERIFY(applyReg(reg));

    RStartupManager manager;
    QList<RStartupItem> items;
    // Items are collected in the order of keys, so items[i] belongs to keys[i].
    for (const QString &key : keys) {
        for (const RStartupItem &item : manager.items()) {
            if (item.location() == key)
                items.append(item);
        }
    }
    QCOMPARE(items.size(), keys.size());
    QStringList names;
    for (RStartupItem &item : items) {
        QVERIFY2(item.setEnabled(false), qPrintable(item.errorString()));
        names.append(item.configKeyName());
    }
    // Record names follow the switch-off order: the first keeps the plain name, and later ones get
    // _1 and _2.
    QStringList expected{"Same", "Same_1", "Same_2"};
    QCOMPARE(names, expected.mid(0, keys.size()));
    SavedRegistry saved(m_prefix->dir());
    for (int i = 0; i < keys.size(); ++i) {
        const auto values = saved.values(kConfigReg + '\\' + names.at(i));
        QVERIFY(values);
        // The stored key path and the command of each record show that it kept its own entry.
        QCOMPARE(values->value("key"), "sz:" + keys.at(i).section('\\', 1));
        QCOMPARE(values->value("command"), QString("sz:C:\\same%1.exe").arg(i));
    }

    for (RStartupItem &item : items)
        QVERIFY2(item.setEnabled(true), qPrintable(item.errorString()));
    for (int i = 0; i < keys.size(); ++i)
        CHECK_HELPER(checkRegistryValue(m_prefix->dir(), keys.at(i), "Same",
                                        QString("C:\\same%1.exe").arg(i)));
    // No record remains once every entry is back on.
    QVERIFY(SavedRegistry(m_prefix->dir()).subKeys(kConfigReg).isEmpty());
}

void TestStartupManager::switchShortcut_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("scope");

    QTest::newRow("current user") << "Alpha.lnk" << int(RStartupItem::CurrentUser);
    QTest::newRow("all users") << QString::fromUtf8("Café ü.lnk") << int(RStartupItem::AllUsers);
}

// Off: the record saved, the shortcut in the backup folder; on: the
// shortcut back, record and backup gone.
void TestStartupManager::switchShortcut()
{
    if (!m_noShortcuts.isEmpty())
        QSKIP(qPrintable(m_noShortcuts));
    QFETCH(QString, file);
    QFETCH(int, scope);
    // Scope 0 is the current user, as the data rows give, so m_startupHost[scope] is the matching
    // host folder.
    const int csidl = scope ? platform::csidl::CommonStartup : platform::csidl::Startup;
    const QString path = placeShortcut(file, csidl);
    QVERIFY(!path.isEmpty());
    const QByteArray bytes = fileBytes(hostPath(path));
    const QString extension = scope ? ".CommonStartup" : ".Startup";
    // For the user's Alpha.lnk this is the pss folder, "\Alpha.lnk" and ".Startup".
    const QString backup = windowsFolder() + '\\' + file + extension;
    // The record's subkey is the shortcut's Windows path with each '\' turned into '^', like
    // C:^x^old.lnk in kLoadFixture.
    const QString subKey = QString(path).replace('\\', '^');
    // The name runs up to the first dot: "Café ü.lnk" gives "Café ü".
    const QString name = file.section('.', 0, 0);

    RStartupManager manager;
    RStartupItem item = findItem(manager, name);
    QCOMPARE(describe(item), QString("%1|1|on|%2|%3|%4|").arg(scope).arg(name, path, link(file).command()));

    const QDateTime before = secondsNow();
    QVERIFY2(item.setEnabled(false), qPrintable(item.errorString()));
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(item.configKeyName(), subKey);
    // Off: the shortcut has left its folder, and the backup holds the same bytes.
    QVERIFY(!QFile::exists(m_startupHost[scope] + '/' + file));
    QCOMPARE(fileBytes(hostPath(backup)), bytes);
    auto values = SavedRegistry(m_prefix->dir()).values(kConfigFolder + '\\' + subKey);
    QVERIFY(values);
    const QDateTime when = takeTime(*values);
    QVERIFY(when >= before && when <= after);
    // location is the start-up folder without its trailing backslash.
    const QMap<QString, QString> expected{
            {"backup", "sz:" + backup},
            {"backupExtension", "sz:" + extension},
            {"item", "sz:" + name},
            {"command", "sz:" + link(file).command()},
            {"location", "sz:" + Tidy::specialFolder(csidl).chopped(1)},
            {"path", "sz:" + path},
    };
    QCOMPARE(*values, expected);
    {
        // A fresh manager has only the record to go on, and it must list the shortcut as off.
        RStartupManager reloaded;
        QCOMPARE(describe(findItem(reloaded, name)),
                 QString("%1|1|off|%2|%3|%4|%5").arg(scope).arg(name, path, link(file).command(), subKey));
    }

    QVERIFY2(item.setEnabled(true), qPrintable(item.errorString()));
    // On: the shortcut is restored byte for byte, the backup and record are gone, and a reload
    // lists it as before.
    QCOMPARE(fileBytes(m_startupHost[scope] + '/' + file), bytes);
    QVERIFY(!QFile::exists(hostPath(backup)));
    QVERIFY(SavedRegistry(m_prefix->dir()).subKeys(kConfigFolder).isEmpty());
    RStartupManager reloaded;
    QCOMPARE(describe(findItem(reloaded, name)), describe(item));
}

// The same shortcut switched off twice (an installer put it back): both
// records and both backups are kept; switching the later one on brings
// its shortcut back, and the earlier one then refuses to overwrite it.
void TestStartupManager::sameShortcutTwice()
{
    if (!m_noShortcuts.isEmpty())
        QSKIP(qPrintable(m_noShortcuts));
    const QString path = placeShortcut("Alpha.lnk", platform::csidl::Startup);
    // The item outlives the temporary manager it came from and is still switched on later.
    RStartupItem first = findItem(RStartupManager(), "Alpha");
    QVERIFY2(first.setEnabled(false), qPrintable(first.errorString()));
    // Placing the same shortcut again gives the same path.
    QCOMPARE(placeShortcut("Alpha.lnk", platform::csidl::Startup), path);
    RStartupItem second;
    const RStartupManager manager;
    // Of the two Alpha items, the one still on is the newly placed shortcut.
    for (const RStartupItem &item : manager.items()) {
        if (item.name() == "Alpha" && item.isEnabled())
            second = item;
    }
    QVERIFY2(second.setEnabled(false), qPrintable(second.errorString()));

    const QString subKey = QString(path).replace('\\', '^');
    QCOMPARE(first.configKeyName(), subKey);
    // The second record gets "_1", and its backup gets it before the extension:
    // Alpha.lnk_1.Startup.
    QCOMPARE(second.configKeyName(), subKey + "_1");
    QCOMPARE(SavedRegistry(m_prefix->dir()).subKeys(kConfigFolder), QStringList({subKey, subKey + "_1"}));
    const QString backups = hostPath(windowsFolder());
    QCOMPARE(QDir(backups).entryList(QDir::Files),
             QStringList({"Alpha.lnk.Startup", "Alpha.lnk_1.Startup"}));

    QVERIFY2(second.setEnabled(true), qPrintable(second.errorString()));
    QVERIFY(QFile::exists(m_startupHost[0] + "/Alpha.lnk"));
    // first fails because Alpha.lnk is back in place, and its error names that path.
    QVERIFY(!first.setEnabled(true));
    QVERIFY(first.errorString().contains(path));
    QVERIFY(!first.isEnabled());
    // first's backup and record stay, while second's are gone.
    QCOMPARE(QDir(backups).entryList(QDir::Files), QStringList({"Alpha.lnk.Startup"}));
    QCOMPARE(SavedRegistry(m_prefix->dir()).subKeys(kConfigFolder), QStringList({subKey}));
}

void TestStartupManager::homeFolderRecreated()
{
    if (!m_noShortcuts.isEmpty())
        QSKIP(qPrintable(m_noShortcuts));
    const QString path = placeShortcut("Alpha.lnk", platform::csidl::Startup);
    QVERIFY2(findItem(RStartupManager(), "Alpha").setEnabled(false), "switch-off failed");
    // The whole start-up folder is deleted after switch-off, so switching on must make it again
    // and restore the shortcut to the same path.
    QVERIFY(QDir(m_startupHost[0]).removeRecursively());

    RStartupManager manager;
    RStartupItem item = findItem(manager, "Alpha");
    QVERIFY(!item.isEnabled());
    QVERIFY2(item.setEnabled(true), qPrintable(item.errorString()));
    QVERIFY(QFile::exists(m_startupHost[0] + "/Alpha.lnk"));
    QCOMPARE(item.location(), path);
}

// While Wine runs the prefix its registry cannot be saved: the switch
// fails with the reason, and neither the registry nor the shortcut moves.
void TestStartupManager::refusedSaveKeepsShortcut()
{
    if (!m_noShortcuts.isEmpty())
        QSKIP(qPrintable(m_noShortcuts));
    QVERIFY(applyReg(QString("Windows Registry Editor Version 5.00\n\n[%1]\n\"Tool\"=\"C:\\\\tool.exe\"\n")
                             .arg(kUserRun)));
    const QString path = placeShortcut("Alpha.lnk", platform::csidl::Startup);
    RStartupManager manager;

    // "-p" keeps the server running with no Wine program attached. The loop polls up to 100 times
    // at 100 ms, 10 s in all, until the prefix's server is seen.
    QVERIFY(runWineServer(m_prefix->dir(), {"-p"}));
    for (int i = 0; i < 100 && !platform::wineServerRunning(m_prefix->dir().toStdString()); ++i)
        QThread::msleep(100);
    QVERIFY(platform::wineServerRunning(m_prefix->dir().toStdString()));
    // One shortcut and one registry entry, both of which must be refused.
    for (const char *name : {"Alpha", "Tool"}) {
        RStartupItem item = findItem(manager, name);
        QVERIFY(!item.setEnabled(false));
        QVERIFY2(item.errorString().contains("Wine is running"), qPrintable(item.errorString()));
        QVERIFY(item.isEnabled());
        QVERIFY(item.configKeyName().isEmpty());
    }
    // "-k" ends the server, and waitForServer waits for it to go.
    runWineServer(m_prefix->dir(), {"-k"});
    m_prefix->waitForServer();

    QVERIFY(QFile::exists(m_startupHost[0] + "/Alpha.lnk"));
    QVERIFY(!QDir(hostPath(windowsFolder())).exists());
    // Nothing is left over in memory either, to be saved by a later switch.
    QVERIFY(!Tidy::RKey(kConfigFolder).isOpen());
    QVERIFY(!Tidy::RKey(kConfigReg).isOpen());
    Tidy::RKeyValue value;
    value.name = "Tool";
    // Tool's value is still in the Run key in memory.
    QVERIFY(Tidy::RKey(kUserRun).readValue(value));
    QVERIFY(findItem(RStartupManager(), "Alpha").location() == path);
}

// A shortcut that cannot be moved after its record was saved: the record
// is taken back out of the saved registry.
void TestStartupManager::failedMoveTakesRecordBack()
{
    if (!m_noShortcuts.isEmpty())
        QSKIP(qPrintable(m_noShortcuts));
    placeShortcut("Alpha.lnk", platform::csidl::Startup);
    // A file where the backup folder belongs.
    QFile blocker(hostPath(windowsFolder()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // invalidate() so the target sees the blocking file.
    m_target->fileSystem()->invalidate();

    RStartupItem item = findItem(RStartupManager(), "Alpha");
    QVERIFY(!item.setEnabled(false));
    QVERIFY2(item.errorString().contains(windowsFolder()), qPrintable(item.errorString()));
    QVERIFY(item.isEnabled());
    QVERIFY(QFile::exists(m_startupHost[0] + "/Alpha.lnk"));
    // The saved registry keeps no record from the failed switch.
    QCOMPARE(SavedRegistry(m_prefix->dir()).subKeys(kConfigFolder), QStringList());
}

void TestStartupManager::switchOnFailureKeepsRecord_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("refuseSave");
    QTest::addColumn<bool>("refuseMove");
    // A registry entry and a shortcut with the save refused, and a shortcut whose move is refused.
    QTest::newRow("registry entry, save refused") << int(RStartupItem::RegistryEntry) << true << false;
    QTest::newRow("shortcut, save refused") << int(RStartupItem::ShortcutEntry) << true << false;
    QTest::newRow("shortcut cannot be moved") << int(RStartupItem::ShortcutEntry) << false << true;
}

// Switching an entry back on fails after the record was taken out: the
// switched-off record comes back, in memory and in the saved registry,
// the entry stays off, and a later try succeeds.
void TestStartupManager::switchOnFailureKeepsRecord()
{
    QFETCH(int, kind);
    QFETCH(bool, refuseSave);
    QFETCH(bool, refuseMove);
    const bool shortcut = kind == RStartupItem::ShortcutEntry;
    const QString command = "C:\\windows\\notepad.exe /x";
    // The shortcut is made by hand, so this test runs without mklnk; its %windir% target is
    // expected to list as "C:\windows\notepad.exe /x".
    const QByteArray linkBytes = environmentLink("%windir%\\notepad.exe", "/x");
    QString path;
    if (shortcut) {
        path = Tidy::specialFolder(platform::csidl::Startup) + "Delta.lnk";
        QFile file(m_startupHost[0] + "/Delta.lnk");
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(linkBytes) == linkBytes.size());
        file.close();
        m_target->fileSystem()->invalidate();
    } else {
        QVERIFY(applyReg(QString("Windows Registry Editor Version 5.00\n\n[%1]\n\"Delta\"=\"%2\"\n")
                                 .arg(kUserRun, QString(command).replace('\\', "\\\\"))));
    }
    RStartupManager manager;
    RStartupItem item = findItem(manager, "Delta");
    QCOMPARE(item.command(), command);
    QVERIFY2(item.setEnabled(false), qPrintable(item.errorString()));
    const QString configKeyName = item.configKeyName();
    // The record lives under startupfolder for a shortcut and under startupreg for an entry, then
    // its record name.
    const QString record = (shortcut ? kConfigFolder : kConfigReg) + '\\' + configKeyName;
    const auto saved = SavedRegistry(m_prefix->dir()).values(record);
    QVERIFY(saved);
    const QString backup = windowsFolder() + "\\Delta.lnk.Startup";

    // The faulty target wraps m_target and shares its registry. It is current only for the failing
    // switch-on, and m_target is current again before the checks.
    auto faulty = std::make_shared<FaultyTarget>(m_target);
    faulty->refuseSave = refuseSave;
    faulty->refuseMove = refuseMove;
    platform::setCurrentTarget(faulty);
    QVERIFY(!item.setEnabled(true));
    platform::setCurrentTarget(m_target);
    QVERIFY(!item.errorString().isEmpty());
    QVERIFY(!item.isEnabled());
    // The record keeps its name, so the later try works on the same record.
    QCOMPARE(item.configKeyName(), configKeyName);

    // What the registry holds now, saved: the record as it was, and no
    // value in the Run key.
    std::string error;
    // Saving m_target writes out what memory holds now, so the files read below show whether the
    // record came back in memory too.
    QVERIFY2(m_target->save(&error), error.c_str());
    const SavedRegistry after(m_prefix->dir());
    const auto kept = after.values(record);
    QVERIFY(kept);
    QCOMPARE(*kept, *saved);
    const auto run = after.values(kUserRun);
    QVERIFY(!run || !run->contains("Delta"));
    if (shortcut) {
        QCOMPARE(fileBytes(hostPath(backup)), linkBytes);
        QVERIFY(!QFile::exists(m_startupHost[0] + "/Delta.lnk"));
    }

    // The second try, with the plain target current, succeeds and leaves no records.
    QVERIFY2(item.setEnabled(true), qPrintable(item.errorString()));
    QVERIFY(SavedRegistry(m_prefix->dir()).subKeys(shortcut ? kConfigFolder : kConfigReg).isEmpty());
    if (shortcut)
        QCOMPARE(fileBytes(m_startupHost[0] + "/Delta.lnk"), linkBytes);
    else
        CHECK_HELPER(checkRegistryValue(m_prefix->dir(), kUserRun, "Delta", command));
}

// Shortcuts that cannot be read are still listed (without a command) and
// can be switched off and on without losing a byte; a shortcut that names
// its target only through environment variables gets it expanded.
void TestStartupManager::unreadableShortcuts()
{
    // Every file here is made by hand, so this test needs no mklnk.
    const QByteArray good = environmentLink("%windir%\\notepad.exe", "/x");
    QByteArray garbage;
    // 300 bytes from a fixed formula, the same on every run.
    for (int i = 0; i < 300; ++i)
        garbage += char((i * 37 + 11) & 0xFF);
    // In the folder's order (by name).
    const QList<QPair<QString, QByteArray>> files = {
        {"Cut.lnk", good.left(good.size() / 2)},
        {"Empty.lnk", QByteArray()},
        {"Garbage.lnk", garbage},
        {"Header.lnk", good.left(40)},
        {"Idlist.lnk", environmentLink("%windir%\\notepad.exe", "/x", 0x7000)},
        {"Variables.lnk", good},
    };
    // Written straight into the user's start-up folder; invalidate() follows once all are there.
    for (const auto &file : files) {
        QFile out(m_startupHost[0] + '/' + file.first);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file.second), file.second.size());
    }
    m_target->fileSystem()->invalidate();

    const QString folder = Tidy::specialFolder(platform::csidl::Startup);
    RStartupManager manager;
    QStringList listed;
    for (const RStartupItem &item : manager.items()) {
        if (item.kind() == RStartupItem::ShortcutEntry)
            listed << describe(item);
    }
    QStringList expected;
    for (const auto &file : files) {
        const QString name = file.first.section('.', 0, 0);
        // Only Variables gets a command; every other file is listed without one.
        const QString command =
                name == "Variables" ? QStringLiteral("C:\\windows\\notepad.exe /x") : QString();
        // prepend reverses the folder's order, as shortcuts are listed last file first.
        expected.prepend(QString("0|1|on|%1|%2|%3|").arg(name, folder + file.first, command));
    }
    QCOMPARE(listed, expected);

    RStartupItem garbageItem = findItem(manager, "Garbage");
    QVERIFY2(garbageItem.setEnabled(false), qPrintable(garbageItem.errorString()));
    // Switching off and on keeps the garbage bytes intact, in the backup and back in place.
    QCOMPARE(fileBytes(hostPath(windowsFolder() + "\\Garbage.lnk.Startup")), garbage);
    QVERIFY2(garbageItem.setEnabled(true), qPrintable(garbageItem.errorString()));
    QCOMPARE(fileBytes(m_startupHost[0] + "/Garbage.lnk"), garbage);
}

// A switched-off shortcut's record comes from the registry: it may only
// move a backup from the backup folder into a start-up folder, never a file
// from or to anywhere else.
void TestStartupManager::recordsMoveOnlyStartupShortcuts_data()
{
    // STARTUP: the user's start-up folder; PSS: the backup folder; HOST: a
    // folder outside the prefix (drive Z:).
    QTest::addColumn<QString>("backup");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("moves");
    // Only the first row moves: a backup in pss ending in .Startup and a path in the user's
    // start-up folder. The other rows point the path at another C: folder, at the host through Z:,
    // out of the folder through "..", or through forward slashes. The last two put the backup
    // outside pss or drop its extension.
    QTest::newRow("record as written") << "PSS\\Alpha.lnk.Startup" << "STARTUP\\Alpha.lnk" << true;
    QTest::newRow("path in another folder")
        << "PSS\\Alpha.lnk.Startup" << "C:\\users\\Public\\Alpha.lnk" << false;
    QTest::newRow("path on the host") << "PSS\\Alpha.lnk.Startup" << "HOST\\Alpha.lnk" << false;
    QTest::newRow("path climbing out")
        << "PSS\\Alpha.lnk.Startup" << "STARTUP\\..\\..\\Alpha.lnk" << false;
    QTest::newRow("path with a slash")
        << "PSS\\Alpha.lnk.Startup" << "STARTUP\\../../Alpha.lnk" << false;
    QTest::newRow("backup on the host") << "HOST\\victim.txt" << "STARTUP\\victim.lnk" << false;
    QTest::newRow("backup without its extension")
        << "PSS\\Alpha.lnk" << "STARTUP\\Alpha.lnk" << false;
}

void TestStartupManager::recordsMoveOnlyStartupShortcuts()
{
    QFETCH(QString, backup);
    QFETCH(QString, path);
    QFETCH(bool, moves);
    QString startup = Tidy::specialFolder(platform::csidl::Startup);
    // The trailing backslash is dropped, so "STARTUP\Alpha.lnk" gets a single backslash.
    startup.chop(1);
    // A fresh host folder for each row, reached from the prefix through its Windows path.
    const QString host = m_prefix->scratchDir() + "/host";
    QDir(host).removeRecursively();
    QVERIFY(QDir().mkpath(host));
    for (QString *p : {&backup, &path}) {
        p->replace("STARTUP", startup).replace("PSS", windowsFolder());
        p->replace("HOST", TestSupport::WinePrefixCopy::windowsPath(host));
    }
    const QString backupHost = hostPath(backup);
    QVERIFY(QDir().mkpath(QFileInfo(backupHost).path()));
    QFile file(backupHost);
    // Eight known bytes, so the checks below can tell whether the file moved.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("shortcut") == 8);
    file.close();
    m_target->fileSystem()->invalidate();
    QString subKey = path;
    subKey.replace('\\', '^');
    QString escapedBackup = backup, escapedPath = path;
    escapedBackup.replace("\\", "\\\\");
    escapedPath.replace("\\", "\\\\");
    // The record is built like kLoadFixture's, with backslashes doubled for .reg text and the
    // path's '^' form as its subkey.
    QVERIFY(applyReg(QStringLiteral("Windows Registry Editor Version 5.00\n\n[%1\\%2]\n"
                                    "\"backup\"=\"%3\"\n\"backupExtension\"=\".Startup\"\n"
                                    "\"item\"=\"Alpha\"\n\"path\"=\"%4\"\n")
                         .arg(kConfigFolder, subKey, escapedBackup, escapedPath)));

    RStartupItem item = findItem(RStartupManager(), "Alpha");
    QVERIFY(!item.isEnabled());
    QCOMPARE(item.setEnabled(true), moves);
    // cleanPath folds "..", so the climbing rows are checked where the move would land.
    const QString target = QDir::cleanPath(hostPath(path));
    QCOMPARE(QFile::exists(backupHost), !moves);
    if (moves) {
        QVERIFY(QFile::exists(target));
    } else {
        // Refused: the error names the startupfolder key, the host folder holds only what was
        // already there, and the record stays.
        QVERIFY2(item.errorString().contains(kConfigFolder), qPrintable(item.errorString()));
        QCOMPARE(QDir(host).entryList(QDir::Files), backup.contains("victim") ? QStringList({"victim.txt"}) : QStringList());
        QVERIFY(Tidy::RKey(kConfigFolder + '\\' + subKey).isOpen());
    }
}

// Wine's own reg reads our records with the values of the MSConfig
// layout, and we read and switch on a record that Wine's regedit wrote.
void TestStartupManager::wineReadsOurLayout()
{
    if (!m_noShortcuts.isEmpty())
        QSKIP(qPrintable(m_noShortcuts));
    QVERIFY(applyReg(QString("Windows Registry Editor Version 5.00\n\n[%1]\n\"Tool\"=\"C:\\\\tool.exe /bg\"\n")
                             .arg(kUserRun)));
    const QString path = placeShortcut("Alpha.lnk", platform::csidl::Startup);
    {
        RStartupManager manager;
        for (const char *name : {"Tool", "Alpha"}) {
            RStartupItem item = findItem(manager, name);
            QVERIFY2(item.setEnabled(false), qPrintable(item.errorString()));
        }
    }

    QString output;
    // "reg query ... /s" lists every key below MSConfig with its values.
    QVERIFY2(m_prefix->runWine({"reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Shared Tools\\MSConfig", "/s"},
                               &output),
             qPrintable(m_prefix->error()));
    // "    name    REG_TYPE    data" lines below each key line.
    QMap<QString, QMap<QString, QString>> keys;
    QString current;
    static const QRegularExpression valueLine("^    (\\S+)    (REG_\\w+)    (.*)$");
    for (QString line : output.split('\n')) {
        // Wine's output ends its lines with CR LF.
        line.remove('\r');
        const QRegularExpressionMatch match = valueLine.match(line);
        // A key line such as "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared
        // Tools\MSConfig\startupreg\Tool" gives, from section 5 on, "startupreg\Tool".
        if (line.startsWith("HKEY_"))
            current = line.section('\\', 5);
        else if (match.hasMatch())
            keys[current][match.captured(1)] = match.captured(2) + ' ' + match.captured(3);
    }
    QMap<QString, QString> reg = keys.value("startupreg\\Tool");
    QMap<QString, QString> folder = keys.value("startupfolder\\" + QString(path).replace('\\', '^'));
    // The time values only have to be dwords here; everything else must match exactly.
    for (auto *values : {&reg, &folder}) {
        for (const char *name : {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"})
            QVERIFY2(values->take(name).startsWith("REG_DWORD 0x"), name);
    }
    const QMap<QString, QString> expectedReg{
            {"item", "REG_SZ Tool"},
            {"hkey", "REG_SZ HKCU"},
            {"key", "REG_SZ Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
            {"command", "REG_SZ C:\\tool.exe /bg"},
            {"inimapping", "REG_SZ 0"},
    };
    QCOMPARE(reg, expectedReg);
    const QMap<QString, QString> expectedFolder{
            {"backup", "REG_SZ " + windowsFolder() + "\\Alpha.lnk.Startup"},
            {"backupExtension", "REG_SZ .Startup"},
            {"item", "REG_SZ Alpha"},
            {"command", "REG_SZ " + link("Alpha.lnk").command()},
            {"location", "REG_SZ " + Tidy::specialFolder(platform::csidl::Startup).chopped(1)},
            {"path", "REG_SZ " + path},
    };
    QCOMPARE(folder, expectedFolder);

    const QString file = m_prefix->scratchDir() + "/foreign.reg";
    // Written as UTF-16 for regedit, and /S imports it without asking.
    QVERIFY(TestSupport::writeUtf16File(file, QString::fromUtf8(kForeignEntry)));
    QVERIFY2(m_prefix->runWine({"regedit", "/S", TestSupport::WinePrefixCopy::windowsPath(file)}),
             qPrintable(m_prefix->error()));
    std::string error;
    // Wine changed the files, so the target is reopened to read them.
    m_target = platform::WinePrefix::open(m_prefix->dir().toStdString(), error);
    QVERIFY2(m_target, error.c_str());
    platform::setCurrentTarget(m_target);

    RStartupManager manager;
    RStartupItem item = findItem(manager, "Foreign");
    QCOMPARE(describe(item),
             "1|0|off|Foreign|HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
             "|C:\\foreign.exe -x|Foreign");
    QVERIFY2(item.setEnabled(true), qPrintable(item.errorString()));
    CHECK_HELPER(checkRegistryValue(m_prefix->dir(), kMachineRun, "Foreign", "C:\\foreign.exe -x"));
    // Foreign's record is gone, while Tool's from above remains.
    QCOMPARE(SavedRegistry(m_prefix->dir()).subKeys(kConfigReg), QStringList({"Tool"}));
}

QTEST_GUILESS_MAIN(TestStartupManager)
#include "test_startupmanager.moc"
