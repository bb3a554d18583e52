// The peakpace program, run as a process on copies of a real wineboot
// prefix that has been broken in four categories through our own registry
// backend.
#include "engine/rkey.h"
#include "platform/target.h"
#include "platform/wine/wine_prefix.h"
#include "platform/wine/wine_registry.h"
#include "support/wineprefix.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

namespace {

// User hive under HKEY_USERS. The empty key is created here, and the repair rounds report the Run
// key under this hive.
const QString kUser = QStringLiteral("HKEY_USERS\\S-1-5-21-0-0-0-1000");
// App Paths entry whose default value names a program in the missing folder. The scan reports it
// in category 6.
const QString kAppPath =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
                   "Paths\\ppgone.exe");
// App Paths is one key in both registry views (a link in Wine too): the
// scan reports it once, under the native path.
const QString kAppPathWow =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\"
                   "CurrentVersion\\App Paths\\ppgone.exe");
// Opened, not created, by makeBrokenPrefix, so this key must already exist in the template prefix.
const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kRunValue = QStringLiteral("PPGoneAtLogon");
const QString kUninstall = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PPGone");
// Created with no values and no subkeys. The scan reports it with the reason "empty key" and empty
// data.
const QString kEmptyKey = kUser + QStringLiteral("\\Software\\PPEmptyVendor");
// The trailing backslash lets missing() append a file name directly.
const QString kMissing = QStringLiteral("C:\\Program Files\\PPGone\\");

// A program in the folder that does not exist.
QString missing(const char *file)
{
    // For example, missing("tray.exe") gives C:\Program Files\PPGone\tray.exe.
    return kMissing + QLatin1String(file);
}

// Result of one peakpace process. exitCode stays -1 and crashed is set when the process is killed
// after the time limit.
struct Run {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// The problems of a scan's JSON by path.
QMap<QString, QJsonObject> problemsByPath(const QJsonObject &scan)
{
    // Keyed by the "path" member. A later problem with the same path replaces an earlier one, and
    // QMap keeps the keys sorted.
    QMap<QString, QJsonObject> byPath;
    for (const QJsonValue &p : scan.value(QStringLiteral("problems")).toArray())
        byPath.insert(p.toObject().value(QStringLiteral("path")).toString(), p.toObject());
    return byPath;
}

QJsonObject parseObject(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Gives an empty object when the text is not JSON or its top level is not an object, so
    // callers can test isEmpty().
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object();
}

// Every file below dir with its size and modification time.
QStringList snapshot(const QString &dir)
{
    QStringList lines;
    // Hidden and system entries are included, so that any file written into the prefix shows up.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Symlinks are left out of the list itself.
        if (info.isSymLink())
            continue;
        // One line per entry: path, size and modification time in milliseconds. A changed time
        // alone makes two snapshots differ.
        lines << QStringLiteral("%1 %2 %3")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // Sorted, so the iteration order does not affect the comparison.
    lines.sort();
    return lines;
}

// The prefix's registry files with their sizes and times.
QStringList registrySnapshot(const QString &dir)
{
    // The "/" before the name and the space after it come from the snapshot line format. They
    // match only files named exactly system.reg, user.reg or userdef.reg.
    return snapshot(dir).filter(QRegularExpression(QStringLiteral("/(system|user|userdef)\\.reg ")));
}

// The key lines ("[...]") of a backup ".reg" file (UTF-16LE), without the
// brackets.
QStringList backupKeys(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The bytes are read as native-order UTF-16 code units. An odd trailing byte is dropped by the
    // division.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                            bytes.size() / 2);
    QStringList keys;
    // Only lines that both start with "[" and end with "]" count as key lines. The header line and
    // the value lines are skipped.
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            keys << line.mid(1, line.size() - 2);
    }
    return keys;
}

QByteArray utf16le(const QString &text)
{
    // Starts with the FF FE byte order mark. Each code unit is then written low byte first: 'W'
    // (U+0057) becomes 57 00.
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

} // namespace

// Runs the built peakpace binary as a child process. Each test works on its own copy of a template
// Wine prefix and reads the exit code, stdout, stderr and the saved registry.
class TestPeakpace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();
    void scanTextAndJson();
    void controlCharactersEscaped();
    void repairAndRestore();
    void repairWithoutBackup();
    void repairUntilClean();
    void ignoreAddRemove();
    void startupDisableEnable();
    void unusableTarget_data();
    void unusableTarget();
    void readOnlyDataFolder();
    void secondRunAndForeignBackups();
    void entryABackupCannotHold();
    void prefixInUse_data();
    void prefixInUse();
    void ctrlCCancelsScan();
    void ctrlCCancelsRepair();
    void backupsRemove();
    void backupCannotBeWritten();

private:
    // A copy of the template prefix with the four broken entries.
    bool makeBrokenPrefix(TestSupport::WinePrefixCopy &copy);
    // Puts "--wineprefix DIR" before the arguments when a prefix is given, and waits up to five
    // minutes for the process.
    Run peakpace(const QStringList &arguments, const QString &prefix = QString());
    // The system environment with HOME and the XDG folders moved into m_home, and the variables
    // that name a prefix or data folder removed.
    QProcessEnvironment environment() const;
    // Opens the saved prefix and tells whether the key (or key@->value)
    // exists.
    static bool exists(const QString &prefix, const QString &path);
    // The folder of the prefix's backups.
    static QString backupFolder(const QString &prefix)
    {
        // The same folder that the tests create by hand when they break the data folder, the log
        // folder and the backup folder.
        return prefix + QStringLiteral("/drive_c/ProgramData/PeakPacePC/Backups");
    }

    // One home folder for the whole test object. Settings a run writes under it stay there for the
    // later tests.
    QTemporaryDir m_home;
};

void TestPeakpace::initTestCase()
{
    QVERIFY(m_home.isValid());
    // PEAKPACE_PATH comes from the build. The failure message prints it.
    QVERIFY2(QFileInfo(QStringLiteral(PEAKPACE_PATH)).isExecutable(), PEAKPACE_PATH);
}

QProcessEnvironment TestPeakpace::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so that an outer shell setting cannot redirect a run away from the prefix it was
    // given.
    env.remove(QStringLiteral("WINEPREFIX"));
    env.remove(QStringLiteral("PEAKPACE_DATA_DIR"));
    env.remove(QStringLiteral("PEAKPACE_USER_DATA_DIR"));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
    // Keeps Wine's debug output out of the stderr that the tests inspect.
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    return env;
}

Run TestPeakpace::peakpace(const QStringList &arguments, const QString &prefix)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    QStringList args;
    if (!prefix.isEmpty())
        args << QStringLiteral("--wineprefix") << prefix;
    args << arguments;
    process.start(QStringLiteral(PEAKPACE_PATH), args);
    Run run;
    // 300000 ms is five minutes. On a timeout the process is killed and reaped before its output
    // is read.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
    }
    // A process that ended by a signal counts as crashed too.
    run.crashed = run.crashed || process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    // Read only after the process has ended, so the output is complete.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool TestPeakpace::makeBrokenPrefix(TestSupport::WinePrefixCopy &copy)
{
    if (!copy.isValid()) {
        qWarning("%s", qPrintable(copy.error()));
        return false;
    }
    std::string error;
    // The registry backend works on the current target. It is set here and always reset to nullptr
    // before returning, even when a step fails.
    const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
    if (!prefix) {
        qWarning("%s", error.c_str());
        return false;
    }
    platform::setCurrentTarget(prefix);
    bool ok = true;
    {
        // section(0, -2) drops the last path component, giving the parent key. "ppgone.exe" is
        // then created under "...\App Paths".
        Tidy::RKey appPath = Tidy::RKey(kAppPath.section(QLatin1Char('\\'), 0, -2))
                                 .createSubKey(QStringLiteral("ppgone.exe"));
        ok = ok && appPath.setValue(QString(), 1, missing("ppgone.exe"));
        Tidy::RKey run(kRunKey);
        // RKey on a path opens an existing key, so isOpen is checked before the value is set.
        ok = ok && run.isOpen() && run.setValue(kRunValue, 1, missing("tray.exe"));
        Tidy::RKey uninstall = Tidy::RKey(kUninstall.section(QLatin1Char('\\'), 0, -2))
                                   .createSubKey(QStringLiteral("PPGone"));
        ok = ok && uninstall.setValue(QStringLiteral("DisplayName"), 1, QStringLiteral("PP Gone"));
        // Each step is joined with &&, so nothing more is changed after the first failure.
        ok = ok
            && uninstall.setValue(QStringLiteral("UninstallString"), 1,
                                  missing("uninstall.exe"));
        ok = ok && Tidy::RKey(kUser + QStringLiteral("\\Software"))
                       .createSubKey(QStringLiteral("PPEmptyVendor"))
                       .isOpen();
    }
    // Nothing reaches disk until save writes the registry files. On failure, error holds the
    // reason that is printed below.
    ok = ok && prefix->save(&error);
    platform::setCurrentTarget(nullptr);
    if (!ok)
        qWarning("breaking the prefix failed: %s", error.c_str());
    return ok;
}

// A path with "@->" is split into key and value name, for example kRunKey@->PPGoneAtLogon. Without
// it, only the key must open. A prefix that cannot be opened counts as not found.
bool TestPeakpace::exists(const QString &prefixDir, const QString &path)
{
    std::string error;
    const auto prefix = platform::WinePrefix::open(prefixDir.toStdString(), error);
    if (!prefix)
        return false;
    platform::setCurrentTarget(prefix);
    bool found = false;
    {
        const QStringList parts = path.split(QStringLiteral("@->"));
        const Tidy::RKey key(parts.first());
        Tidy::RKeyValue value;
        // value(1) is an empty string when the path has no value part.
        value.name = parts.value(1);
        // readValue is called only when a value name was given.
        found = key.isOpen() && (parts.size() < 2 || key.readValue(value));
    }
    platform::setCurrentTarget(nullptr);
    return found;
}

void TestPeakpace::helpAndVersion()
{
    const Run help = peakpace({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // One fragment each from the usage line, the command list, the JSON description and the
    // category table.
    for (const char *fragment : {"Usage: peakpace [--wineprefix DIR] COMMAND", "startup list",
                                 "\"durationMs\": int", "14  Unused Registry entries"})
        QVERIFY2(help.out.contains(QLatin1String(fragment)), fragment);
    const Run version = peakpace({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // Only the start is checked, so the version number itself does not matter.
    QVERIFY(version.out.startsWith(QLatin1String("peakpace (PeakPace PC) ")));
}

void TestPeakpace::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fragment");
    // Each row gives arguments that fail, and part of the message they must produce.
    QTest::newRow("no command") << QStringList{} << "no command given";
    QTest::newRow("unknown command") << QStringList{"clean"} << "unknown command 'clean'";
    QTest::newRow("unknown option") << QStringList{"scan", "--fast"} << "unknown option '--fast'";
    QTest::newRow("category out of range")
        << QStringList{"scan", "--category", "15"} << "unknown category '15'";
    QTest::newRow("unknown category name")
        << QStringList{"scan", "-c", "Broken Things"} << "unknown category 'Broken Things'";
    // --no-backup without --repair is refused, and the message names --repair.
    QTest::newRow("no-backup without repair") << QStringList{"scan", "--no-backup"} << "--repair";
    QTest::newRow("missing subcommand") << QStringList{"backups"} << "backups list|restore|remove";
    QTest::newRow("missing name") << QStringList{"startup", "disable"} << "needs a NAME";
    QTest::newRow("extra argument") << QStringList{"status", "now"} << "unexpected argument 'now'";
    QTest::newRow("option of another command")
        << QStringList{"ignore", "list", "--repair"} << "--repair does not apply";
    QTest::newRow("json where there is none")
        << QStringList{"startup", "enable", "X", "--json"} << "--json does not apply";
    // --wineprefix as the last argument has no folder to take.
    QTest::newRow("prefix without folder") << QStringList{"status", "--wineprefix"} << "a folder";
}

void TestPeakpace::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fragment);
    // The arguments are checked before the prefix is looked at.
    const Run run = peakpace(arguments, m_home.path() + QStringLiteral("/no-prefix"));
    // Exit status 2 is for usage errors. Nothing goes to stdout, and stderr gets one line with the
    // error and the hint to run "peakpace --help".
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(fragment), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("peakpace --help")), qPrintable(run.err));
    // A single newline means exactly one line of error output.
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
}

void TestPeakpace::scanTextAndJson()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));

    // Human output: grouped by category with counts, summary, no progress
    // on a stderr that is not a terminal.
    const Run text = peakpace({QStringLiteral("scan")}, copy.dir());
    // Exit status 1 means problems were found. Stderr stays empty because no progress is drawn
    // when stderr is a pipe.
    QCOMPARE(text.exitCode, 1);
    QVERIFY2(text.err.isEmpty(), qPrintable(text.err));
    // The App Paths problem is shown with two-space indentation under its category heading, and
    // its reason with six spaces.
    const QStringList fragments{
        QStringLiteral("Broken Search order of DLLs (1)\n  ") + kAppPath
            + "\n      file not found: " + missing("ppgone.exe") + "\n",
        QStringLiteral("Broken Uninstall entries (1)\n  ") + kUninstall,
        QStringLiteral("Broken Startup entries (1)\n"),
        kEmptyKey + "\n",
        QStringLiteral("Scan of Wine prefix ") + copy.dir(),
    };
    for (const QString &fragment : fragments)
        QVERIFY2(text.out.contains(fragment), qPrintable(fragment + "\n---\n" + text.out));
    // The summary is the last line: counts of problems and categories, and the time with one
    // decimal.
    QVERIFY(text.out.contains(QRegularExpression(
        QStringLiteral("\nFound \\d+ problems in \\d+ categories \\(\\d+\\.\\d s\\)\\.\n$"))));

    // JSON: one object with the members in the documented order.
    const Run json = peakpace({QStringLiteral("scan"), QStringLiteral("--json")}, copy.dir());
    QCOMPARE(json.exitCode, 1);
    // The member order can only be seen in the raw text, because QJsonObject sorts its keys.
    // "target" must come first.
    QVERIFY(json.out.startsWith(QStringLiteral("{\"target\":")));
    const QJsonObject scan = parseObject(json.out);
    QVERIFY2(!scan.isEmpty(), qPrintable(json.out));
    // Exactly five members: target, categories, canceled, durationMs and problems.
    QCOMPARE(scan.keys().size(), 5);
    QCOMPARE(scan.value("target").toString(), copy.dir());
    // All 15 categories are listed when none was chosen.
    QCOMPARE(scan.value("categories").toArray().size(), 15);
    // The default of true makes a missing "canceled" member fail the check.
    QCOMPARE(scan.value("canceled").toBool(true), false);
    QVERIFY(scan.value("durationMs").isDouble());
    const auto problems = problemsByPath(scan);
    const QJsonObject appPath = problems.value(kAppPath);
    QCOMPARE(appPath.value("category").toInt(), 6);
    QCOMPARE(appPath.value("categoryName").toString(),
             QStringLiteral("Broken Search order of DLLs"));
    QCOMPARE(appPath.value("kind").toString(), QStringLiteral("key"));
    QCOMPARE(appPath.value("data").toString(), missing("ppgone.exe"));
    QCOMPARE(appPath.value("reason").toString(), "file not found: " + missing("ppgone.exe"));
    QVERIFY(!problems.contains(kAppPathWow));
    const QString runPath = kRunKey + "@->" + kRunValue;
    // The Run value is reported as kind "value" in category 8, under its key@->value path.
    QCOMPARE(problems.value(runPath).value("category").toInt(), 8);
    QCOMPARE(problems.value(runPath).value("kind").toString(), QStringLiteral("value"));
    QCOMPARE(problems.value(kUninstall).value("category").toInt(), 3);
    QCOMPARE(problems.value(kEmptyKey).value("data").toString(), QString());
    QCOMPARE(problems.value(kEmptyKey).value("reason").toString(), QStringLiteral("empty key"));

    // Categories by number and by name in any case; only those are scanned.
    const Run some = peakpace({"scan", "--json", "--category", "6", "-c", "broken STARTUP entries"},
                              copy.dir());
    // Category 6 by number and 8 by a name in mixed case. Both appear once, ascending.
    QCOMPARE(some.exitCode, 1);
    const QJsonObject partial = parseObject(some.out);
    QCOMPARE(partial.value("categories").toArray(), QJsonArray({6, 8}));
    QStringList expected{kAppPath, runPath};
    expected.sort();
    // QMap keys come out sorted, so the expected list is sorted too.
    QCOMPARE(problemsByPath(partial).keys(), expected);

    // A category without findings: exit 0.
    const Run none = peakpace({"scan", "-c", "Broken Network Shares"}, copy.dir());
    // A scan with no findings ends with status 0.
    QCOMPARE(none.exitCode, 0);
    QVERIFY2(none.out.contains(QLatin1String("No problems found")), qPrintable(none.out));
}

void TestPeakpace::controlCharactersEscaped()
{
    // Names and data with terminal escapes and line breaks: the text output
    // shows them escaped on one line each, the JSON keeps them exact.
    TestSupport::WinePrefixCopy copy;
    QVERIFY(copy.isValid());
    // The name holds a clear-screen sequence and a line feed, and the data holds a title sequence
    // ended by BEL.
    const QString name = QStringLiteral("PP\x1b[2JGone\nNext");
    const QString data = QStringLiteral("C:\\PPGone\\x.exe\x1b]0;owned\x07");
    {
        std::string error;
        const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
        QVERIFY2(prefix, error.c_str());
        platform::setCurrentTarget(prefix);
        Tidy::RKey run(kRunKey);
        // Both results are kept and checked only after the target is reset. A QVERIFY that fails
        // returns at once and would leave the target set.
        const bool set = run.isOpen() && run.setValue(name, 1, data);
        const bool saved = prefix->save(&error);
        platform::setCurrentTarget(nullptr);
        QVERIFY(set);
        QVERIFY2(saved, error.c_str());
    }
    const Run text = peakpace({"scan", "-c", "8"}, copy.dir());
    QCOMPARE(text.exitCode, 1);
    // Every character of the text output must be a newline or printable: at least 0x20 and not
    // DEL. The message gives the code point in hex.
    for (const QChar c : text.out)
        QVERIFY2(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f),
                 qPrintable(QStringLiteral("raw U+%1 in the output").arg(c.unicode(), 4, 16)));
    // ESC is shown as \x1b, the line feed as \x0a and BEL as \x07. Each problem therefore stays on
    // its own lines.
    const QString shown = QStringLiteral("  ") + kRunKey + "@->PP\\x1b[2JGone\\x0aNext\n"
        "      program not found: C:\\PPGone\\x.exe\\x1b]0;owned\\x07\n";
    QVERIFY2(text.out.contains(shown), qPrintable(text.out));

    const Run json = peakpace({"scan", "-c", "8", "--json"}, copy.dir());
    // Looked up by the raw name: the JSON path keeps the line feed and escapes unchanged.
    const QJsonObject problem = problemsByPath(parseObject(json.out)).value(kRunKey + "@->" + name);
    QCOMPARE(problem.value("data").toString(), data);
}

void TestPeakpace::repairAndRestore()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    const QJsonObject before = parseObject(peakpace({"scan", "--json"}, copy.dir()).out);
    const int found = int(before.value("problems").toArray().size());
    // At least the four broken entries. The template prefix may already hold more problems.
    QVERIFY(found >= 4);

    // Everything found is repaired: exit 0, the entries are gone from the
    // saved registry files, and one backup holds them.
    const Run repair = peakpace({"scan", "--json", "--repair"}, copy.dir());
    QCOMPARE(repair.exitCode, 0);
    const QJsonObject repaired = parseObject(repair.out);
    QCOMPARE(repaired.value("repaired").toInt(), found);
    // The default of -1 makes a missing "failed" member fail the check.
    QCOMPARE(repaired.value("failed").toInt(-1), 0);
    QVERIFY(!exists(copy.dir(), kAppPath));
    QVERIFY(!exists(copy.dir(), kUninstall));
    QVERIFY(!exists(copy.dir(), kEmptyKey));
    // The status keeps running totals of what was repaired and what is still open.
    QJsonObject status = parseObject(peakpace({"status", "--json"}, copy.dir()).out);
    QCOMPARE(status.value("totalRepaired").toInt(), found);
    QCOMPARE(status.value("notFixedErrors").toInt(-1), 0);
    QVERIFY(status.value("latestScan").isString());

    // None of them is found again (the Run key, now empty, may be).
    const auto rescan = problemsByPath(parseObject(peakpace({"scan", "--json"}, copy.dir()).out));
    // Each path found before the repair must be gone.
    for (const QString &path : problemsByPath(before).keys())
        QVERIFY2(!rescan.contains(path), qPrintable(path));

    const QJsonObject list = parseObject(peakpace({"backups", "list", "--json"}, copy.dir()).out);
    const QJsonArray backups = list.value("backups").toArray();
    // One repair run makes one backup, and its count equals the number repaired.
    QCOMPARE(backups.size(), 1);
    const QString name = backups.at(0).toObject().value("name").toString();
    QCOMPARE(backups.at(0).toObject().value("count").toInt(), found);
    const Run text = peakpace({"backups", "list"}, copy.dir());
    QVERIFY2(text.out.contains(name), qPrintable(text.out));

    // Restoring brings every problem back and deletes the backup.
    const Run restore = peakpace({"backups", "restore", name}, copy.dir());
    QCOMPARE(restore.exitCode, 0);
    QVERIFY2(restore.out.contains(QStringLiteral("Restored backup %1").arg(name)),
             qPrintable(restore.out));
    QVERIFY(exists(copy.dir(), kAppPath));
    QVERIFY(exists(copy.dir(), kEmptyKey));
    // The figures go back by the backup's count.
    status = parseObject(peakpace({"status", "--json"}, copy.dir()).out);
    // The restored entries are taken off totalRepaired and added back to notFixedErrors. With 5
    // repaired and 1 left in the rescan, for example, that gives 0 and 6.
    QCOMPARE(status.value("totalRepaired").toInt(-1), 0);
    QCOMPARE(status.value("notFixedErrors").toInt(), rescan.size() + found);
    const QJsonObject after = parseObject(peakpace({"scan", "--json"}, copy.dir()).out);
    QCOMPARE(problemsByPath(after).keys(), problemsByPath(before).keys());
    QCOMPARE(parseObject(peakpace({"backups", "list", "--json"}, copy.dir()).out)
                 .value("backups")
                 .toArray()
                 .size(),
             0);

    // A backup that is no longer there.
    const Run again = peakpace({"backups", "restore", name}, copy.dir());
    // The same name a second time fails with status 1 and points to "backups list".
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QLatin1String("backups list")), qPrintable(again.err));
}

void TestPeakpace::repairUntilClean()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    const Run usage = peakpace({"scan", "--until-clean"}, copy.dir());
    // --until-clean without --repair is a usage error (status 2).
    QCOMPARE(usage.exitCode, 2);

    // Removing the Run value leaves the Run key empty: a second round
    // repairs it, and a rescan of the same categories finds nothing.
    const Run repair = peakpace({"scan", "--json", "--repair", "--until-clean"}, copy.dir());
    QCOMPARE(repair.exitCode, 0);
    const QJsonObject repaired = parseObject(repair.out);
    // At least two rounds: the first removes the Run value, and a later one removes the Run key it
    // leaves empty.
    QVERIFY2(repaired.value("rounds").toInt() >= 2, qPrintable(repair.out));
    QCOMPARE(repaired.value("failed").toInt(-1), 0);
    // Every problem listed across the rounds was repaired.
    QCOMPARE(repaired.value("repaired").toInt(), repaired.value("problems").toArray().size());
    // mid(17) drops the 17 characters of "HKEY_CURRENT_USER". The emptied Run key is reported
    // under the user hive, as kUser plus "\Software\...\Run".
    QVERIFY(problemsByPath(repaired).contains(kUser + kRunKey.mid(17)));
    const Run rescan = peakpace({"scan"}, copy.dir());
    QCOMPARE(rescan.exitCode, 0);
    QVERIFY2(rescan.out.contains(QLatin1String("No problems found")), qPrintable(rescan.out));

    // One backup holds every round; one restore puts it all back.
    const QJsonArray backups =
            parseObject(peakpace({"backups", "list", "--json"}, copy.dir()).out)
                    .value("backups")
                    .toArray();
    QCOMPARE(backups.size(), 1);
    // The one backup counts the entries of every round.
    QCOMPARE(backups.at(0).toObject().value("count").toInt(), repaired.value("repaired").toInt());
    const Run restore = peakpace(
            {"backups", "restore", backups.at(0).toObject().value("name").toString()}, copy.dir());
    QCOMPARE(restore.exitCode, 0);
    QVERIFY(exists(copy.dir(), kUninstall));
    QVERIFY(exists(copy.dir(), kRunKey + "@->" + kRunValue));
    QVERIFY(exists(copy.dir(), kEmptyKey));
}

void TestPeakpace::repairWithoutBackup()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    // The stored settings (written by any scan), with backups on.
    QCOMPARE(peakpace({"scan", "--category", "14"}, copy.dir()).exitCode, 1);
    QString settingsFile;
    // Searches the home folder first, then the prefix, for an INI-format file that has a
    // notFixedErrors key. The while condition stops at the first match.
    for (const QString &dir : {m_home.path(), copy.dir()}) {
        QDirIterator it(dir, {QStringLiteral("*.conf"), QStringLiteral("*.ini")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (settingsFile.isEmpty() && it.hasNext()) {
            const QString file = it.next();
            if (QSettings(file, QSettings::IniFormat).contains(QStringLiteral("notFixedErrors")))
                settingsFile = file;
        }
    }
    QVERIFY(!settingsFile.isEmpty());
    // The temporary QSettings writes the file when it is destroyed at the end of this statement.
    QSettings(settingsFile, QSettings::IniFormat).setValue(QStringLiteral("createBackup"), true);

    const Run repair =
        peakpace({"scan", "--category", "14", "--repair", "--no-backup"}, copy.dir());
    QCOMPARE(repair.exitCode, 0);
    // The choice was this run's alone: the setting was never switched off.
    QCOMPARE(QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("createBackup")),
             QVariant(QStringLiteral("true")));
    // The output says that no backup was made, and the empty key is gone anyway.
    QVERIFY2(repair.out.contains(QLatin1String("No backup was made")), qPrintable(repair.out));
    QVERIFY(!exists(copy.dir(), kEmptyKey));
    const Run list = peakpace({"backups", "list"}, copy.dir());
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.out.startsWith(QLatin1String("No backups in ")), qPrintable(list.out));
    // The next repair makes a backup again.
    QCOMPARE(peakpace({"scan", "-c", "6", "--repair"}, copy.dir()).exitCode, 0);
    QCOMPARE(parseObject(peakpace({"backups", "list", "--json"}, copy.dir()).out)
                 .value("backups")
                 .toArray()
                 .size(),
             1);
}

void TestPeakpace::ignoreAddRemove()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    // Category 3 holds only the uninstall entry.
    const QStringList scanUninstall{"scan", "-c", "3"};

    Run run = peakpace({"ignore", "add", kUninstall}, copy.dir());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(parseObject(peakpace({"ignore", "list", "--json"}, copy.dir()).out)
                 .value("ignored")
                 .toArray(),
             QJsonArray({kUninstall}));
    // The text list is one path per line, with nothing else.
    QCOMPARE(peakpace({"ignore", "list"}, copy.dir()).out, kUninstall + "\n");
    run = peakpace(scanUninstall, copy.dir());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.out.contains(kUninstall));
    // Adding a path that is already listed still succeeds.
    QCOMPARE(peakpace({"ignore", "add", kUninstall}, copy.dir()).exitCode, 0);

    // Repairs pass over it too.
    QCOMPARE(peakpace({"scan", "-c", "3,14", "--repair"}, copy.dir()).exitCode, 0);
    QVERIFY(exists(copy.dir(), kUninstall));

    QCOMPARE(peakpace({"ignore", "remove", kUninstall}, copy.dir()).exitCode, 0);
    run = peakpace(scanUninstall, copy.dir());
    // Once off the list, the entry is reported again and the scan returns 1.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.contains(kUninstall));

    run = peakpace({"ignore", "remove", kUninstall}, copy.dir());
    // Removing a path that is not listed fails with status 1.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("not on the ignore list")), qPrintable(run.err));
    // A path with no such entry is refused, with a pointer to "peakpace scan".
    run = peakpace({"ignore", "add", kUninstall + "X"}, copy.dir());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("peakpace scan")), qPrintable(run.err));
}

void TestPeakpace::startupDisableEnable()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    // Runs "startup list --json" and gives back the entry named kRunValue, or an empty object if
    // there is none.
    auto entry = [&]() {
        const QJsonObject list =
            parseObject(peakpace({"startup", "list", "--json"}, copy.dir()).out);
        for (const QJsonValue &e : list.value("entries").toArray()) {
            if (e.toObject().value("name").toString() == kRunValue)
                return e.toObject();
        }
        return QJsonObject();
    };
    QJsonObject item = entry();
    QCOMPARE(item.value("enabled").toBool(), true);
    QCOMPARE(item.value("location").toString(), kRunKey);
    QCOMPARE(item.value("kind").toString(), QStringLiteral("registry"));
    QCOMPARE(item.value("scope").toString(), QStringLiteral("user"));
    QCOMPARE(item.value("command").toString(), missing("tray.exe"));

    const QString runValue = kRunKey + "@->" + kRunValue;
    const QString msconfig =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSConfig\\startupreg\\" + kRunValue;
    // The name is given in lower case: names are matched regardless of case.
    Run run = peakpace({"startup", "disable", kRunValue.toLower()}, copy.dir());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(entry().value("enabled").toBool(true), false);
    QVERIFY(!exists(copy.dir(), runValue));
    // Disabling takes the value out of the Run key and keeps it under the MSConfig startupreg key.
    QVERIFY(exists(copy.dir(), msconfig));
    // Its broken program is no longer reported at logon.
    QVERIFY(!peakpace({"scan", "-c", "8"}, copy.dir()).out.contains(kRunValue));

    // Enabling moves it back and removes the MSConfig key.
    run = peakpace({"startup", "enable", kRunValue}, copy.dir());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(entry().value("enabled").toBool(), true);
    QVERIFY(exists(copy.dir(), runValue));
    QVERIFY(!exists(copy.dir(), msconfig));

    run = peakpace({"startup", "disable", "NoSuchProgram"}, copy.dir());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("startup list")), qPrintable(run.err));

    // Two entries of one name: the name is ambiguous, the location is not.
    {
        std::string error;
        const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
        QVERIFY(prefix);
        platform::setCurrentTarget(prefix);
        const QString machineRun =
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
        // A machine-wide Run value with the same name, so the name alone now matches two entries.
        QVERIFY(Tidy::RKey(machineRun).setValue(kRunValue, 1, QStringLiteral("C:\\other.exe")));
        QVERIFY(prefix->save(&error));
        platform::setCurrentTarget(nullptr);
    }
    run = peakpace({"startup", "disable", kRunValue}, copy.dir());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("give the location")), qPrintable(run.err));
    // The error lists each match by location and name, so the user can pick one.
    QVERIFY2(run.err.contains(kRunKey + "\\" + kRunValue), qPrintable(run.err));
    // Given the user Run key as its location, the disable succeeds.
    run = peakpace({"startup", "disable", kRunKey}, copy.dir());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!exists(copy.dir(), runValue));
}

void TestPeakpace::unusableTarget_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fragment");
    // Each row names a way to break the prefix, a command to run on it, and part of the error
    // message.
    QTest::newRow("missing prefix") << "remove" << QStringList{"status"} << "wineboot -i";
    QTest::newRow("not a prefix") << "no system.reg" << QStringList{"scan"} << "no system.reg";
    QTest::newRow("corrupt system.reg")
        << "corrupt" << QStringList{"scan", "--repair"} << "system.reg";
    QTest::newRow("FIFO for system.reg")
        << "fifo" << QStringList{"status"} << "system.reg is a FIFO, not a regular file";
    QTest::newRow("FIFO for user.reg")
        << "user fifo" << QStringList{"scan"} << "user.reg is a FIFO, not a regular file";
    QTest::newRow("log folder a link out of the prefix")
        << "log link" << QStringList{"status"} << "leads out of the data folder";
    // Changing a folder's owner works only for root, so this row exists only when the tests run as
    // root.
    if (::getuid() == 0)
        QTest::newRow("another user's prefix")
            << "chown" << QStringList{"scan"} << "' is not owned by you";
}

void TestPeakpace::unusableTarget()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, arguments);
    QFETCH(QString, fragment);
    TestSupport::WinePrefixCopy copy;
    QVERIFY(copy.isValid());
    if (damage == QLatin1String("remove")) {
        QVERIFY(QDir(copy.dir()).removeRecursively());
    } else if (damage == QLatin1String("no system.reg")) {
        QVERIFY(QFile::remove(copy.dir() + "/system.reg"));
    } else if (damage.endsWith(QLatin1String("fifo"))) {
        // "fifo" replaces system.reg with a named pipe, and "user fifo" replaces user.reg.
        const QString file = copy.dir() + (damage == QLatin1String("fifo") ? "/system.reg" : "/user.reg");
        QVERIFY(QFile::remove(file));
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    } else if (damage == QLatin1String("log link")) {
        const QString data = copy.dir() + "/drive_c/ProgramData/PeakPacePC";
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(copy.scratchDir() + "/outside"));
        // The data folder's Logs entry becomes a link to a folder outside the prefix.
        QVERIFY(QFile::link(copy.scratchDir() + "/outside", data + "/Logs"));
    } else if (damage == QLatin1String("chown")) {
        QCOMPARE(::chown(QFile::encodeName(copy.dir()).constData(), 65534, 65534), 0);
    } else {
        // The remaining damage, "corrupt", puts a key header with no closing bracket and a broken
        // value line into system.reg.
        QFile file(copy.dir() + "/system.reg");
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray text = file.readAll();
        // The search starts halfway through the file. key + 1 is the start of the first key line
        // found after that point.
        const qsizetype key = text.indexOf("\n[", text.size() / 2);
        QVERIFY(key > 0);
        text.insert(key + 1, "[Unterminated\\\\Key 1700000000\n\"broken=\n");
        // The text only grows, so writing from offset 0 overwrites the whole file without a
        // truncate.
        QVERIFY(file.seek(0) && file.write(text) == text.size());
    }
    // A removed prefix has nothing to snapshot.
    const QStringList before = damage == QLatin1String("remove") ? QStringList()
                                                                 : snapshot(copy.dir());
    const Run run = peakpace(arguments, copy.dir());
    // Exit status 3 means the prefix cannot be used. Stderr gets one line and stdout gets nothing.
    QCOMPARE(run.exitCode, 3);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(fragment), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    // Nothing may have been written through the link.
    if (damage == QLatin1String("log link"))
        QCOMPARE(QDir(copy.scratchDir() + "/outside").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    // Nothing is written into a prefix that cannot be used.
    if (damage == QLatin1String("remove"))
        QVERIFY(!QFileInfo::exists(copy.dir()));
    else
        QCOMPARE(snapshot(copy.dir()), before);
}

void TestPeakpace::readOnlyDataFolder()
{
    // A file where the data folder belongs: nothing can be written there,
    // as on a read-only prefix (the tests may run as root, which ignores
    // permission bits).
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    // A plain file where the data folder should be. Nothing can be created there.
    const QString data = copy.dir() + QStringLiteral("/drive_c/ProgramData/PeakPacePC");
    QVERIFY(QDir(data).removeRecursively());
    QFile blocker(data);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList before = snapshot(copy.dir());

    struct Case {
        QStringList arguments;
        int exitCode;
    };
    // Reading commands end normally. Commands that change anything end with 3.
    const QList<Case> cases = {
        // Reading works; the log's lines go to stderr.
        {{"scan", "-c", "3"}, 1},
        {{"status"}, 0},
        {{"backups", "list"}, 0},
        // Changes are refused with the reason.
        {{"scan", "-c", "3", "--repair"}, 3},
        {{"ignore", "add", kUninstall}, 3},
        {{"backups", "remove", "2020-01-01_00-00-00"}, 3},
    };
    for (const Case &c : cases) {
        const Run run = peakpace(c.arguments, copy.dir());
        QVERIFY2(run.exitCode == c.exitCode && !run.crashed,
                 qPrintable(c.arguments.join(' ') + ": " + QString::number(run.exitCode) + " "
                            + run.err));
        // Every run, including the reading ones, names the data folder on stderr.
        QVERIFY2(run.err.contains(QDir::toNativeSeparators(data)), qPrintable(run.err));
        // Reading commands still print their results.
        if (c.exitCode != 3)
            QVERIFY(!run.out.isEmpty());
    }
    // No run may have changed any file in the prefix.
    QCOMPARE(snapshot(copy.dir()), before);
}

void TestPeakpace::entryABackupCannotHold()
{
    // An uninstall entry whose key name holds a line feed (Wine accepts
    // such names): no ".reg" line can hold it, so it is not deleted.
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    // The same parent key, with "\nTwo" added to the last name component.
    const QString odd = kUninstall + QStringLiteral("\nTwo");
    {
        std::string error;
        const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
        QVERIFY2(prefix, error.c_str());
        platform::setCurrentTarget(prefix);
        Tidy::RKey key = Tidy::RKey(kUninstall.section(QLatin1Char('\\'), 0, -2))
                             .createSubKey(odd.section(QLatin1Char('\\'), -1));
        QVERIFY(key.setValue(QStringLiteral("UninstallString"), 1, missing("two.exe")));
        QVERIFY2(prefix->save(&error), error.c_str());
        platform::setCurrentTarget(nullptr);
    }
    const Run run = peakpace({"scan", "-c", "3", "--repair"}, copy.dir());
    QCOMPARE(run.exitCode, 1);
    // One entry was repaired and one failed, so the run ends with status 1.
    QVERIFY2(run.out.contains(QStringLiteral("Repaired 1 problem, 1 failed")), qPrintable(run.out));
    // Shown with its line feed escaped, as every text of the human output.
    const QString shown = kUninstall + QStringLiteral("\\x0aTwo");
    // The message shows the odd key with its line feed escaped, and gives the line break as the
    // reason.
    QVERIFY2(run.out.contains(QStringLiteral("could not repair ") + shown + QStringLiteral(": the key name")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("line break")), qPrintable(run.out));
    // The entry that could not be backed up is kept, while the plain uninstall entry is gone.
    QVERIFY(exists(copy.dir(), odd));
    QVERIFY(!exists(copy.dir(), kUninstall));
    // The backup holds the other entry and restores it.
    const Run list = peakpace({"backups", "list", "--json"}, copy.dir());
    const QJsonArray backups = parseObject(list.out).value(QStringLiteral("backups")).toArray();
    QCOMPARE(backups.size(), 1);
    const Run restore = peakpace(
        {"backups", "restore", backups.first().toObject().value(QStringLiteral("name")).toString()},
        copy.dir());
    // The restore succeeds even though the backup lacks the odd key.
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.err));
    QVERIFY(exists(copy.dir(), kUninstall));
}

void TestPeakpace::secondRunAndForeignBackups()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    const QString data = copy.dir() + QStringLiteral("/drive_c/ProgramData/PeakPacePC");
    // The data folder has to exist before a lock file can be made in it.
    QVERIFY(QDir().mkpath(data));
    {
        // Another run holds the data folder: changes are refused, reading is
        // not.
        QLockFile held(data + QStringLiteral("/lock"));
        // tryLock(0) does not wait. This process now holds the lock, as another run would.
        QVERIFY(held.tryLock(0));
        const QStringList before = snapshot(copy.dir());
        for (const QStringList &arguments :
             {QStringList{"scan", "--repair"}, QStringList{"ignore", "remove", "x"},
              QStringList{"startup", "disable", kRunValue},
              QStringList{"backups", "restore", "2020-01-01_00-00-00"}}) {
            const Run run = peakpace(arguments, copy.dir());
            QCOMPARE(run.exitCode, 3);
            // The refusal names the process that holds the lock, which is this test process.
            QVERIFY2(run.err.contains(QStringLiteral("another PeakPace run (process %1)")
                                          .arg(QCoreApplication::applicationPid())),
                     qPrintable(run.err));
        }
        // Refused runs write nothing.
        QCOMPARE(snapshot(copy.dir()), before);
        // Status only reads, so the held lock does not stop it.
        QCOMPARE(peakpace({"status"}, copy.dir()).exitCode, 0);
    }
    // The lock of a run that died is taken over.
    {
        // A lock file written by hand, not held by any QLockFile. The next run takes it over.
        QFile dead(data + QStringLiteral("/lock"));
        QVERIFY(dead.open(QIODevice::WriteOnly));
        dead.write("999999999\npeakpace\n\n");
    }
    // Status 1 with "not on the ignore list" shows the command got past the lock and ran.
    const Run takeOver = peakpace({"ignore", "remove", "x"}, copy.dir());
    QCOMPARE(takeOver.exitCode, 1);
    QVERIFY2(takeOver.err.contains(QStringLiteral("not on the ignore list")),
             qPrintable(takeOver.err));

    // A ".reg" outside the backup folder is neither restored nor removed,
    // and the file of the same name beside it stays.
    QTemporaryDir elsewhere;
    const QString reg = elsewhere.filePath(QStringLiteral("x.reg"));
    const QString info = elsewhere.filePath(QStringLiteral("x.info"));
    // Both files get a plain .reg header line. The .info file matches the .reg name, as a backup
    // pair would.
    for (const QString &path : {reg, info}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Windows Registry Editor Version 5.00\r\n");
    }
    for (const char *command : {"restore", "remove"}) {
        const Run run = peakpace({"backups", command, reg}, copy.dir());
        QCOMPARE(run.exitCode, 1);
        // Both commands refuse a path outside the backup folder and leave both files in place.
        QVERIFY2(run.err.contains(QStringLiteral("not in the backup folder")), qPrintable(run.err));
        QVERIFY(QFile::exists(reg) && QFile::exists(info));
    }
}

void TestPeakpace::prefixInUse_data()
{
    // Where the server keeps its folder: in /tmp, or (Debian's Wine in a
    // login with pam_tmpdir) in $TMPDIR, named in the prefix's
    // "wineserver" file.
    QTest::addColumn<bool>("privateTmpdir");
    QTest::newRow("server folder in /tmp") << false;
    QTest::newRow("server folder in TMPDIR") << true;
}

void TestPeakpace::prefixInUse()
{
    QFETCH(bool, privateTmpdir);
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    QTemporaryDir tmpdir;
    QVERIFY(tmpdir.isValid());
    const QByteArray oldTmpdir = qgetenv("TMPDIR");
    // Both the old value and whether TMPDIR was set at all are kept. The scope guard puts them
    // back when the test ends, even after a failed check.
    const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
    if (privateTmpdir)
        qputenv("TMPDIR", QFile::encodeName(tmpdir.path()));
    else
        qunsetenv("TMPDIR");
    const auto restoreTmpdir = qScopeGuard([&] {
        if (hadTmpdir)
            qputenv("TMPDIR", oldTmpdir);
        else
            qunsetenv("TMPDIR");
    });
    // Uses wineserver from PATH, or a fixed path when none is found.
    const QString server = [] {
        const QString path = QStandardPaths::findExecutable(QStringLiteral("wineserver"));
        return path.isEmpty() ? QStringLiteral("/usr/lib/wine/wineserver64") : path;
    }();
    QProcess start;
    QProcessEnvironment env = environment();
    // The server has to run on this copy, so WINEPREFIX is set for it alone. environment() removes
    // WINEPREFIX for peakpace.
    env.insert(QStringLiteral("WINEPREFIX"), copy.dir());
    start.setProcessEnvironment(env);
    // With -p the server stays up without any Wine clients.
    start.start(server, {QStringLiteral("-p")});
    QVERIFY(start.waitForFinished(60000));
    // The server forks into the background; wait for it to take its lock.
    QDeadlineTimer deadline(60000);
    // Polls every 50 ms, for up to 60 s, until the server is seen running on the prefix.
    while (!platform::wineServerRunning(copy.dir().toStdString()) && !deadline.hasExpired())
        QThread::msleep(50);
    QVERIFY(platform::wineServerRunning(copy.dir().toStdString()));

    struct Case {
        QStringList arguments;
        int exitCode;
    };
    const QList<Case> cases = {
        {{"scan", "--repair"}, 3},
        {{"startup", "disable", kRunValue}, 3},
        {{"backups", "restore", "2020-01-01_00-00-00"}, 3},
        // Reading is fine while Wine runs.
        {{"scan", "-c", "6"}, 1},
        {{"status"}, 0},
    };
    // The registry files are compared by name, size and time, as in registrySnapshot.
    const QStringList registryFiles = {"system.reg", "user.reg", "userdef.reg"};
    QStringList before;
    for (const QString &file : registryFiles)
        before << snapshot(copy.dir()).filter(QRegularExpression("/" + file + " "));
    for (const Case &c : cases) {
        const Run run = peakpace(c.arguments, copy.dir());
        QVERIFY2(run.exitCode == c.exitCode,
                 qPrintable(c.arguments.join(' ') + ": " + QString::number(run.exitCode) + " "
                            + run.err));
        // Each refused change tells the user to stop Wine with "wineserver -k".
        if (c.exitCode == 3)
            QVERIFY2(run.err.contains(QLatin1String("wineserver -k")), qPrintable(run.err));
    }
    // Taken before the server is stopped, so anything the server writes on shutdown is not
    // compared.
    QStringList after;
    for (const QString &file : registryFiles)
        after << snapshot(copy.dir()).filter(QRegularExpression("/" + file + " "));

    QProcess stop;
    stop.setProcessEnvironment(env);
    stop.start(server, {QStringLiteral("-k")});
    QVERIFY(stop.waitForFinished(60000));
    copy.waitForServer();
    QCOMPARE(after, before);
    // The refused repair left the App Paths entry in place.
    QVERIFY(exists(copy.dir(), kAppPath));
}

void TestPeakpace::ctrlCCancelsScan()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    // Thousands of empty keys: a scan reports each of them, and logs it.
    const int bulk = 3000;
    {
        std::string error;
        const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
        QVERIFY(prefix);
        platform::setCurrentTarget(prefix);
        Tidy::RKey software(kUser + "\\Software");
        for (int i = 0; i < bulk; ++i)
            QVERIFY(software.createSubKey(QStringLiteral("PPBulk%1").arg(i)).isOpen());
        QVERIFY(prefix->save(&error));
        platform::setCurrentTarget(nullptr);
    }
    // The activity log is a pipe that is not read until Ctrl-C has been
    // pressed, so the scan cannot get to its end before that.
    const QString logs = copy.dir() + "/drive_c/ProgramData/PeakPacePC/Logs";
    QVERIFY(QDir().mkpath(logs));
    const QByteArray logPath = QFile::encodeName(logs + "/activity.log");
    // The activity log becomes a named pipe. Once its buffer fills, the program's writes block
    // until this test reads.
    QCOMPARE(::mkfifo(logPath.constData(), 0600), 0);
    // Opening the read end non-blocking returns at once, without waiting for the program to open
    // the pipe for writing.
    const int log = ::open(logPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(log >= 0);

    // stderr is a terminal: progress is drawn there.
    int master = -1;
    int slave = -1;
    // The pseudo terminal becomes the child's stderr. The master end is made non-blocking so drain
    // stops when it is empty, and close-on-exec so the child does not inherit it.
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    QProcess process;
    process.setProcessEnvironment(environment());
    // Runs in the child before exec, so only the child's stderr points at the terminal.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(QStringLiteral(PEAKPACE_PATH),
                  {"--wineprefix", copy.dir(), "scan", "--json", "--category", "14"});
    QVERIFY(process.waitForStarted());
    ::close(slave);

    QByteArray terminal;
    QByteArray logText;
    // Reads until read returns 0, or -1 once a non-blocking descriptor has no more data.
    auto drain = [](int fd, QByteArray &into) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            into.append(buffer, n);
    };
    QDeadlineTimer deadline(120000);
    while (!terminal.contains("Scanning") && !deadline.hasExpired()
           && process.state() == QProcess::Running) {
        pollfd fd{master, POLLIN, 0};
        // Waits at most 100 ms per turn so the deadline and process state are rechecked.
        if (::poll(&fd, 1, 100) > 0)
            drain(master, terminal);
    }
    QVERIFY2(terminal.contains("Scanning"), terminal.constData());
    ::kill(pid_t(process.processId()), SIGINT);
    // The log pipe and the terminal keep being read, so the program is not left blocked on a write
    // and can finish.
    while (!process.waitForFinished(50) && !deadline.hasExpired()) {
        drain(log, logText);
        drain(master, terminal);
    }
    drain(log, logText);
    ::close(log);
    ::close(master);

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Exit status 130 marks a run ended by Ctrl-C.
    QCOMPARE(process.exitCode(), 130);
    // What was found until then is printed, reports still queued at the
    // stop included; the scan says it was canceled.
    const QJsonObject scan = parseObject(QString::fromUtf8(process.readAllStandardOutput()));
    QCOMPARE(scan.value("canceled").toBool(), true);
    const qsizetype found = scan.value("problems").toArray().size();
    // Part of the empty keys, at most the 3000 created, plus any reports still queued when the
    // scan stopped.
    QVERIFY2(found <= bulk, qPrintable(QString::number(found)));
    // The log bytes are read as UTF-16 text.
    const QString logLines = QString::fromUtf16(
        reinterpret_cast<const char16_t *>(logText.constData()), logText.size() / 2);
    QVERIFY2(logLines.contains(QLatin1String("canceled scan")), qPrintable(logLines.right(400)));
}

// Ctrl-C while a repair runs: it stops after the problem in hand, what it
// repaired is saved, and its backup holds exactly those entries.
void TestPeakpace::ctrlCCancelsRepair()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    // Thousands of empty keys; each repair puts its backup on disk first.
    const int bulk = 3000;
    {
        std::string error;
        const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
        QVERIFY(prefix);
        platform::setCurrentTarget(prefix);
        Tidy::RKey software(kUser + "\\Software");
        for (int i = 0; i < bulk; ++i)
            QVERIFY(software.createSubKey(QStringLiteral("PPBulk%1").arg(i)).isOpen());
        QVERIFY(prefix->save(&error));
        platform::setCurrentTarget(nullptr);
    }

    // stderr is a terminal: the progress line counts the repaired problems.
    int master = -1;
    int slave = -1;
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(QStringLiteral(PEAKPACE_PATH),
                  {"--wineprefix", copy.dir(), "scan", "--json", "--category", "14", "--repair"});
    QVERIFY(process.waitForStarted());
    ::close(slave);

    QByteArray terminal;
    auto drain = [](int fd, QByteArray &into) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            into.append(buffer, n);
    };
    // One draw of the progress line: "Repairing", then no carriage return before "| " and a count
    // of at least 1. Each redraw starts after a \r.
    static const QRegularExpression repairing(QStringLiteral("Repairing[^\r]*\\| [1-9]\\d* problem"));
    QDeadlineTimer deadline(240000);
    // Also stops once the process has ended: waitForFinished(0) only checks, without waiting.
    while (!repairing.match(QString::fromUtf8(terminal)).hasMatch() && !deadline.hasExpired()
           && !process.waitForFinished(0) && process.state() == QProcess::Running) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0)
            drain(master, terminal);
    }
    QVERIFY2(repairing.match(QString::fromUtf8(terminal)).hasMatch(), terminal.right(400).constData());
    ::kill(pid_t(process.processId()), SIGINT);
    while (!process.waitForFinished(50) && !deadline.hasExpired())
        drain(master, terminal);
    ::close(master);

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QJsonObject result = parseObject(QString::fromUtf8(process.readAllStandardOutput()));
    // The scan itself finished; only the repair was stopped. The default of true makes a missing
    // member fail the check.
    QCOMPARE(result.value("canceled").toBool(true), false);
    const QStringList found = problemsByPath(result).keys();
    const int repaired = result.value("repaired").toInt(-1);
    // Some problems, but not all, were repaired before the stop.
    QVERIFY2(repaired > 0 && repaired < found.size(),
             qPrintable(QStringLiteral("%1 of %2").arg(repaired).arg(found.size())));

    // The saved registry lacks exactly the repaired keys.
    QStringList gone;
    {
        std::string error;
        const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
        QVERIFY2(prefix, error.c_str());
        platform::setCurrentTarget(prefix);
        for (const QString &path : found) {
            // A path that no longer opens counts as removed from the saved registry.
            if (!Tidy::RKey(path).isOpen())
                gone << path;
        }
        platform::setCurrentTarget(nullptr);
    }
    // Exactly as many keys are gone as the output reports repaired.
    QCOMPARE(gone.size(), repaired);

    // One backup, holding those keys and no other.
    const QStringList backups = QDir(backupFolder(copy.dir())).entryList({"*.reg"}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QStringList saved = backupKeys(backupFolder(copy.dir()) + '/' + backups.first());
    saved.sort();
    gone.sort();
    // The backup holds exactly the removed keys, no more and no fewer.
    QCOMPARE(saved, gone);
    const QJsonArray list =
        parseObject(peakpace({"backups", "list", "--json"}, copy.dir()).out).value("backups").toArray();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toObject().value("count").toInt(), repaired);
}

// A backup is named as "backups list" shows it or by its file name in the
// backup folder; removing one deletes its pair and nothing else, and a name
// that names no backup is an error.
void TestPeakpace::backupsRemove()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(copy.isValid());
    const QString folder = backupFolder(copy.dir());
    QVERIFY(QDir().mkpath(folder));
    // Three made-up backups. Their names sort in date order.
    const QStringList names{"2020-01-01_00-00-00", "2020-01-02_00-00-00", "2020-01-03_00-00-00"};
    for (const QString &name : names) {
        QFile reg(folder + '/' + name + ".reg");
        QVERIFY(reg.open(QIODevice::WriteOnly));
        // Only the .reg header, with BOM, in UTF-16LE.
        reg.write(utf16le(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n")));
        QFile info(folder + '/' + name + ".info");
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write(QByteArray::fromHex("00000003 00000002 0078"));
    }
    const QStringList registry = registrySnapshot(copy.dir());
    // True while either file of the pair is there, so a false result means both files are gone.
    const auto pairExists = [&folder](const QString &name) {
        return QFile::exists(folder + '/' + name + ".reg") || QFile::exists(folder + '/' + name + ".info");
    };

    Run run = peakpace({"backups", "remove", names.at(0)}, copy.dir());
    QCOMPARE(run.exitCode, 0);
    // Removed by the name "backups list" shows; the text output is this one line.
    QCOMPARE(run.out, "Removed backup " + names.at(0) + ".\n");
    QVERIFY(!pairExists(names.at(0)));
    QVERIFY(pairExists(names.at(1)) && pairExists(names.at(2)));

    // Removed by its file name. The JSON gives the bare name and the full path of the file.
    run = peakpace({"backups", "remove", names.at(1) + ".reg", "--json"}, copy.dir());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject removed = parseObject(run.out);
    QCOMPARE(removed.value("name").toString(), names.at(1));
    QVERIFY(removed.value("file").toString().endsWith("/Backups/" + names.at(1) + ".reg"));
    QCOMPARE(removed.value("removed").toBool(), true);
    QVERIFY(!pairExists(names.at(1)));

    for (const QString &command : {QStringLiteral("remove"), QStringLiteral("restore")}) {
        // Three names that must not match: one already removed, a date that is only the start of
        // an existing name, and a file that does not exist.
        for (const QString &missing : {names.at(0), QStringLiteral("2020-01-03"),
                                       QStringLiteral("nothing.reg")}) {
            run = peakpace({"backups", command, missing}, copy.dir());
            QCOMPARE(run.exitCode, 1);
            QVERIFY(run.out.isEmpty());
            // Both commands give status 1, one line on stderr, and a pointer to "peakpace backups
            // list".
            QVERIFY2(run.err.contains("no backup '" + missing + "'"), qPrintable(run.err));
            QVERIFY2(run.err.contains(QLatin1String("peakpace backups list")), qPrintable(run.err));
            QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        }
    }
    QVERIFY(pairExists(names.at(2)));
    const QJsonArray left =
        parseObject(peakpace({"backups", "list", "--json"}, copy.dir()).out).value("backups").toArray();
    QCOMPARE(left.size(), 1);
    // Only the third backup is left.
    QCOMPARE(left.at(0).toObject().value("name").toString(), names.at(2));
    // Removing backups never touches the registry files.
    QCOMPARE(registrySnapshot(copy.dir()), registry);
}

// The backup cannot be written: the repair stops before any change, says
// why on stderr and ends with status 1.
void TestPeakpace::backupCannotBeWritten()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    // A file where the backup folder belongs.
    const QString folder = backupFolder(copy.dir());
    // Only the parent folder is created. The file takes the place of the Backups folder.
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList registry = registrySnapshot(copy.dir());

    const Run run = peakpace({"scan", "-c", "3", "--repair"}, copy.dir());
    // Exit status 1, with one stderr line naming the backup file that could not be written.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QLatin1String("peakpace: unable to write the backup ")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("/Backups/")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String(".reg, so the repair stopped")), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    // The entry the stopped repair skipped is counted as not repaired.
    QVERIFY2(run.out.contains(QLatin1String("Repaired 0 problems, 0 failed, 1 not repaired.\n"
                                            "The repair stopped: the backup could not be written.\n")),
             qPrintable(run.out));
    QCOMPARE(registrySnapshot(copy.dir()), registry);
    // The uninstall entry and the blocking file are both unchanged.
    QVERIFY(exists(copy.dir(), kUninstall));
    QVERIFY(QFileInfo(folder).isFile());

    const QJsonObject json =
        parseObject(peakpace({"scan", "-c", "3", "--repair", "--json"}, copy.dir()).out);
    // The JSON output of a second attempt shows the same: nothing repaired and nothing failed.
    QCOMPARE(json.value("repaired").toInt(-1), 0);
    QCOMPARE(json.value("failed").toInt(-1), 0);
    QCOMPARE(registrySnapshot(copy.dir()), registry);
}

QTEST_GUILESS_MAIN(TestPeakpace)
#include "test_peakpace.moc"
