// Repair and restore on real Wine prefixes, with Wine's own tools as the
// oracle: a backup written by us imports through "regedit /S"; a broken
// prefix is scanned, repaired and restored, checked both in the saved
// files and in Wine's view ("reg export"); a save while Wine runs the
// prefix is refused and reported.
#include "repair/backupfiles.h"
#include "repair/problemfixer.h"
#include "repair/restore.h"
#include "repair/scanconsumer.h"
#include "repairtest.h"

#include "app/branding.h"
#include "platform/regfile.h"
#include "platform/wine/wine_prefix.h"
#include "platform/wine/wine_registry.h"
#include "support/wineprefix.h"

#include <QBitArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Tidy::RProblem;

// QTest runs each private slot as a test function in declaration order. initTestCase runs once
// before all of them, cleanupTestCase once after all of them, and cleanup after every single test
// function.
class TestRepairWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs after each test function, even one that failed part way, so the next test never works
    // on a prefix whose WinePrefixCopy has already been destroyed.
    void cleanup();
    void backupImportsThroughRegedit();
    void breakScanRepairRestore();
    void saveRefusedWhileWineRuns();
    void repairAfterWineRanKeepsWinesChanges();
    void linksAndDeepKeysRoundTrip();

private:
    // Becomes XDG_CONFIG_HOME for the whole run, so anything written under the configuration home
    // lands in a temporary folder that is removed with this object.
    QTemporaryDir m_config;
};

namespace {

// ".reg" text as UTF-16LE with a byte-order mark, as Wine's regedit reads it.
QByteArray regFile(const QString &text)
{
    // The bytes FF FE are the UTF-16 little-endian byte-order mark that regedit looks for at the
    // start of the file.
    QByteArray bytes("\xff\xfe", 2);
    QString crlf = text;
    // Windows line endings, since the .reg text is handed to Wine's tools.
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    // Each UTF-16 unit is written low byte first. For example 'A' (0x0041) becomes 41 00, and
    // U+2603 becomes 03 26. Characters outside the BMP are already two units in a QString, so they
    // pass through as a surrogate pair.
    for (const QChar c : crlf) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// Returns false when the file cannot be opened or when fewer bytes were written than given.
// Truncate makes a second write replace the old content instead of leaving a tail.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size();
}

// Entries with every kind of data and names that need escaping. (Plain
// string literals: moc misreads escaped quotes in raw strings.)
const QString kOracleKeys = QStringLiteral(
        "[HKEY_LOCAL_MACHINE\\Software\\PeakPaceOracle\\App \"quoted\" \u2603]\n"
        "@=\"C:\\\\Program Files\\\\App \\\"x\\\"\\\\app.exe\"\n"
        "\"N\u00e4m\u00e9\\\\with \\\"quote\\\"\"=\"w\u00e9rt \u2603\"\n"
        "\"exp\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,e9,00,00,00\n"
        "\"multi\"=hex(7):61,00,00,00,0a,01,00,00,00,00\n"
        "\"q\"=hex(b):12,00,00,00,00,00,00,00\n"
        "\"big\"=hex(b):ef,cd,ab,89,67,45,23,01\n"
        "\"dw\"=dword:8000abcd\n"
        "\"bin\"=hex:e9,00,ff,80\n"
        "\"emptybin\"=hex:\n"
        "\"empty\"=\"\"\n"
        "\"lines\"=hex(1):41,00,0d,00,0a,00,42,00,00,00\n"
        "\"(default)\"=\"a value named (default)\"\n"
        "\"none\"=hex(0):05,06\n"
        "\"reslist\"=hex(8):01,02\n"
        "[HKEY_LOCAL_MACHINE\\Software\\PeakPaceOracle\\App \"quoted\" \u2603\\Sub\\Deeper]\n"
        "\"d\"=dword:00000007\n"
        "[HKEY_LOCAL_MACHINE\\Software\\PeakPaceOracle\\Empty]\n");
// HKEY_CURRENT_USER values for the backup test. Three of them are repaired, while "Keep" is never
// repaired and must still be there afterwards.
const QString kOracleValues = QStringLiteral(
        "[HKEY_CURRENT_USER\\Software\\PeakPaceOracle]\n"
        "\"Stale\"=\"C:\\\\old.exe\"\n"
        "\"\u00dcn\u00efcode \\\"v\\\" \\\\ \u2603\"=hex(2):43,00,3a,00,5c,00,fc,00,00,00\n"
        "\"Keep\"=\"C:\\\\keep.exe\"\n"
        "@=\"the default\"\n");

// What an uninstaller leaves behind: registrations of files that are gone.
const QString kBreakage = QStringLiteral(
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gh\u00f6st.exe]\n"
        "@=\"C:\\\\Program Files\\\\Gh\u00f6st \\\"Suite\\\"\\\\gh\u00f6st.exe\"\n"
        "\"Path\"=\"C:\\\\Program Files\\\\Gh\u00f6st \\\"Suite\\\"\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs]\n"
        "\"C:\\\\Program Files\\\\Common Files\\\\Gh\u00f6st\\\\shared.dll\"=dword:00000003\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
        "\"Gh\u00f6st Tray\"=\"\\\"C:\\\\Program Files\\\\Gh\u00f6st\\\\tray.exe\\\" /background\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gh\u00f6stSuite]\n"
        "\"DisplayName\"=\"Gh\u00f6st Suite \u2603\"\n"
        "\"UninstallString\"=\"C:\\\\Program Files\\\\Gh\u00f6st\\\\uninstall.exe\"\n"
        "\"EstimatedSize\"=dword:00001000\n"
        "\"Blob\"=hex:00,ff,80\n"
        "[HKEY_CURRENT_USER\\Software\\Gh\u00f6st Leftovers\\Settings]\n");

// The first line regedit expects in a version 5 .reg file, followed by the blank line that comes
// before the first key.
const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00\n\n");

// The key part of a problem path.
QString keyOf(const RProblem &problem)
{
    // For a key problem the whole path is the key. For a value problem the path also names the
    // value; splitValuePath separates the two, and only the key part is returned.
    QString key = problem.path(), value;
    if (problem.kind() == RProblem::ValueProblem)
        RProblem::splitValuePath(problem.path(), key, value);
    return key;
}

// Sorted lines of every key below and including each of keys ("HKEY_...\..."),
// read through registry.
QStringList dumpKeys(platform::Registry &registry, const QStringList &keys)
{
    QStringList lines;
    for (const QString &key : keys) {
        // The text before the first backslash is the root's name and the rest is the subkey path.
        // Each dumped line gets the root name in front, so lines from different roots cannot
        // collide.
        const qsizetype slash = key.indexOf(QLatin1Char('\\'));
        const platform::RegHandle root = Tidy::RKey::rootFromName(key.left(slash));
        for (const QString &line : RepairTest::dumpTree(registry, root, key.mid(slash + 1)))
            lines << key.left(slash) + QLatin1Char('\\') + line;
    }
    // Sorting makes the result independent of enumeration order. When one requested key lies below
    // another, its lines are dumped twice, and removeDuplicates folds them together.
    lines.sort();
    lines.removeDuplicates();
    return lines;
}

// Opens a fresh WinePrefix from the files on disk, so the dump shows what was saved rather than
// what another open prefix holds in memory. On failure it sets *error and returns an empty list.
QStringList dumpPrefix(const QString &dir, const QStringList &keys, QString *error)
{
    std::string message;
    const auto prefix = platform::WinePrefix::open(dir.toStdString(), message);
    if (!prefix) {
        *error = QString::fromStdString(message);
        return {};
    }
    return dumpKeys(*prefix->registry(), keys);
}

// The key, or its nearest ancestor whose path is plain ASCII (cmd reads
// batch files in the OEM code page).
QString asciiAncestor(QString key)
{
    // True when every UTF-16 unit is below 0x80.
    auto ascii = [](const QString &text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    };
    // Drops one trailing path component at a time until the rest is ASCII. For example
    // "...\Uninstall\GhöstSuite" becomes "...\Uninstall". Root names are ASCII, so the loop stops
    // at the root at the latest.
    while (!ascii(key) && key.contains(QLatin1Char('\\')))
        key = key.left(key.lastIndexOf(QLatin1Char('\\')));
    return key;
}

// Wine's view of keys: "reg export" of each key (or an ASCII ancestor) in
// one Wine session, the exports read back into an in-memory registry. A
// key that is not there has no export.
QStringList wineView(TestSupport::WinePrefixCopy &prefix, const QStringList &keys,
                     QString *error)
{
    // Clears the exports folder first, so a .reg file left by an earlier call cannot be read as
    // part of this answer.
    const QString folder = prefix.scratchDir() + QLatin1String("/exports");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList exported;
    // Several keys can share one ASCII ancestor; removing duplicates exports each ancestor only
    // once.
    for (const QString &key : keys)
        exported << asciiAncestor(key);
    exported.removeDuplicates();
    QString batch;
    // Export number i goes to "i.reg", so file i always belongs to exported.at(i). The /y flag
    // overwrites without asking.
    for (int i = 0; i < exported.size(); ++i) {
        batch += QStringLiteral("reg export \"%1\" \"%2\" /y\r\n")
                         .arg(exported.at(i),
                              TestSupport::WinePrefixCopy::windowsPath(
                                      folder + QStringLiteral("/%1.reg").arg(i)));
    }
    const QString batchFile = folder + QLatin1String("/export.bat");
    // Latin-1 is enough for the key names, because asciiAncestor left only ASCII in them.
    if (!writeFile(batchFile, batch.toLatin1())) {
        *error = QStringLiteral("cannot write the batch file");
        return {};
    }
    // reg fails for keys that are absent; that is part of the answer.
    QString output;
    // A single Wine session runs the whole batch. The result is ignored because reg fails for keys
    // that are absent, and an absent key is a valid answer.
    prefix.runWine({QStringLiteral("cmd"), QStringLiteral("/c"),
                    TestSupport::WinePrefixCopy::windowsPath(batchFile)},
                   &output);
    // All exports are merged into one in-memory registry. The dump then uses the original keys, so
    // a narrow key is cut out of its wider ancestor's export.
    platform::MemoryRegistry registry;
    for (int i = 0; i < exported.size(); ++i) {
        QFile file(folder + QStringLiteral("/%1.reg").arg(i));
        // A missing export file means the key was not in Wine's registry, so it adds no lines.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        platform::RegFile parsed;
        std::string message;
        // Any export that Wine wrote but that cannot be parsed or applied ends the call with
        // *error set and an empty list.
        if (!platform::parseRegFile(std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend()), parsed,
                                    message)
            || !platform::applyRegFile(registry, parsed, message)) {
            *error = QStringLiteral("export of %1: %2")
                             .arg(exported.at(i), QString::fromStdString(message));
            return {};
        }
    }
    return dumpKeys(registry, keys);
}

// The spy is attached before startScan, so a scanFinished emitted early is not missed. It waits up
// to 600000 ms, which is ten minutes, and returns false on a timeout.
bool runScan(ScanConsumer &consumer)
{
    QSignalSpy finished(&consumer, &ScanConsumer::scanFinished);
    consumer.startScan();
    return finished.wait(600000);
}

// Keeps the line for the key itself, its subkeys ("key\...") and its values ("key|..."). Checking
// the separator stops "Foo" from also matching "FooBar".
QStringList linesUnder(const QStringList &lines, const QString &key)
{
    QStringList out;
    for (const QString &line : lines) {
        if (line == key || line.startsWith(key + QLatin1Char('\\'))
            || line.startsWith(key + QLatin1Char('|')))
            out << line;
    }
    return out;
}


// Every key below (and including) the key of handle, through handles (paths
// too long for one open call stay reachable): "path", "path|value|type|hex"
// and, for a link key, "path -> target" without what it points to.
void dumpByHandle(platform::Registry &registry, platform::RegHandle handle, const QString &path,
                  QStringList &lines)
{
    // Works relative to open handles, one level at a time, so no call ever needs the full path.
    // That is why keys deeper than one open call allows can still be listed.
    lines << path;
    for (std::uint32_t i = 0;; ++i) {
        std::u16string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        // A nonzero result ends the enumeration, whether the index ran past the last value or the
        // read failed.
        if (registry.enumValue(handle, i, name, &type, &data) != 0)
            break;
        const QByteArray bytes(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
        lines << path + QLatin1Char('|') + Tidy::fromU16(name) + QLatin1Char('|')
                        + QString::number(type) + QLatin1Char('|') + QString::fromLatin1(bytes.toHex());
    }
    for (std::uint32_t i = 0;; ++i) {
        std::u16string name;
        if (registry.enumKey(handle, i, name) != 0)
            break;
        const QString child = path + QLatin1Char('\\') + Tidy::fromU16(name);
        platform::ScopedKey link(registry);
        bool isLink = false;
        std::u16string target;
        // openLink opens the link key itself rather than what it points to. If it is a link, only
        // its target is recorded and the loop moves on without descending, so the target's
        // contents are never listed under the link.
        if (registry.openLink(handle, name, platform::KeyRead, link.out()) == 0
            && registry.isLink(link.get(), isLink, &target) == 0 && isLink) {
            lines << child + QStringLiteral(" -> ") + Tidy::fromU16(target);
            continue;
        }
        platform::ScopedKey key(registry);
        // A subkey that cannot be opened for reading is left out together with everything below
        // it.
        if (registry.openKey(handle, name, platform::KeyRead, key.out()) == 0)
            dumpByHandle(registry, key.get(), child, lines);
    }
}

QStringList dumpByHandle(platform::Registry &registry, platform::RegHandle root, const QString &path)
{
    QStringList lines;
    platform::ScopedKey key(registry);
    // An empty list means the starting key could not be opened; the tests use this to check that a
    // key was deleted.
    if (registry.openKey(root, Tidy::toU16View(path), platform::KeyRead, key.out()) == 0)
        dumpByHandle(registry, key.get(), path, lines);
    return lines;
}

} // namespace

void TestRepairWine::initTestCase()
{
    // Registers the program's types with Qt's meta-type system once, before any test connects,
    // spies on or queues signals that carry them.
    Tidy::registerMetaTypes();
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // Tests that leave PEAKPACE_DATA_DIR unset get the data locations derived from the current
    // target, which breakScanRepairRestore checks.
    qunsetenv("PEAKPACE_DATA_DIR");
}

void TestRepairWine::cleanupTestCase()
{
    qunsetenv("XDG_CONFIG_HOME");
}

void TestRepairWine::cleanup()
{
    // Drops the prefix that the finished test made current, so later code cannot reach a prefix
    // whose files are gone.
    platform::setCurrentTarget(nullptr);
}

void TestRepairWine::backupImportsThroughRegedit()
{
    TestSupport::WinePrefixCopy prefix;
    // WinePrefixCopy gives each test its own prefix and scratch folder; error() says why one could
    // not be made.
    QVERIFY2(prefix.isValid(), qPrintable(prefix.error()));
    const QString plant = prefix.scratchDir() + QLatin1String("/plant.reg");
    QVERIFY(writeFile(plant, regFile(kHeader + kOracleKeys + kOracleValues)));
    QVERIFY2(prefix.runWine({QStringLiteral("regedit"), QStringLiteral("/S"),
                             TestSupport::WinePrefixCopy::windowsPath(plant)}),
             qPrintable(prefix.error()));

    const QStringList keys{QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\PeakPaceOracle"),
                           QStringLiteral("HKEY_CURRENT_USER\\Software\\PeakPaceOracle")};
    QString error;
    // The state just after Wine's own import is the reference that the restored prefix must match
    // exactly.
    const QStringList planted = dumpPrefix(prefix.dir(), keys, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Confirms that an entry of type 8 survived regedit's import, so the later comparison really
    // covers that type.
    QVERIFY(planted.join('\n').contains(QStringLiteral("reslist|8|0102")));

    // Two repair runs of the same second write a backup each.
    std::string message;
    auto target = platform::WinePrefix::open(prefix.dir().toStdString(), message);
    QVERIFY2(target, message.c_str());
    // RProblem backup and repair calls act on the current target, so it must be set before the
    // runs below.
    platform::setCurrentTarget(target);
    qputenv("PEAKPACE_DATA_DIR", QFile::encodeName(prefix.scratchDir() + QLatin1String("/data")));
    const QString app = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\PeakPaceOracle\\App \"quoted\" \u2603");
    // Value problem paths are the key, then "@->", then the value name.
    const QString user = QStringLiteral("HKEY_CURRENT_USER\\Software\\PeakPaceOracle@->");
    const QList<QList<RProblem>> runs{
        {RProblem(app, {}, Tidy::BrokenComEntries, RProblem::KeyProblem),
         RProblem(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\PeakPaceOracle\\Empty"), {},
                  Tidy::UnusedRegistryEntries, RProblem::KeyProblem)},
        {RProblem(user + QStringLiteral("Stale"), {}, Tidy::BrokenStartupEntries,
                  RProblem::ValueProblem),
         RProblem(user + QStringLiteral("\u00dcn\u00efcode \"v\" \\ \u2603"), {},
                  Tidy::BrokenStartupEntries, RProblem::ValueProblem),
         RProblem(user + QStringLiteral("(default)"), {}, Tidy::BrokenStartupEntries,
                  RProblem::ValueProblem)},
    };
    // Both writers get the same timestamp; each run must still end up with a backup path of its
    // own.
    const QDateTime time = QDateTime::currentDateTime();
    QStringList backupPaths;
    for (const QList<RProblem> &run : runs) {
        Tidy::BackupWriter writer;
        QVERIFY(writer.open(time));
        QVERIFY(!backupPaths.contains(writer.regPath()));
        backupPaths << writer.regPath();
        // Each entry is written to the backup and committed before it is repaired, so an entry is
        // never gone without its backup already being on disk.
        for (RProblem problem : run) {
            QVERIFY(problem.backup(writer.stream()));
            QVERIFY(writer.commit());
            QVERIFY(problem.fix());
        }
        // Closes the backup with the number of entries it holds, here 2 and then 3.
        QVERIFY(writer.close(qint32(run.size())));
    }
    // Cleared before saving, because the later tests and dumpPrefix do not want this data folder.
    qunsetenv("PEAKPACE_DATA_DIR");
    QVERIFY2(target->save(&message), message.c_str());
    // The prefix is released before its files are read back and before Wine touches them again.
    platform::setCurrentTarget(nullptr);
    target.reset();

    const QStringList repaired = dumpPrefix(prefix.dir(), keys, &error);
    QCOMPARE(repaired.filter(QStringLiteral("App \"quoted\"")), QStringList());
    QCOMPARE(repaired.filter(QStringLiteral("Stale")), QStringList());
    // Empty value name between the bars: the default value of the HKEY_CURRENT_USER key is gone.
    QCOMPARE(repaired.filter(QStringLiteral("PeakPaceOracle||")), QStringList());
    // The value that was not repaired is still there, exactly once.
    QCOMPARE(repaired.filter(QStringLiteral("Keep")).size(), 1);

    // Wine's registry editor brings back every key, value, type and byte
    // (its quoted strings get their terminating NUL, which ours carry).
    for (const QString &backupPath : std::as_const(backupPaths)) {
        // Every backup is imported by Wine's own regedit, with no help from this program.
        QVERIFY2(prefix.runWine({QStringLiteral("regedit"), QStringLiteral("/S"),
                                 TestSupport::WinePrefixCopy::windowsPath(backupPath)}),
                 qPrintable(prefix.error()));
    }
    QCOMPARE(dumpPrefix(prefix.dir(), keys, &error), planted);
}

void TestRepairWine::breakScanRepairRestore()
{
    TestSupport::WinePrefixCopy prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.error()));
    const QString breakage = prefix.scratchDir() + QLatin1String("/break.reg");
    // Plants what an uninstaller leaves behind, written by Wine itself.
    QVERIFY(writeFile(breakage, regFile(kHeader + kBreakage)));
    QVERIFY2(prefix.runWine({QStringLiteral("regedit"), QStringLiteral("/S"),
                             TestSupport::WinePrefixCopy::windowsPath(breakage)}),
             qPrintable(prefix.error()));

    // The program works on the prefix, with its data inside it.
    std::string message;
    auto target = platform::WinePrefix::open(prefix.dir().toStdString(), message);
    QVERIFY2(target, message.c_str());
    platform::setCurrentTarget(target);
    // Sets the data locations and application identity for the current target; the check below
    // shows that common data then lives inside the prefix's drive_c.
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    QCOMPARE(QDir(commonDataPath()).absolutePath(),
             QDir(prefix.dir() + QLatin1String("/drive_c/ProgramData/PeakPacePC")).absolutePath());

    ScanConsumer consumer;
    QVERIFY(runScan(consumer));
    // Each problem's path is collected so the planted entries can be looked up case-insensitively.
    const QList<RProblem> problems = consumer.problems().values();
    QStringList found;
    for (const RProblem &p : problems)
        found << p.path();
    const QString ghost = QStringLiteral("Gh\u00f6st");
    const QStringList planted{
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gh\u00f6st.exe"),
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs@->C:\\Program Files\\Common Files\\Gh\u00f6st\\shared.dll"),
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run@->Gh\u00f6st Tray"),
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gh\u00f6stSuite"),
    };
    for (const QString &path : planted)
        QVERIFY2(found.contains(path, Qt::CaseInsensitive), qPrintable(found.join('\n')));
    // The empty Leftovers key must be reported too, under whatever path the scan gives it.
    QVERIFY2(!found.filter(QStringLiteral("Leftovers")).isEmpty(), qPrintable(found.join('\n')));

    // Everything the repair may touch, before it: in the files and in Wine.
    QStringList keys;
    // Only the affected keys are compared, duplicates removed, so the comparisons stay independent
    // of the rest of the prefix.
    for (const RProblem &p : problems)
        keys << keyOf(p);
    keys.removeDuplicates();
    QString error;
    // The in-memory view is taken before wineView runs Wine, which may rewrite the hive files; the
    // prefix is therefore reopened right after.
    const QStringList before = dumpKeys(*target->registry(), keys);
    const QStringList wineBefore = wineView(prefix, keys, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Wine must see something, and the planted names in particular; otherwise the later "gone in
    // Wine" check would prove nothing.
    QVERIFY(!wineBefore.isEmpty());
    QVERIFY(!wineBefore.filter(ghost).isEmpty());

    // Wine ran: work on the prefix as it is now.
    target = platform::WinePrefix::open(prefix.dir().toStdString(), message);
    QVERIFY2(target, message.c_str());
    platform::setCurrentTarget(target);
    // Both spies exist before startRepair, so no signal is missed.
    QSignalSpy notSaved(&consumer, &ScanConsumer::failedSaveRegistry);
    QSignalSpy finished(&consumer, &ScanConsumer::repairFinished);
    consumer.startRepair();
    QVERIFY(finished.wait(600000));
    // No save failure was reported, the problem list is empty, and every scanned problem counts as
    // repaired.
    QCOMPARE(notSaved.size(), 0);
    QVERIFY(consumer.problems().isEmpty());
    QCOMPARE(consumer.repairedTotal(), int(problems.size()));

    // Gone in the saved files.
    const QStringList after = dumpPrefix(prefix.dir(), keys, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const RProblem &p : problems) {
        // Problems the consumer lists as failed are skipped, since they were never removed.
        if (consumer.failed().contains(p.path()))
            continue;
        if (p.kind() == RProblem::KeyProblem) {
            QVERIFY2(linesUnder(after, p.path()).isEmpty(), qPrintable(p.path()));
        } else {
            // The value name follows "@->". The name "(default)" stands for the default value,
            // whose dump lines have an empty name, so the searched text becomes "key||".
            const QString name = p.path().section(QStringLiteral("@->"), 1);
            const QString line = keyOf(p) + QLatin1Char('|')
                    + (name == QLatin1String("(default)") ? QString() : name) + QLatin1Char('|');
            QVERIFY2(after.filter(line).isEmpty(), qPrintable(p.path()));
        }
    }
    // And in Wine's view (Wine itself creates some empty keys again when it
    // starts, such as Software\Wine\MenuFiles; what we planted stays gone).
    const QStringList wineAfter = wineView(prefix, keys, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!wineAfter.isEmpty());
    // Matching ignores case here, as it did in the scan check.
    QCOMPARE(wineAfter.filter(ghost, Qt::CaseInsensitive), QStringList());

    // Restore: everything back, bit for bit, in the files and in Wine.
    target = platform::WinePrefix::open(prefix.dir().toStdString(), message);
    QVERIFY2(target, message.c_str());
    platform::setCurrentTarget(target);
    const QList<Tidy::BackupEntry> backups = Tidy::listBackups();
    // One repair writes a single backup, recording as many entries as there were problems.
    QCOMPARE(backups.size(), 1);
    QCOMPARE(backups.first().count, qint32(problems.size()));
    QVERIFY2(Tidy::restoreBackup(backups.first().regPath, &consumer, &error), qPrintable(error));
    // After the restore the consumer's repaired count is zero.
    QCOMPARE(consumer.repairedTotal(), 0);
    // The restored prefix must match the pre-repair dump both in the saved files and in what Wine
    // exports.
    QCOMPARE(dumpPrefix(prefix.dir(), keys, &error), before);
    QCOMPARE(wineView(prefix, keys, &error), wineBefore);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestRepairWine::repairAfterWineRanKeepsWinesChanges()
{
    TestSupport::WinePrefixCopy prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.error()));
    std::string message;
    auto target = platform::WinePrefix::open(prefix.dir().toStdString(), message);
    QVERIFY2(target, message.c_str());
    platform::setCurrentTarget(target);
    qputenv("PEAKPACE_DATA_DIR", QFile::encodeName(prefix.scratchDir() + QLatin1String("/data")));
    // The guard unsets the variable on every way out of the test, including a failed QVERIFY.
    const auto unsetData = qScopeGuard([] { qunsetenv("PEAKPACE_DATA_DIR"); });
    CH::applyDataLocations();
    const QString run =
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    Tidy::RKey version(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion"));
    // A Run entry that the startup check is expected to report; it is saved to disk before the
    // scan.
    QVERIFY(version.createSubKey(QStringLiteral("Run")).setValue(QStringLiteral("Ghost Tray"), 1,
                                                                 QStringLiteral("C:\\Program Files\\Ghost\\tray.exe")));
    QVERIFY2(target->save(&message), message.c_str());

    ScanConsumer consumer;
    consumer.setRepairUntilClean(false);
    // Only the broken startup entries category is enabled, which keeps the scan short and its
    // problems predictable.
    QBitArray categories(Tidy::ProblemTypeCount);
    categories.setBit(Tidy::BrokenStartupEntries);
    consumer.setCategories(categories);
    QVERIFY(runScan(consumer));
    const QString ghost = run + QStringLiteral("@->Ghost Tray");
    QStringList found;
    for (const RProblem &p : consumer.problems())
        found << p.path();
    QVERIFY2(found.contains(ghost, Qt::CaseInsensitive), qPrintable(found.join('\n')));

    // Wine writes both hives behind the loaded registry's back.
    QVERIFY2(prefix.runWine({QStringLiteral("reg"), QStringLiteral("add"),
                             QStringLiteral("HKLM\\Software\\PeakPaceKept"), QStringLiteral("/v"),
                             QStringLiteral("Kept"), QStringLiteral("/d"), QStringLiteral("yes"),
                             QStringLiteral("/f")}),
             qPrintable(prefix.error()));
    // The loaded registry notices that its files changed on disk. It is released before the repair
    // starts.
    QVERIFY(target->wineRegistry()->changedOnDisk());
    target.reset();

    QSignalSpy notSaved(&consumer, &ScanConsumer::failedSaveRegistry);
    QSignalSpy finished(&consumer, &ScanConsumer::repairFinished);
    consumer.startRepair();
    QVERIFY(finished.wait(600000));
    // On failure, the message shown is the text carried by the first failedSaveRegistry signal.
    QVERIFY2(notSaved.isEmpty(), notSaved.isEmpty() ? "" : qPrintable(notSaved.first().first().toString()));
    QVERIFY(!consumer.failed().contains(ghost));

    QString error;
    const QStringList after =
            dumpPrefix(prefix.dir(),
                       {QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\PeakPaceKept"), run}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Wine's value is still there with type 1, so the repair's save did not overwrite Wine's
    // change; the reported Run value is gone at the same time.
    QVERIFY2(after.join('\n').contains(QStringLiteral("PeakPaceKept|Kept|1|")), qPrintable(after.join('\n')));
    QVERIFY2(after.filter(QStringLiteral("Ghost Tray")).isEmpty(), qPrintable(after.join('\n')));
}

void TestRepairWine::saveRefusedWhileWineRuns()
{
    TestSupport::WinePrefixCopy prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.error()));
    std::string message;
    auto target = platform::WinePrefix::open(prefix.dir().toStdString(), message);
    QVERIFY2(target, message.c_str());
    platform::setCurrentTarget(target);
    qputenv("PEAKPACE_DATA_DIR", QFile::encodeName(prefix.scratchDir() + QLatin1String("/data")));
    CH::applyDataLocations();
    Tidy::RKey software(QStringLiteral("HKEY_CURRENT_USER\\Software"));
    QVERIFY(software.createSubKey(QStringLiteral("PeakPaceBusy")).setValue(
            QStringLiteral("v"), 1, QStringLiteral("x")));
    QVERIFY2(target->save(&message), message.c_str());
    const QString userReg = prefix.dir() + QLatin1String("/user.reg");
    QFile file(userReg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A byte copy of user.reg, used later to prove that a refused save leaves the file exactly as
    // it was.
    const QByteArray saved = file.readAll();
    file.close();

    // A wineserver that serves the prefix until it is told to end.
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), prefix.dir());
    server.setProcessEnvironment(env);
    // -f keeps wineserver in the foreground and -p keeps it running with no clients, so it serves
    // the prefix until it is killed below.
    server.start(QStringLiteral("/usr/lib/wine/wineserver64"), {QStringLiteral("-f"), QStringLiteral("-p")});
    QVERIFY(server.waitForStarted());
    // Waits up to 30 seconds for the server to show up before starting the repair.
    QVERIFY(QTest::qWaitFor([&] { return platform::wineServerRunning(prefix.dir().toStdString()); },
                            30000));

    ProblemFixer::ProblemList list;
    list.insert(14, RProblem(QStringLiteral("HKEY_CURRENT_USER\\Software\\PeakPaceBusy"), {},
                             Tidy::UnusedRegistryEntries, RProblem::KeyProblem));
    // The fixer runs on its own thread. wait() blocks until it ends, and sendPostedEvents then
    // delivers here the signals it queued to this thread, so messages is complete.
    ProblemFixer fixer(&list, {});
    QStringList messages;
    connect(&fixer, &ProblemFixer::failedSaveRegistry, this,
            [&](const QString &text) { messages << text; });
    fixer.start();
    fixer.wait();
    QCoreApplication::sendPostedEvents();

    QProcess kill;
    kill.setProcessEnvironment(env);
    // -k ends the wineserver that serves this prefix; server then finishes as well.
    kill.start(QStringLiteral("/usr/lib/wine/wineserver64"), {QStringLiteral("-k")});
    kill.waitForFinished(60000);
    server.waitForFinished(60000);
    qunsetenv("PEAKPACE_DATA_DIR");

    // A single failure message saying that Wine is running, with user.reg unchanged byte for byte.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QStringLiteral("Wine is running")), qPrintable(messages.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
    // The backup stays.
    QCOMPARE(fixer.backupPath().isEmpty(), false);
    QVERIFY(QFile::exists(fixer.backupPath()));
}

// A repaired key holding a link and a chain of keys as deep as the registry
// allows, with a path longer than one registry call takes: the link is
// deleted and backed up as a link (what it points to stays untouched), the
// deep keys load, delete, back up and come back, and the restore makes the
// link a link again.
void TestRepairWine::linksAndDeepKeysRoundTrip()
{
    TestSupport::WinePrefixCopy prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.error()));
    qputenv("PEAKPACE_DATA_DIR", QFile::encodeName(prefix.scratchDir() + QLatin1String("/data")));
    const auto unsetData = qScopeGuard([] { qunsetenv("PEAKPACE_DATA_DIR"); });
    const QString deep = QStringLiteral("Software\\PeakPaceDeep");
    const QString target = QStringLiteral("Software\\PeakPaceLinkTarget");
    // The link target in the registry's internal path form, which is what createLink takes and
    // what isLink reports back.
    const std::u16string targetPath = u"\\Registry\\Machine\\Software\\PeakPaceLinkTarget";
    std::string message;
    {
        // In its own scope, so this prefix is released once saved and the test reloads everything
        // from the files.
        auto prefixTarget = platform::WinePrefix::open(prefix.dir().toStdString(), message);
        QVERIFY2(prefixTarget, message.c_str());
        auto &reg = *prefixTarget->registry();
        platform::ScopedKey key(reg);
        QCOMPARE(reg.createKey(platform::HKeyLocalMachine, Tidy::toU16View(target + "\\Sub"),
                               platform::KeyAllAccess, key.out()), 0);
        QCOMPARE(reg.setValue(key.get(), u"kept", 4, "\x07\0\0\0", 4), 0);
        // The link sits under the key that will be repaired, while its target lives elsewhere and
        // must survive the repair.
        QCOMPARE(reg.createLink(platform::HKeyCurrentUser, Tidy::toU16View(deep + "\\Linked"),
                                targetPath), 0);
        // HKEY_CURRENT_USER\Software is level 3 below \Registry: the chain
        // ends at the deepest level there is.
        QCOMPARE(reg.createKey(platform::HKeyCurrentUser, Tidy::toU16View(deep + "\\Chain"),
                               platform::KeyAllAccess, key.out()), 0);
        // With Software\PeakPaceDeep at level 4 and Chain at level 5, the loop starts at 6. Every
        // name has 100 'n' characters plus the level, so the full path soon outgrows what one call
        // accepts.
        for (std::size_t level = 6; level <= platform::MaxKeyDepth; ++level) {
            platform::RegHandle next = 0;
            const QString name = QString(100, QLatin1Char('n')) + QString::number(level);
            QCOMPARE(reg.createKey(key.get(), Tidy::toU16View(name), platform::KeyAllAccess, next), 0);
            // Replaces the held handle with the child, closing the parent, so only one handle
            // stays open while going down.
            key.reset(next);
        }
        QCOMPARE(reg.setValue(key.get(), u"bottom", 1, u"x", 4), 0);
        platform::RegHandle tooDeep = 0;
        // One more level is refused with InvalidParameter, which proves the chain reached the
        // deepest allowed level.
        QCOMPARE(reg.createKey(key.get(), u"below", platform::KeyAllAccess, tooDeep),
                 platform::err::InvalidParameter);
        // The handle is closed before the save.
        key.reset();
        QVERIFY2(prefixTarget->save(&message), message.c_str());
    }

    // The saved prefix loads again with all of it.
    auto prefixTarget = platform::WinePrefix::open(prefix.dir().toStdString(), message);
    QVERIFY2(prefixTarget, message.c_str());
    platform::setCurrentTarget(prefixTarget);
    CH::applyDataLocations();
    auto &reg = *prefixTarget->registry();
    // Read through handles, because the deepest key cannot be opened by its full path.
    const QStringList before = dumpByHandle(reg, platform::HKeyCurrentUser, deep);
    const QStringList targetBefore = dumpByHandle(reg, platform::HKeyLocalMachine, target);
    QVERIFY(before.contains(deep + "\\Linked -> " + Tidy::fromU16(targetPath)));
    const QStringList bottom = before.filter(QLatin1String("|bottom|"));
    QCOMPARE(bottom.size(), 1);
    // The bottom value's line is longer than MaxPathLength, so the chain really is past the limit
    // of one registry call.
    QVERIFY(bottom.first().size() > int(platform::MaxPathLength));
    // Three lines: the target key, its Sub key, and Sub's value "kept".
    QCOMPARE(targetBefore.size(), 3);

    ProblemFixer::ProblemList list;
    list.insert(14, RProblem(QStringLiteral("HKEY_CURRENT_USER\\") + deep, {},
                             Tidy::UnusedRegistryEntries, RProblem::KeyProblem));
    ProblemFixer fixer(&list, {});
    fixer.start();
    fixer.wait();
    QVERIFY(!fixer.backupPath().isEmpty());
    // The whole tree under the repaired key is gone, while the link's target is unchanged: the
    // deletion did not go through the link.
    QVERIFY(dumpByHandle(reg, platform::HKeyCurrentUser, deep).isEmpty());
    QCOMPARE(dumpByHandle(reg, platform::HKeyLocalMachine, target), targetBefore);
    QFile backup(fixer.backupPath());
    QVERIFY(backup.open(QIODevice::ReadOnly));
    // The backup is read as UTF-16, skipping the first unit, which is the byte-order mark.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(backup.readAll().constData()) + 1);
    backup.close();
    // The link is backed up as a link: its key with a SymbolicLinkValue of type 6.
    QVERIFY2(text.contains(QStringLiteral("[HKEY_CURRENT_USER\\%1\\Linked]\r\n\"SymbolicLinkValue\"=hex(6):5c,00,52,00")
                                   .arg(deep)),
             qPrintable(text.left(400)));
    // Nothing under the link's target was written out as part of the link.
    QVERIFY(!text.contains(QStringLiteral("Linked\\Sub")));

    QString error;
    // The restore runs with no consumer. The prefix is then released and opened from disk, so the
    // check sees the saved files.
    QVERIFY2(Tidy::restoreBackup(fixer.backupPath(), nullptr, &error), qPrintable(error));
    platform::setCurrentTarget(nullptr);
    prefixTarget.reset();
    auto restored = platform::WinePrefix::open(prefix.dir().toStdString(), message);
    QVERIFY2(restored, message.c_str());
    // The restored tree, link included, matches the state before the repair, and the target is
    // untouched.
    QCOMPARE(dumpByHandle(*restored->registry(), platform::HKeyCurrentUser, deep), before);
    QCOMPARE(dumpByHandle(*restored->registry(), platform::HKeyLocalMachine, target), targetBefore);
}

// Creates a QCoreApplication with no GUI and runs every test slot. The moc output is included
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestRepairWine)
#include "test_repair_wine.moc"
