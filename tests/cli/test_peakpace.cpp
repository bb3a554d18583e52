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

const QString kUser = QStringLiteral("HKEY_USERS\\S-1-5-21-0-0-0-1000");
const QString kAppPath =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
                   "Paths\\ppgone.exe");
// App Paths is one key in both registry views (a link in Wine too), so
// the scan reports it under both paths.
const QString kAppPathWow =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\"
                   "CurrentVersion\\App Paths\\ppgone.exe");
const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kRunValue = QStringLiteral("PPGoneAtLogon");
const QString kUninstall = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PPGone");
const QString kEmptyKey = kUser + QStringLiteral("\\Software\\PPEmptyVendor");
const QString kMissing = QStringLiteral("C:\\Program Files\\PPGone\\");

// A program in the folder that does not exist.
QString missing(const char *file)
{
    return kMissing + QLatin1String(file);
}

struct Run {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// The problems of a scan's JSON by path.
QMap<QString, QJsonObject> problemsByPath(const QJsonObject &scan)
{
    QMap<QString, QJsonObject> byPath;
    for (const QJsonValue &p : scan.value(QStringLiteral("problems")).toArray())
        byPath.insert(p.toObject().value(QStringLiteral("path")).toString(), p.toObject());
    return byPath;
}

QJsonObject parseObject(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object();
}

// Every file below dir with its size and modification time.
QStringList snapshot(const QString &dir)
{
    QStringList lines;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        lines << QStringLiteral("%1 %2 %3")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    lines.sort();
    return lines;
}

} // namespace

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
    void ignoreAddRemove();
    void startupDisableEnable();
    void unusableTarget_data();
    void unusableTarget();
    void prefixInUse_data();
    void prefixInUse();
    void ctrlCCancelsScan();

private:
    // A copy of the template prefix with the four broken entries.
    bool makeBrokenPrefix(TestSupport::WinePrefixCopy &copy);
    Run peakpace(const QStringList &arguments, const QString &prefix = QString());
    QProcessEnvironment environment() const;
    // Opens the saved prefix and tells whether the key (or key@->value)
    // exists.
    static bool exists(const QString &prefix, const QString &path);

    QTemporaryDir m_home;
};

void TestPeakpace::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY2(QFileInfo(QStringLiteral(PEAKPACE_PATH)).isExecutable(), PEAKPACE_PATH);
}

QProcessEnvironment TestPeakpace::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WINEPREFIX"));
    env.remove(QStringLiteral("PEAKPACE_DATA_DIR"));
    env.remove(QStringLiteral("PEAKPACE_USER_DATA_DIR"));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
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
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
    }
    run.crashed = run.crashed || process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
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
    const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
    if (!prefix) {
        qWarning("%s", error.c_str());
        return false;
    }
    platform::setCurrentTarget(prefix);
    bool ok = true;
    {
        Tidy::RKey appPath = Tidy::RKey(kAppPath.section(QLatin1Char('\\'), 0, -2))
                                 .createSubKey(QStringLiteral("ppgone.exe"));
        ok = ok && appPath.setValue(QString(), 1, missing("ppgone.exe"));
        Tidy::RKey run(kRunKey);
        ok = ok && run.isOpen() && run.setValue(kRunValue, 1, missing("tray.exe"));
        Tidy::RKey uninstall = Tidy::RKey(kUninstall.section(QLatin1Char('\\'), 0, -2))
                                   .createSubKey(QStringLiteral("PPGone"));
        ok = ok && uninstall.setValue(QStringLiteral("DisplayName"), 1, QStringLiteral("PP Gone"));
        ok = ok
            && uninstall.setValue(QStringLiteral("UninstallString"), 1,
                                  missing("uninstall.exe"));
        ok = ok && Tidy::RKey(kUser + QStringLiteral("\\Software"))
                       .createSubKey(QStringLiteral("PPEmptyVendor"))
                       .isOpen();
    }
    ok = ok && prefix->save(&error);
    platform::setCurrentTarget(nullptr);
    if (!ok)
        qWarning("breaking the prefix failed: %s", error.c_str());
    return ok;
}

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
        value.name = parts.value(1);
        found = key.isOpen() && (parts.size() < 2 || key.readValue(value));
    }
    platform::setCurrentTarget(nullptr);
    return found;
}

void TestPeakpace::helpAndVersion()
{
    const Run help = peakpace({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    for (const char *fragment : {"Usage: peakpace [--wineprefix DIR] COMMAND", "startup list",
                                 "\"durationMs\": int", "14  Unused Registry entries"})
        QVERIFY2(help.out.contains(QLatin1String(fragment)), fragment);
    const Run version = peakpace({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.startsWith(QLatin1String("peakpace (PeakPace PC) ")));
}

void TestPeakpace::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("no command") << QStringList{} << "no command given";
    QTest::newRow("unknown command") << QStringList{"clean"} << "unknown command 'clean'";
    QTest::newRow("unknown option") << QStringList{"scan", "--fast"} << "unknown option '--fast'";
    QTest::newRow("category out of range")
        << QStringList{"scan", "--category", "15"} << "unknown category '15'";
    QTest::newRow("unknown category name")
        << QStringList{"scan", "-c", "Broken Things"} << "unknown category 'Broken Things'";
    QTest::newRow("no-backup without repair") << QStringList{"scan", "--no-backup"} << "--repair";
    QTest::newRow("missing subcommand") << QStringList{"backups"} << "backups list|restore|remove";
    QTest::newRow("missing name") << QStringList{"startup", "disable"} << "needs a NAME";
    QTest::newRow("extra argument") << QStringList{"status", "now"} << "unexpected argument 'now'";
    QTest::newRow("option of another command")
        << QStringList{"ignore", "list", "--repair"} << "--repair does not apply";
    QTest::newRow("json where there is none")
        << QStringList{"startup", "enable", "X", "--json"} << "--json does not apply";
    QTest::newRow("prefix without folder") << QStringList{"status", "--wineprefix"} << "a folder";
}

void TestPeakpace::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fragment);
    // The arguments are checked before the prefix is looked at.
    const Run run = peakpace(arguments, m_home.path() + QStringLiteral("/no-prefix"));
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(fragment), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("peakpace --help")), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
}

void TestPeakpace::scanTextAndJson()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));

    // Human output: grouped by category with counts, summary, no progress
    // on a stderr that is not a terminal.
    const Run text = peakpace({QStringLiteral("scan")}, copy.dir());
    QCOMPARE(text.exitCode, 1);
    QVERIFY2(text.err.isEmpty(), qPrintable(text.err));
    const QStringList fragments{
        QStringLiteral("Broken Search order of DLLs (2)\n  ") + kAppPath + "\n      "
            + missing("ppgone.exe") + "\n",
        QStringLiteral("Broken Uninstall entries (1)\n  ") + kUninstall,
        QStringLiteral("Broken Startup entries (1)\n"),
        kEmptyKey + "\n",
        QStringLiteral("Scan of Wine prefix ") + copy.dir(),
    };
    for (const QString &fragment : fragments)
        QVERIFY2(text.out.contains(fragment), qPrintable(fragment + "\n---\n" + text.out));
    QVERIFY(text.out.contains(QRegularExpression(
        QStringLiteral("\nFound \\d+ problems in \\d+ categories \\(\\d+\\.\\d s\\)\\.\n$"))));

    // JSON: one object with the members in the documented order.
    const Run json = peakpace({QStringLiteral("scan"), QStringLiteral("--json")}, copy.dir());
    QCOMPARE(json.exitCode, 1);
    QVERIFY(json.out.startsWith(QStringLiteral("{\"target\":")));
    const QJsonObject scan = parseObject(json.out);
    QVERIFY2(!scan.isEmpty(), qPrintable(json.out));
    QCOMPARE(scan.keys().size(), 5);
    QCOMPARE(scan.value("target").toString(), copy.dir());
    QCOMPARE(scan.value("categories").toArray().size(), 15);
    QCOMPARE(scan.value("canceled").toBool(true), false);
    QVERIFY(scan.value("durationMs").isDouble());
    const auto problems = problemsByPath(scan);
    const QJsonObject appPath = problems.value(kAppPath);
    QCOMPARE(appPath.value("category").toInt(), 6);
    QCOMPARE(appPath.value("categoryName").toString(),
             QStringLiteral("Broken Search order of DLLs"));
    QCOMPARE(appPath.value("kind").toString(), QStringLiteral("key"));
    QCOMPARE(appPath.value("data").toString(), missing("ppgone.exe"));
    const QString runPath = kRunKey + "@->" + kRunValue;
    QCOMPARE(problems.value(runPath).value("category").toInt(), 8);
    QCOMPARE(problems.value(runPath).value("kind").toString(), QStringLiteral("value"));
    QCOMPARE(problems.value(kUninstall).value("category").toInt(), 3);
    QCOMPARE(problems.value(kEmptyKey).value("data").toString(), QString());

    // Categories by number and by name in any case; only those are scanned.
    const Run some = peakpace({"scan", "--json", "--category", "6", "-c", "broken STARTUP entries"},
                              copy.dir());
    QCOMPARE(some.exitCode, 1);
    const QJsonObject partial = parseObject(some.out);
    QCOMPARE(partial.value("categories").toArray(), QJsonArray({6, 8}));
    QStringList expected{kAppPath, kAppPathWow, runPath};
    expected.sort();
    QCOMPARE(problemsByPath(partial).keys(), expected);

    // A category without findings: exit 0.
    const Run none = peakpace({"scan", "-c", "Broken Network Shares"}, copy.dir());
    QCOMPARE(none.exitCode, 0);
    QVERIFY2(none.out.contains(QLatin1String("No problems found")), qPrintable(none.out));
}

void TestPeakpace::controlCharactersEscaped()
{
    // Names and data with terminal escapes and line breaks: the text output
    // shows them escaped on one line each, the JSON keeps them exact.
    TestSupport::WinePrefixCopy copy;
    QVERIFY(copy.isValid());
    const QString name = QStringLiteral("PP\x1b[2JGone\nNext");
    const QString data = QStringLiteral("C:\\PPGone\\x.exe\x1b]0;owned\x07");
    {
        std::string error;
        const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
        QVERIFY2(prefix, error.c_str());
        platform::setCurrentTarget(prefix);
        Tidy::RKey run(kRunKey);
        const bool set = run.isOpen() && run.setValue(name, 1, data);
        const bool saved = prefix->save(&error);
        platform::setCurrentTarget(nullptr);
        QVERIFY(set);
        QVERIFY2(saved, error.c_str());
    }
    const Run text = peakpace({"scan", "-c", "8"}, copy.dir());
    QCOMPARE(text.exitCode, 1);
    for (const QChar c : text.out)
        QVERIFY2(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f),
                 qPrintable(QStringLiteral("raw U+%1 in the output").arg(c.unicode(), 4, 16)));
    const QString shown = QStringLiteral("  ") + kRunKey + "@->PP\\x1b[2JGone\\x0aNext\n"
        "      C:\\PPGone\\x.exe\\x1b]0;owned\\x07\n";
    QVERIFY2(text.out.contains(shown), qPrintable(text.out));

    const Run json = peakpace({"scan", "-c", "8", "--json"}, copy.dir());
    const QJsonObject problem = problemsByPath(parseObject(json.out)).value(kRunKey + "@->" + name);
    QCOMPARE(problem.value("data").toString(), data);
}

void TestPeakpace::repairAndRestore()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    const QJsonObject before = parseObject(peakpace({"scan", "--json"}, copy.dir()).out);
    const int found = int(before.value("problems").toArray().size());
    QVERIFY(found >= 4);

    // Everything found is repaired: exit 0, the entries are gone from the
    // saved registry files, and one backup holds them.
    const Run repair = peakpace({"scan", "--json", "--repair"}, copy.dir());
    QCOMPARE(repair.exitCode, 0);
    const QJsonObject repaired = parseObject(repair.out);
    QCOMPARE(repaired.value("repaired").toInt(), found);
    QCOMPARE(repaired.value("failed").toInt(-1), 0);
    QVERIFY(!exists(copy.dir(), kAppPath));
    QVERIFY(!exists(copy.dir(), kUninstall));
    QVERIFY(!exists(copy.dir(), kEmptyKey));
    QJsonObject status = parseObject(peakpace({"status", "--json"}, copy.dir()).out);
    QCOMPARE(status.value("totalRepaired").toInt(), found);
    QCOMPARE(status.value("notFixedErrors").toInt(-1), 0);
    QVERIFY(status.value("latestScan").isString());

    // None of them is found again (the Run key, now empty, may be).
    const auto rescan = problemsByPath(parseObject(peakpace({"scan", "--json"}, copy.dir()).out));
    for (const QString &path : problemsByPath(before).keys())
        QVERIFY2(!rescan.contains(path), qPrintable(path));

    const QJsonObject list = parseObject(peakpace({"backups", "list", "--json"}, copy.dir()).out);
    const QJsonArray backups = list.value("backups").toArray();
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
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QLatin1String("backups list")), qPrintable(again.err));
}

void TestPeakpace::repairWithoutBackup()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
    // The stored settings (written by any scan), with backups on.
    QCOMPARE(peakpace({"scan", "--category", "14"}, copy.dir()).exitCode, 1);
    QString settingsFile;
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
    QSettings(settingsFile, QSettings::IniFormat).setValue(QStringLiteral("createBackup"), true);

    const Run repair =
        peakpace({"scan", "--category", "14", "--repair", "--no-backup"}, copy.dir());
    QCOMPARE(repair.exitCode, 0);
    // The choice was this run's alone: the setting was never switched off.
    QCOMPARE(QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("createBackup")),
             QVariant(QStringLiteral("true")));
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
    const QStringList scanUninstall{"scan", "-c", "3"};

    Run run = peakpace({"ignore", "add", kUninstall}, copy.dir());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(parseObject(peakpace({"ignore", "list", "--json"}, copy.dir()).out)
                 .value("ignored")
                 .toArray(),
             QJsonArray({kUninstall}));
    QCOMPARE(peakpace({"ignore", "list"}, copy.dir()).out, kUninstall + "\n");
    run = peakpace(scanUninstall, copy.dir());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.out.contains(kUninstall));
    QCOMPARE(peakpace({"ignore", "add", kUninstall}, copy.dir()).exitCode, 0);

    // Repairs pass over it too.
    QCOMPARE(peakpace({"scan", "-c", "3,14", "--repair"}, copy.dir()).exitCode, 0);
    QVERIFY(exists(copy.dir(), kUninstall));

    QCOMPARE(peakpace({"ignore", "remove", kUninstall}, copy.dir()).exitCode, 0);
    run = peakpace(scanUninstall, copy.dir());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.contains(kUninstall));

    run = peakpace({"ignore", "remove", kUninstall}, copy.dir());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("not on the ignore list")), qPrintable(run.err));
    run = peakpace({"ignore", "add", kUninstall + "X"}, copy.dir());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("peakpace scan")), qPrintable(run.err));
}

void TestPeakpace::startupDisableEnable()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY(makeBrokenPrefix(copy));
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
    Run run = peakpace({"startup", "disable", kRunValue.toLower()}, copy.dir());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(entry().value("enabled").toBool(true), false);
    QVERIFY(!exists(copy.dir(), runValue));
    QVERIFY(exists(copy.dir(), msconfig));
    // Its broken program is no longer reported at logon.
    QVERIFY(!peakpace({"scan", "-c", "8"}, copy.dir()).out.contains(kRunValue));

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
        QVERIFY(Tidy::RKey(machineRun).setValue(kRunValue, 1, QStringLiteral("C:\\other.exe")));
        QVERIFY(prefix->save(&error));
        platform::setCurrentTarget(nullptr);
    }
    run = peakpace({"startup", "disable", kRunValue}, copy.dir());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("give the location")), qPrintable(run.err));
    QVERIFY2(run.err.contains(kRunKey + "\\" + kRunValue), qPrintable(run.err));
    run = peakpace({"startup", "disable", kRunKey}, copy.dir());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!exists(copy.dir(), runValue));
}

void TestPeakpace::unusableTarget_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fragment");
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
        const QString file = copy.dir() + (damage == QLatin1String("fifo") ? "/system.reg" : "/user.reg");
        QVERIFY(QFile::remove(file));
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    } else if (damage == QLatin1String("log link")) {
        const QString data = copy.dir() + "/drive_c/ProgramData/PeakPacePC";
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(copy.scratchDir() + "/outside"));
        QVERIFY(QFile::link(copy.scratchDir() + "/outside", data + "/Logs"));
    } else if (damage == QLatin1String("chown")) {
        QCOMPARE(::chown(QFile::encodeName(copy.dir()).constData(), 65534, 65534), 0);
    } else {
        QFile file(copy.dir() + "/system.reg");
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray text = file.readAll();
        const qsizetype key = text.indexOf("\n[", text.size() / 2);
        QVERIFY(key > 0);
        text.insert(key + 1, "[Unterminated\\\\Key 1700000000\n\"broken=\n");
        QVERIFY(file.seek(0) && file.write(text) == text.size());
    }
    const QStringList before = damage == QLatin1String("remove") ? QStringList()
                                                                 : snapshot(copy.dir());
    const Run run = peakpace(arguments, copy.dir());
    QCOMPARE(run.exitCode, 3);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(fragment), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    if (damage == QLatin1String("log link"))
        QCOMPARE(QDir(copy.scratchDir() + "/outside").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    // Nothing is written into a prefix that cannot be used.
    if (damage == QLatin1String("remove"))
        QVERIFY(!QFileInfo::exists(copy.dir()));
    else
        QCOMPARE(snapshot(copy.dir()), before);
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
    const QString server = [] {
        const QString path = QStandardPaths::findExecutable(QStringLiteral("wineserver"));
        return path.isEmpty() ? QStringLiteral("/usr/lib/wine/wineserver64") : path;
    }();
    QProcess start;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("WINEPREFIX"), copy.dir());
    start.setProcessEnvironment(env);
    start.start(server, {QStringLiteral("-p")});
    QVERIFY(start.waitForFinished(60000));
    // The server forks into the background; wait for it to take its lock.
    QDeadlineTimer deadline(60000);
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
    const QStringList registryFiles = {"system.reg", "user.reg", "userdef.reg"};
    QStringList before;
    for (const QString &file : registryFiles)
        before << snapshot(copy.dir()).filter(QRegularExpression("/" + file + " "));
    for (const Case &c : cases) {
        const Run run = peakpace(c.arguments, copy.dir());
        QVERIFY2(run.exitCode == c.exitCode,
                 qPrintable(c.arguments.join(' ') + ": " + QString::number(run.exitCode) + " "
                            + run.err));
        if (c.exitCode == 3)
            QVERIFY2(run.err.contains(QLatin1String("wineserver -k")), qPrintable(run.err));
    }
    QStringList after;
    for (const QString &file : registryFiles)
        after << snapshot(copy.dir()).filter(QRegularExpression("/" + file + " "));

    QProcess stop;
    stop.setProcessEnvironment(env);
    stop.start(server, {QStringLiteral("-k")});
    QVERIFY(stop.waitForFinished(60000));
    copy.waitForServer();
    QCOMPARE(after, before);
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
    QCOMPARE(::mkfifo(logPath.constData(), 0600), 0);
    const int log = ::open(logPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(log >= 0);

    // stderr is a terminal: progress is drawn there.
    int master = -1;
    int slave = -1;
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(QStringLiteral(PEAKPACE_PATH),
                  {"--wineprefix", copy.dir(), "scan", "--json", "--category", "14"});
    QVERIFY(process.waitForStarted());
    ::close(slave);

    QByteArray terminal;
    QByteArray logText;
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
        if (::poll(&fd, 1, 100) > 0)
            drain(master, terminal);
    }
    QVERIFY2(terminal.contains("Scanning"), terminal.constData());
    ::kill(pid_t(process.processId()), SIGINT);
    while (!process.waitForFinished(50) && !deadline.hasExpired()) {
        drain(log, logText);
        drain(master, terminal);
    }
    drain(log, logText);
    ::close(log);
    ::close(master);

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    // What was found until then is printed; the rest was never reported.
    const QJsonObject scan = parseObject(QString::fromUtf8(process.readAllStandardOutput()));
    QCOMPARE(scan.value("canceled").toBool(), true);
    const qsizetype found = scan.value("problems").toArray().size();
    QVERIFY2(found < bulk, qPrintable(QString::number(found)));
    const QString logLines = QString::fromUtf16(
        reinterpret_cast<const char16_t *>(logText.constData()), logText.size() / 2);
    QVERIFY2(logLines.contains(QLatin1String("canceled scan")), qPrintable(logLines.right(400)));
}

QTEST_GUILESS_MAIN(TestPeakpace)
#include "test_peakpace.moc"
