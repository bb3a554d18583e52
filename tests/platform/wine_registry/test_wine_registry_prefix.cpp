// The Wine registry backend on real prefixes made by wineboot, with Wine's
// own regedit and reg as the oracle in both directions.
#include "platform/regfile.h"
#include "platform/strings.h"
#include "platform/wine/wine_registry.h"
#include "winetestutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>

using namespace platform;
using namespace winetest;

namespace {

// Tests the Wine registry backend on real Wine prefixes copied from a template prefix, using
// Wine's own regedit, reg and wineserver as the independent check. Each test makes its own
// PrefixCopy and loads the three hive files through WineRegistry::load. It then either compares
// our output with the files, walks the tree against a plain text count, writes values and lets
// Wine export them, or lets Wine import a .reg file and reads it back. Wine runs through batch
// files, and the test waits for wineserver to exit before reading the hives. The order of
// HiveFiles matches the index k passed to WineRegistry::Hive(k) and the hives table in
// everyKeyAndValueIsReadable.
const char *const HiveFiles[] = {"system.reg", "user.reg", "userdef.reg"};

// Uses the wineserver found on PATH, and falls back to a fixed install path when none is found.
QString wineServerProgram()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("wineserver"));
    return onPath.isEmpty() ? QStringLiteral("/usr/lib/wine/wineserver64") : onPath;
}

// WINEPREFIX points every Wine call at the private copy, WINEDEBUG=-all silences debug output, the
// empty override turns off mscoree and mshtml, and removing DISPLAY leaves Wine programs without
// an X display.
QProcessEnvironment wineEnvironment(const QString &prefix)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), prefix);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

// Returns true only when the program ends within timeoutMs and exits normally; a nonzero exit code
// still counts as success. On timeout the process is killed and reaped before false is returned.
// Merged output is never read.
bool run(const QString &prefix, const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(wineEnvironment(prefix));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit;
}

// A private copy of the template prefix; stops its wineserver (only that
// one) when it goes.
class PrefixCopy {
public:
    // m_ok needs the variable to be set, the temporary directory to exist, and "cp -a source/." to
    // succeed. Copying "source/." puts the contents, hidden files included, into the existing
    // directory and keeps their attributes.
    PrefixCopy()
    {
        const QString source = qEnvironmentVariable("PP_TEST_WINEPREFIX");
        m_ok = !source.isEmpty() && m_dir.isValid()
            && QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), source + "/.", m_dir.path()}) == 0;
    }
    // WINEPREFIX selects this copy's wineserver, so -k stops only that one. The destructor body
    // runs before m_dir is destroyed, so the server is gone before the directory is removed.
    ~PrefixCopy() { run(path(), wineServerProgram(), {QStringLiteral("-k")}, 30000); }
    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    std::string stdPath() const { return m_dir.path().toStdString(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QByteArray read(const QString &name) const { return readFile(file(name)); }
    // Returns null and logs the loader's error when the prefix cannot be read.
    std::unique_ptr<WineRegistry> load() const
    {
        std::string error;
        auto reg = WineRegistry::load(stdPath(), error);
        if (!reg)
            qWarning("load failed: %s", error.c_str());
        return reg;
    }
    // Runs a batch file (CRLF lines) with Wine's cmd, then waits until the
    // server has written the registry and exited.
    bool wineBatch(const QStringList &lines) const
    {
        // The prefix's drive_c folder is Wine's C: drive, so this file is C:\pp-test.bat. The
        // trailing CRLF ends the last line as well.
        if (!writeFile(file("drive_c/pp-test.bat"), lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n"))
            return false;
        // wineserver -w blocks until the server exits. The hive files are read only after that. If
        // cmd fails, the wait is skipped and false is returned.
        return run(path(), QStringLiteral("wine"), {QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("C:\\pp-test.bat")})
            && run(path(), wineServerProgram(), {QStringLiteral("-w")});
    }

private:
    // Removed together with its contents when the PrefixCopy is destroyed.
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// Skips the test when no template prefix is configured, and fails it when the copy failed. QSKIP
// and QVERIFY2 return from the enclosing test function, so this must be used there directly.
#define REQUIRE_PREFIX(copy)                                                              \
    do {                                                                                  \
        if (qEnvironmentVariableIsEmpty("PP_TEST_WINEPREFIX"))                            \
            QSKIP("PP_TEST_WINEPREFIX is not set (run through CTest)");                   \
        QVERIFY2((copy).ok(), "cannot copy the template prefix");                         \
    } while (false)

// Returns 0 when stat fails. It tells whether a save left a hive file in place (same inode) or
// replaced it with a new file.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Sections of a file ("\n[" starts one), by their key line without time.
QHash<QByteArray, QByteArray> sections(const QByteArray &text)
{
    // Keys are the key line up to "] ", so the time is left out. For "\n[A] 5\n#time=1\n\n[B] 6"
    // the key "[A" maps to "[A] 5\n#time=1\n", including its final newline. Text before the first
    // "\n[" is dropped.
    QHash<QByteArray, QByteArray> out;
    qsizetype at = text.indexOf("\n[");
    while (at >= 0) {
        // A section ends only at a blank line followed by "[". The next search starts from the
        // second newline of that pair.
        const qsizetype next = text.indexOf("\n\n[", at + 1);
        const QByteArray body = text.mid(at + 1, next < 0 ? -1 : next + 1 - (at + 1));
        out.insert(body.left(body.indexOf("] ")), body);
        at = next < 0 ? -1 : next + 1;
    }
    return out;
}

// One value the export test writes and later expects back. Entries with exportable false are
// skipped in the regedit comparison, but still checked after Wine has rewritten the hives.
struct Expected {
    QString key;  // below the root
    QString name; // "" = default value
    std::uint32_t type;
    QByteArray data;
    bool exportable; // regedit /E writes it without loss
};

// Joins the UTF-16 bytes of each item and adds two zero bytes, one UTF-16 NUL, that end the list.
QByteArray multiSz(const QStringList &items)
{
    QByteArray out;
    for (const QString &item : items)
        out += utf16Bytes(item);
    return out + QByteArray(2, '\0');
}

// Values of a ".reg" file by key path (upper-cased) and value name (upper-cased).
QHash<QString, QHash<QString, RegFileValue>> regFileValues(const QByteArray &bytes, QSet<QString> *keys,
                                                           QString *error)
{
    // On a parse failure, error is set and an empty map is returned. error is written only on
    // failure, so callers start it empty. Paths and names are upper-cased so lookups ignore the
    // case regedit writes.
    QHash<QString, QHash<QString, RegFileValue>> out;
    RegFile file;
    std::string e;
    if (!parseRegFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), file, e)) {
        *error = QString::fromStdString(e);
        return out;
    }
    for (const RegFileKey &key : file.keys) {
        const QString path = qs(key.path).toUpper();
        // keys may be null when only values are wanted.
        if (keys)
            keys->insert(path);
        for (const RegFileValue &value : key.values)
            out[path].insert(qs(value.name).toUpper(), value);
    }
    return out;
}

} // namespace

// Each slot builds and tears down its own PrefixCopy, so no test depends on another's changes.
class TestWineRegistryPrefix : public QObject {
    Q_OBJECT

private slots:
    void roundTripIsByteIdentical();
    void everyKeyAndValueIsReadable();
    void ourChangesAreSeenByWine();
    void wineChangesAreSeenByUs();
    void refusesWhileWineserverRuns();
};

void TestWineRegistryPrefix::roundTripIsByteIdentical()
{
    PrefixCopy prefix;
    REQUIRE_PREFIX(prefix);
    auto reg = prefix.load();
    QVERIFY(reg);
    QByteArray original[3];
    // hiveText of an unchanged load must equal the file exactly. This shows that parsing and
    // writing lose nothing.
    for (int k = 0; k < 3; ++k) {
        original[k] = prefix.read(HiveFiles[k]);
        QVERIFY(!original[k].isEmpty());
        QCOMPARE(QByteArray::fromStdString(reg->hiveText(WineRegistry::Hive(k))), original[k]);
    }

    // Nothing changed: nothing written. Forced: the same bytes.
    const ino_t systemInode = inodeOf(prefix.file("system.reg"));
    std::string error;
    QVERIFY2(reg->save(error), error.c_str());
    // A save with nothing changed writes no file, so the inode stays the same.
    QCOMPARE(inodeOf(prefix.file("system.reg")), systemInode);
    QVERIFY2(reg->save(error, WineRegistry::SaveScope::All), error.c_str());
    // SaveScope::All writes every hive anyway. The new inode shows that system.reg was replaced by
    // a new file, while the bytes stay the same.
    QVERIFY(inodeOf(prefix.file("system.reg")) != systemInode);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(prefix.read(HiveFiles[k]), original[k]);

    // One changed value: only its key's section changes, with a new time.
    const QString changedKey = QStringLiteral("Software\\Borland\\Database Engine\\Settings\\SYSTEM\\INIT");
    // Type 1 is REG_SZ. The data is the UTF-16 form of "9001".
    QCOMPARE(set(*reg, HKeyLocalMachine, changedKey, "SHAREDMEMLOCATION", 1, utf16Bytes("9001")), err::Success);
    QVERIFY2(reg->save(error), error.c_str());
    // Only the machine hive changed, so a default save leaves user.reg untouched.
    QCOMPARE(prefix.read("user.reg"), original[1]);
    const auto before = sections(original[0]);
    const auto after = sections(prefix.read("system.reg"));
    QCOMPARE(after.size(), before.size());
    int changed = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QVERIFY2(after.contains(it.key()), it.key().constData());
        if (after.value(it.key()) != it.value()) {
            // Section keys in system.reg are relative to the machine root and write each backslash
            // as two, behind a leading "[".
            QCOMPARE(it.key(), "[" + changedKey.toLatin1().replace("\\", "\\\\"));
            QVERIFY(after.value(it.key()).contains("\n\"SHAREDMEMLOCATION\"=\"9001\"\n"));
            // Takes "#time=" and the 16 characters after it (6 + 16 = 22). The changed section
            // must no longer contain them.
            const QByteArray oldTime = it.value().mid(it.value().indexOf("#time="), 22);
            QVERIFY(!after.value(it.key()).contains(oldTime)); // a new time
            ++changed;
        }
    }
    QCOMPARE(changed, 1);
}

void TestWineRegistryPrefix::everyKeyAndValueIsReadable()
{
    PrefixCopy prefix;
    REQUIRE_PREFIX(prefix);
    auto reg = prefix.load();
    QVERIFY(reg);

    // Independent count: every key path named in a section and all their
    // parents, and every value line.
    auto countFile = [](const QByteArray &text, int &keys, int &values) {
        QSet<QByteArray> paths;
        values = 0;
        for (const QByteArray &line : text.split('\n')) {
            if (line.startsWith('[')) {
                // lastIndexOf keeps a "] " inside a key name from cutting the path short. The
                // length of index minus one drops the opening "[".
                const QByteArray path = line.mid(1, line.lastIndexOf("] ") - 1);
                qsizetype at = 0;
                // Separators appear doubled in the file, so each doubled backslash marks a parent
                // path.
                while ((at = path.indexOf("\\\\", at)) >= 0) {
                    paths.insert(path.left(at));
                    at += 2;
                }
                paths.insert(path);
            } else if (line.startsWith('"') || line.startsWith('@')) {
                ++values;
            }
        }
        keys = int(paths.size());
    };

    // Walk through the Registry interface; link keys are counted but not
    // entered (they lead elsewhere in the tree).
    std::function<void(RegHandle, const std::u16string &, int &, int &)> walk =
        [&](RegHandle key, const std::u16string &nsPath, int &keys, int &values) {
            std::u16string name;
            std::uint32_t type = 0;
            std::vector<std::uint8_t> data, again;
            for (std::uint32_t i = 0; reg->enumValue(key, i, name, &type, &data) == err::Success; ++i) {
                std::uint32_t type2 = 0;
                QCOMPARE(reg->queryValue(key, name, &type2, &again), err::Success);
                QCOMPARE(type2, type);
                QVERIFY(again == data);
                ++values;
            }
            for (std::uint32_t i = 0; reg->enumKey(key, i, name) == err::Success; ++i) {
                ++keys;
                const std::u16string childPath = nsPath + u"\\" + name;
                bool link = false;
                {
                    // The shared lock is held only while reading the node that findNode returns.
                    // The scope ends before openKey and the recursive call.
                    std::shared_lock<std::shared_mutex> guard(reg->lock());
                    const RegNode *node = reg->findNode(childPath);
                    QVERIFY(node);
                    link = node->flags & RegNode::Link;
                    // A link is not opened, so its own values are counted straight from the node.
                    if (link)
                        values += int(node->values.size());
                }
                if (link)
                    continue;
                ScopedKey child(*reg);
                QCOMPARE(reg->openKey(key, name, KeyRead, child.out()), err::Success);
                walk(child.get(), childPath, keys, values);
                // A failed QCOMPARE inside the lambda returns only from the lambda, so each level
                // checks for failure and unwinds.
                if (QTest::currentTestFailed())
                    return;
            }
        };

    // The current user's hive sits under a path built from this SID.
    const std::u16string sid = reg->userSid();
    const struct {
        RegHandle root;
        std::u16string sub;
        std::u16string nsPath;
    } hives[] = {
        {HKeyLocalMachine, u"", u"\\Registry\\Machine"},
        {HKeyCurrentUser, u"", u"\\Registry\\User\\" + sid},
        {HKeyUsers, u".Default", u"\\Registry\\User\\.Default"},
    };
    // k pairs system.reg with HKLM, user.reg with HKCU, and userdef.reg with HKU\.Default.
    for (int k = 0; k < 3; ++k) {
        int fileKeys = 0, fileValues = 0;
        countFile(prefix.read(HiveFiles[k]), fileKeys, fileValues);
        ScopedKey root(*reg);
        QCOMPARE(reg->openKey(hives[k].root, hives[k].sub, KeyRead, root.out()), err::Success);
        int keys = 0, values = 0;
        walk(root.get(), hives[k].nsPath, keys, values);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(keys, fileKeys);
        QCOMPARE(values, fileValues);
        // Lower bounds for the machine hive, so two equally small counts cannot pass.
        if (k == 0)
            QVERIFY(keys > 5000 && values > 10000);
    }

    // The roots and links lead where Windows leads them.
    auto subKeyCount = [&](RegHandle root, const std::u16string &path) {
        ScopedKey key(*reg);
        KeyInfo info;
        if (reg->openKey(root, path, KeyRead, key.out()) != err::Success
            || reg->queryInfo(key.get(), info) != err::Success)
            return -1;
        return int(info.subKeys);
    };
    const int clsid = subKeyCount(HKeyLocalMachine, u"Software\\Classes\\CLSID");
    QVERIFY(clsid > 100);
    // HKCR\CLSID must show the same subkeys as HKLM\Software\Classes\CLSID.
    QCOMPARE(subKeyCount(HKeyClassesRoot, u"CLSID"), clsid);
    // The two Wow6432Node spellings must lead to keys of the same size.
    QCOMPARE(subKeyCount(HKeyLocalMachine, u"Software\\Wow6432Node\\Classes\\CLSID"),
             subKeyCount(HKeyLocalMachine, u"Software\\Classes\\Wow6432Node\\CLSID"));
    QVERIFY(subKeyCount(HKeyCurrentConfig, u"") >= 1);
    std::uint32_t type = 0;
    QByteArray data;
    // The TEMP value under Environment must exist as REG_SZ before the export test deletes it.
    QVERIFY(query(*reg, HKeyCurrentUser, "Environment", "TEMP", type, data));
    QCOMPARE(type, regtype::Sz);
}

void TestWineRegistryPrefix::ourChangesAreSeenByWine()
{
    PrefixCopy prefix;
    REQUIRE_PREFIX(prefix);
    auto reg = prefix.load();
    QVERIFY(reg);

    QByteArray binary;
    // 200 bytes of i*7 cut to a char, so many different byte values appear, including zero.
    for (int i = 0; i < 200; ++i)
        binary.append(char(i * 7));
    const QString ours = QStringLiteral("Software\\PP Ours");
    // A subkey whose name holds brackets, quotes and non-ASCII letters, to test escaping in key
    // lines.
    const QString odd = ours + QString::fromUtf16(u"\\[br]acket \"q\"\\\u041a\u043b\u044e\u0447 \u00fc");
    // Types are the Windows numbers: 1 SZ, 2 EXPAND_SZ, 3 BINARY, 4 DWORD, 7 MULTI_SZ, 11 QWORD, 0
    // NONE. "unterminated" has no closing NUL, and "odd" is three bytes long. Both are marked not
    // exportable because regedit cannot write them back exactly.
    const QList<Expected> expected = {
        {ours, "path", 1, utf16Bytes("C:\\Program Files\\PP \"quoted\"\\x.exe"), true},
        {ours, "quote \" and \\ backslash", 1, utf16Bytes("v"), true},
        {ours, "unicode", 1, utf16Bytes(QString::fromUtf16(u"Gr\u00fc\u00dfe \u4e2d\u6587 \U0001F30E \u00e9" u"1a")), true},
        {ours, QString::fromUtf16(u"\u00fcber\u00e9a"), 4, QByteArray::fromHex("efbeadde"), true},
        {ours, "tab", 1, utf16Bytes("a\tb"), true},
        {ours, "expand", 2, utf16Bytes("%SystemRoot%\\system32"), true},
        {ours, "multi", 7, multiSz({"one", "two \\ three", "\"four\""}), true},
        {ours, "qword", 11, QByteArray::fromHex("0102030405060708"), true},
        {ours, "binary", 3, binary, true},
        {ours, "none", 0, QByteArray(), true},
        {ours, "", 1, utf16Bytes("default"), true},
        {ours, "unterminated", 1, utf16Bytes("AB", false), false},
        {ours, "odd", 1, QByteArray::fromHex("410042"), false},
        {odd, "inside", 1, utf16Bytes("odd key"), true},
    };
    for (const Expected &e : expected)
        QCOMPARE(set(*reg, HKeyCurrentUser, e.key, e.name, e.type, e.data), err::Success);
    // The machine and .Default hives each get one value, so their files change too.
    QCOMPARE(set(*reg, HKeyLocalMachine, ours, "machine", 1, utf16Bytes("yes")), err::Success);
    QCOMPARE(set(*reg, HKeyUsers, ".Default\\" + ours, "default user", 4, QByteArray::fromHex("01000000")),
             err::Success);
    {
        ScopedKey env(*reg);
        QCOMPARE(reg->openKey(HKeyCurrentUser, u"Environment", KeyAllAccess, env.out()), err::Success);
        // Only TEMP goes. The later export checks that TMP beside it remains.
        QCOMPARE(reg->deleteValue(env.get(), u"TEMP"), err::Success);
    }
    // (A key Wine does not make again when it starts.)
    QCOMPARE(reg->deleteKey(HKeyCurrentUser, u"Software\\Microsoft\\Protected Storage System Provider"), err::Success);
    std::string error;
    // Writes the hives once, before Wine starts, so Wine reads our files.
    QVERIFY2(reg->save(error), error.c_str());

    // Wine exports what we wrote, and rewrites all three files (the reg add
    // lines change each of them).
    QVERIFY(prefix.wineBatch({
        R"(regedit /E C:\cu.reg "HKEY_CURRENT_USER\Software\PP Ours")",
        R"(regedit /E C:\lm.reg "HKEY_LOCAL_MACHINE\Software\PP Ours")",
        R"(regedit /E C:\du.reg "HKEY_USERS\.Default\Software\PP Ours")",
        R"(regedit /E C:\env.reg "HKEY_CURRENT_USER\Environment")",
        R"(regedit /E C:\ms.reg "HKEY_CURRENT_USER\Software\Microsoft")",
        R"(reg add "HKCU\Software\PP Touch" /v x /d 1 /f)",
        R"(reg add "HKLM\Software\PP Touch" /v x /d 1 /f)",
        R"(reg add "HKU\.Default\Software\PP Touch" /v x /d 1 /f)",
    }));

    QString parseError;
    QSet<QString> keys;
    // Parses what regedit exported for our HKCU key, both the main key and the odd subkey.
    const auto cu = regFileValues(prefix.read("drive_c/cu.reg"), &keys, &parseError);
    QVERIFY2(parseError.isEmpty(), qPrintable(parseError));
    int compared = 0;
    for (const Expected &e : expected) {
        if (!e.exportable)
            continue;
        // regedit writes full root names, so HKEY_CURRENT_USER is put in front of the relative
        // key.
        const QString path = ("HKEY_CURRENT_USER\\" + e.key).toUpper();
        QVERIFY2(cu.value(path).contains(e.name.toUpper()), qPrintable(path + " " + e.name));
        const RegFileValue v = cu.value(path).value(e.name.toUpper());
        QCOMPARE(v.type, e.type);
        QCOMPARE(bytes(v.data).toHex(), e.data.toHex());
        ++compared;
    }
    // 14 expected entries minus the 2 that are not exportable.
    QCOMPARE(compared, 12);
    const auto lm = regFileValues(prefix.read("drive_c/lm.reg"), nullptr, &parseError);
    QCOMPARE(bytes(lm.value("HKEY_LOCAL_MACHINE\\SOFTWARE\\PP OURS").value("MACHINE").data), utf16Bytes("yes"));
    const auto du = regFileValues(prefix.read("drive_c/du.reg"), nullptr, &parseError);
    QCOMPARE(du.value("HKEY_USERS\\.DEFAULT\\SOFTWARE\\PP OURS").value("DEFAULT USER").type, regtype::Dword);
    const auto env = regFileValues(prefix.read("drive_c/env.reg"), nullptr, &parseError);
    // The deleted value is missing from Wine's view, and its neighbour TMP is still there.
    QVERIFY(!env.value("HKEY_CURRENT_USER\\ENVIRONMENT").contains("TEMP"));
    QVERIFY(env.value("HKEY_CURRENT_USER\\ENVIRONMENT").contains("TMP"));
    QSet<QString> msKeys;
    regFileValues(prefix.read("drive_c/ms.reg"), &msKeys, &parseError);
    QVERIFY(msKeys.contains("HKEY_CURRENT_USER\\SOFTWARE\\MICROSOFT\\INTERNET EXPLORER\\MAIN"));
    // The key we deleted is gone, while a sibling key remains.
    QVERIFY(!msKeys.contains("HKEY_CURRENT_USER\\SOFTWARE\\MICROSOFT\\PROTECTED STORAGE SYSTEM PROVIDER"));

    // Wine read our files exactly: after its own rewrite every value, the
    // ones its export cannot show included, is still what we set, and our
    // writer reproduces Wine's files byte for byte.
    for (const char *file : HiveFiles)
        QVERIFY2(prefix.read(file).contains("PP Touch"), file);
    // Reloads the files that Wine rewrote. Every value must come back with our type and bytes, the
    // non-exportable ones included.
    auto reloaded = prefix.load();
    QVERIFY(reloaded);
    for (const Expected &e : expected) {
        std::uint32_t type = 0;
        QByteArray data;
        QVERIFY2(query(*reloaded, HKeyCurrentUser, e.key, e.name, type, data), qPrintable(e.name));
        QCOMPARE(type, e.type);
        QCOMPARE(data.toHex(), e.data.toHex());
    }
    // Our writer must reproduce each file Wine wrote, byte for byte.
    for (int k = 0; k < 3; ++k)
        QCOMPARE(QByteArray::fromStdString(reloaded->hiveText(WineRegistry::Hive(k))), prefix.read(HiveFiles[k]));
}

void TestWineRegistryPrefix::wineChangesAreSeenByUs()
{
    PrefixCopy prefix;
    REQUIRE_PREFIX(prefix);
    auto stale = prefix.load();
    QVERIFY(stale);

    // Builds 150 comma-separated two-digit hex bytes from (i*13)&0xFF. For example, i=1 gives "0d"
    // and i=20 gives 260&0xFF = "04". chop removes the last comma.
    QString binary;
    for (int i = 0; i < 150; ++i)
        binary += QStringLiteral("%1,").arg((i * 13) & 0xFF, 2, 16, QLatin1Char('0'));
    binary.chop(1);
    // A .reg file in Wine's format covering each value type, a key name holding brackets, a key
    // removal with "[-" and a value removal with "=-".
    const QString regText = QString::fromUtf16(
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\PP Theirs]\r\n"
        u"@=\"default\"\r\n"
        u"\"plain\"=\"hello\"\r\n"
        u"\"quote \\\" and \\\\ backslash\"=\"C:\\\\dir\\\\\\\"x\\\"\"\r\n"
        u"\"unicode\"=\"Gr\u00fc\u00dfe \u4e2d\u6587 \U0001F30E \u00e9" u"1a\"\r\n"
        u"\"expand\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,00,00\r\n"
        u"\"multi\"=hex(7):61,00,00,00,62,00,5c,00,63,00,00,00,00,00\r\n"
        u"\"dword\"=dword:0000002a\r\n"
        u"\"qword\"=hex(b):08,07,06,05,04,03,02,01\r\n"
        u"\"binary\"=hex:") + binary + QString::fromUtf16(u"\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\PP Theirs\\\u041a\u043b\u044e\u0447 [x]]\r\n"
        u"\"x\"=\"y\"\r\n\r\n"
        u"[HKEY_LOCAL_MACHINE\\Software\\PP Theirs]\r\n"
        u"\"machine\"=\"yes\"\r\n\r\n"
        u"[HKEY_USERS\\.Default\\Software\\PP Theirs]\r\n"
        u"\"default user\"=dword:00000001\r\n\r\n"
        u"[-HKEY_CURRENT_USER\\Control Panel\\Accessibility\\Blind Access]\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Environment]\r\n"
        u"\"TEMP\"=-\r\n");
    // A UTF-16 little-endian byte order mark, then the raw code units. size() counts UTF-16 units,
    // so times two gives the byte count.
    QByteArray regBytes("\xff\xfe", 2);
    regBytes += QByteArray(reinterpret_cast<const char *>(regText.utf16()), regText.size() * 2);
    QVERIFY(writeFile(prefix.file("drive_c/theirs.reg"), regBytes));
    QVERIFY(prefix.wineBatch({
        R"(regedit /S C:\theirs.reg)",
        R"(reg add "HKCU\Software\PP Theirs" /v "by reg add" /t REG_DWORD /d 7 /f)",
    }));

    // The registry loaded before Wine ran must not overwrite Wine's work.
    const QByteArray userNow = prefix.read("user.reg");
    // Wine's import has already reached user.reg.
    QVERIFY(userNow.contains("PP Theirs"));
    // stale was loaded before Wine changed user.reg. Its save must fail, name the changed file and
    // leave Wine's bytes in place.
    QCOMPARE(set(*stale, HKeyCurrentUser, "Software\\Stale", "v", 4, QByteArray(4, '\0')), err::Success);
    std::string error;
    QVERIFY(!stale->save(error));
    QVERIFY2(QString::fromStdString(error).contains(prefix.file("user.reg") + " changed on disk"), error.c_str());
    QCOMPARE(prefix.read("user.reg"), userNow);

    // A fresh load sees everything Wine did.
    auto reg = prefix.load();
    QVERIFY(reg);
    RegFile file;
    // Our own parser turns the same bytes into the expected keys and values.
    QVERIFY2(parseRegFile(std::vector<std::uint8_t>(regBytes.begin(), regBytes.end()), file, error), error.c_str());
    int compared = 0;
    for (const RegFileKey &key : file.keys) {
        const std::u16string path = key.path;
        // The root name comes before the first backslash. rootFromName maps it to a handle, and
        // the rest is the subkey.
        const std::size_t cut = path.find(u'\\');
        const RegHandle root = rootFromName(path.substr(0, cut));
        const QString sub = qs(path.substr(cut + 1));
        ScopedKey handle(*reg);
        const Status opened = reg->openKey(root, u16(sub), KeyRead, handle.out());
        // Keys removed with "[-" must no longer open.
        if (key.remove) {
            QCOMPARE(opened, err::FileNotFound);
            continue;
        }
        QCOMPARE(opened, err::Success);
        for (const RegFileValue &value : key.values) {
            std::uint32_t type = 0;
            std::vector<std::uint8_t> data;
            const Status st = reg->queryValue(handle.get(), value.name, &type, &data);
            // Values removed with "=-" must no longer be found.
            if (value.remove) {
                QCOMPARE(st, err::FileNotFound);
                continue;
            }
            QVERIFY2(st == err::Success, qPrintable(qs(value.name)));
            QCOMPARE(type, value.type);
            QCOMPARE(bytes(data).toHex(), bytes(value.data).toHex());
            ++compared;
        }
    }
    // Nine values under HKCU\Software\PP Theirs, one in its subkey, one under HKLM and one under
    // HKU\.Default. TEMP is left out because it was removed.
    QCOMPARE(compared, 12);
    std::uint32_t type = 0;
    QByteArray data;
    QVERIFY(query(*reg, HKeyCurrentUser, "Software\\PP Theirs", "by reg add", type, data));
    // The value 7 written by reg add /t REG_DWORD, as four little-endian bytes.
    QCOMPARE(data.toHex(), QByteArray("07000000"));
}

void TestWineRegistryPrefix::refusesWhileWineserverRuns()
{
    PrefixCopy prefix;
    REQUIRE_PREFIX(prefix);
    auto reg = prefix.load();
    QVERIFY(reg);
    // An unsaved change made before any wineserver runs.
    QCOMPARE(set(*reg, HKeyCurrentUser, "Software\\PP Mine", "v", 4, QByteArray(4, '\0')), err::Success);
    const QByteArray user = prefix.read("user.reg");

    // Polls every 100 ms until wineServerRunning reports the wanted state. Returns false after 30
    // seconds.
    auto waitFor = [&](bool running) {
        QElapsedTimer timer;
        timer.start();
        while (wineServerRunning(prefix.stdPath()) != running) {
            if (timer.elapsed() > 30000)
                return false;
            QTest::qSleep(100);
        }
        return true;
    };
    QVERIFY(!wineServerRunning(prefix.stdPath()));
    // -p starts a wineserver for the prefix that stays up without any Wine program attached.
    QVERIFY(run(prefix.path(), wineServerProgram(), {QStringLiteral("-p")}));
    QVERIFY(waitFor(true));
    std::string error;
    // While the server runs, save must refuse with this exact message, leave user.reg as it was
    // and keep the change pending.
    QVERIFY(!reg->save(error));
    QCOMPARE(QString::fromStdString(error),
             QStringLiteral("Wine is running in the prefix %1; close its programs or run `wineserver -k` "
                            "(WINEPREFIX=%1), then try again.").arg(prefix.path()));
    QCOMPARE(prefix.read("user.reg"), user);
    QVERIFY(reg->hasUnsavedChanges());

    // Once the server is killed and gone, the pending change saves. In the file the key line
    // writes each backslash as two.
    QVERIFY(run(prefix.path(), wineServerProgram(), {QStringLiteral("-k")}));
    QVERIFY(waitFor(false));
    QVERIFY2(reg->save(error), error.c_str());
    QVERIFY(prefix.read("user.reg").contains("[Software\\\\PP Mine]"));
}

// Runs the slots with a QCoreApplication and no GUI. The moc include provides the Q_OBJECT code
// for this class.
QTEST_GUILESS_MAIN(TestWineRegistryPrefix)
#include "test_wine_registry_prefix.moc"
