// A real prefix made by wineboot, opened as a target, compared with what
// Wine itself answers inside that prefix: the variables cmd sees, and
// (through a small Windows program) special folders, drives, the user's
// name, expansions, file attributes and prefix searches.
#include "filesystem_conformance.h"
#include "setvalue.h"

#include "platform/strings.h"
#include "platform/wine/wine_prefix.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sstream>
#include <unistd.h>

using namespace platform;
using WineSystemTest::setString;

namespace {

// Converts between QString and std::u16string, so that QCOMPARE shows readable text.
std::u16string u16(const QString &text) { return text.toStdU16String(); }
QString q(const std::u16string &text) { return QString::fromStdU16String(text); }

// Turns a host path into the Z: path Wine uses for it, e.g. /tmp/d/ask.bat becomes
// Z:\tmp\d\ask.bat; cmd and the probe open their files this way.
QString windowsOf(const QString &hostPath)
{
    return QStringLiteral("Z:") + QString(hostPath).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// The system environment key that agreesWithWine writes PP_Shared and PP_Sys to.
const char16_t *const kSession = u"System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Variables the engine and the program rely on, and a few the test sets.
const char *const kVariables[] = {
    "SystemRoot", "windir", "SystemDrive", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432",
    "CommonProgramFiles", "CommonProgramFiles(x86)", "CommonProgramW6432", "ProgramData",
    "ALLUSERSPROFILE", "PUBLIC", "USERPROFILE", "USERNAME", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP",
    "HOMEDRIVE", "HOMEPATH", "COMPUTERNAME", "USERDOMAIN", "LOGONSERVER", "ComSpec", "PATH", "PATHEXT",
    "OS", "PP_User", "PP_UserExp", "PP_Sys", "PP_Shared", "PP_Empty", "PP_Undefined",
};

// The order is the order of the probe's replies: agreesWithWine reads one reply line per entry,
// after the variable lines.
const int kFolders[] = {csidl::Programs, csidl::Startup, csidl::Fonts, csidl::CommonPrograms,
                        csidl::CommonStartup, csidl::AppData, csidl::CommonAppData, csidl::Windows,
                        csidl::System, csidl::ProgramFiles, csidl::SystemX86, csidl::ProgramFilesX86,
                        csidl::ProgramFilesCommon, csidl::ProgramFilesCommonX86, 5, 16, 25, 28, 40};

// Each text is expanded both by Wine's probe and by env->expand; both must succeed with identical
// output.
const char16_t *const kExpansions[] = {
    u"%SystemRoot%\\system32\\shell32.dll,-3",
    u"%systemroot%System32\\drivers\\x.sys",
    u"\"%ProgramFiles%\\App\\app.exe\" /S %nope%\\x",
    u"%%windir%%",
    u"%%%windir%",
    u"%windir%%%",
    u"%nope%windir%",
    u"100% of %PUBLIC%",
    u"%",
    u"%PP_UserExp%",
    u"%CommonProgramFiles(x86)%\\x.dll",
    u"%userprofile%\\Desktop",
    u"%ALLUSERSPROFILE%\\Start Menu",
    u"%TEMP%\\%TMP%",
};

const char16_t *const kAttributes[] = {
    u"C:\\windows\\system32\\kernel32.dll",
    u"c:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL",
    u"C:\\windows\\",
    u"C:\\windows\\win.ini\\",
    u"C:/windows/win.ini",
    u"C:\\windows\\.\\system32\\..\\win.ini",
    u"C:\\windows.\\win.ini",
    u"C:\\windows\\win.ini. .",
    u"C:\\windows..\\win.ini",
    u"C:\\windows \\win.ini",
    u"C:\\windows\\...\\win.ini",
    u"C:\\windows\\win.ini\\..",
    u"C:\\windows\\win.ini:x",
    u"C:\\windows\\*",
    u"C:\\Program Files\\Common Files",
    u"C:\\PROGRAM FILES (X86)",
    u"C:\\ProgramData",
    u"C:\\nonexistent\\x.dll",
    u"C:\\windows\\system32\\nonexistent.dll",
    u"C:\\",
    u"C:",
    u"Z:\\usr\\bin",
    u"Q:\\x",
    u"\\\\?\\C:\\windows\\win.ini",
    u"\\\\?\\C:\\windows\\.\\win.ini",
};

// folder, prefix
const std::pair<const char16_t *, const char16_t *> kFinds[] = {
    {u"C:\\windows\\system32", u"shell32.dll"},
    {u"C:\\windows", u"WIN.IN"},
    {u"C:\\windows\\system32", u"shell32.dll,-3"},
    {u"C:\\nosuch", u"a"},
    {u"C:\\Program Files\\Internet Explorer", u"IEXPL"},
    {u"C:\\windows\\SYSTEM32", u"KERNEL32.D"},
};

} // namespace

// m_dir holds every copy of the template prefix. m_prefix is the copy that initTestCase makes, and
// agreesWithWine changes it; tests that need their own state make further copies through
// copyTemplate.
class TestWinePrefix : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_prefix;
    QString copyTemplate(const QString &name);
    QProcessEnvironment wineEnvironment() const;
    bool runWine(const QStringList &arguments, QString &output);

private slots:
    void initTestCase();
    void openErrors();
    void choosePrefix();
    void filesOfThePrefix();
    void dataFolderInsidePrefix();
    void agreesWithWine();
    void conformance();
};

// cp -a copies the template with its modes and ownership. On failure an empty string is returned,
// which callers can test with isEmpty().
QString TestWinePrefix::copyTemplate(const QString &name)
{
    const QString target = m_dir.path() + QLatin1Char('/') + name;
    const QString source = qEnvironmentVariable("PP_TEST_WINEPREFIX");
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), source, target}) != 0)
        return {};
    return target;
}

// Only HOME, USER and LOGNAME are passed from the host, with a fixed PATH. WINEDEBUG=-all and the
// DLL overrides disabling mscoree and mshtml keep the run quiet and avoid loading those two DLLs.
QProcessEnvironment TestWinePrefix::wineEnvironment() const
{
    // A clean environment, so that what Wine reports comes from the prefix.
    QProcessEnvironment env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "USER", "LOGNAME"})
        if (system.contains(QLatin1String(name)))
            env.insert(QLatin1String(name), system.value(QLatin1String(name)));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("WINEPREFIX"), m_prefix);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    return env;
}

// Waits up to 180 s; on timeout Wine is killed and the output is discarded. Only standard output
// is kept, since stderr is a separate channel.
bool TestWinePrefix::runWine(const QStringList &arguments, QString &output)
{
    QProcess wine;
    wine.setProcessEnvironment(wineEnvironment());
    wine.setProcessChannelMode(QProcess::SeparateChannels);
    wine.start(QStringLiteral("wine"), arguments);
    if (!wine.waitForFinished(180000)) {
        wine.kill();
        wine.waitForFinished();
        return false;
    }
    output = QString::fromUtf8(wine.readAllStandardOutput());
    // The registry files are written when the prefix's server ends.
    QProcess server;
    server.setProcessEnvironment(wineEnvironment());
    const QString serverPath = QFile::exists(QStringLiteral("/usr/lib/wine/wineserver64"))
        ? QStringLiteral("/usr/lib/wine/wineserver64")
        : QStringLiteral("wineserver");
    // wineserver -w waits for the prefix's server to end; without this wait the registry files
    // read afterwards could still lack Wine's changes.
    server.start(serverPath, {QStringLiteral("-w")});
    server.waitForFinished(120000);
    return true;
}

// QSKIP here skips every test of the class when no template prefix, recognised by its system.reg,
// is configured.
void TestWinePrefix::initTestCase()
{
    const QString source = qEnvironmentVariable("PP_TEST_WINEPREFIX");
    if (source.isEmpty() || !QFile::exists(source + QStringLiteral("/system.reg")))
        QSKIP("no template Wine prefix (PP_TEST_WINEPREFIX)");
    QVERIFY(m_dir.isValid());
    m_prefix = copyTemplate(QStringLiteral("prefix"));
    QVERIFY(!m_prefix.isEmpty());
}

void TestWinePrefix::openErrors()
{
    std::string error;
    QVERIFY(!WinePrefix::open(QString(m_dir.path() + QStringLiteral("/missing")).toStdString(), error));
    QVERIFY2(QString::fromStdString(error).contains(QStringLiteral("/missing")), error.c_str());

    const QString file = m_dir.path() + QStringLiteral("/plain-file");
    QFile(file).open(QIODevice::WriteOnly);
    QVERIFY(!WinePrefix::open(file.toStdString(), error));
    QVERIFY2(QString::fromStdString(error).contains(QStringLiteral("not a folder")), error.c_str());

    const QString empty = m_dir.path() + QStringLiteral("/empty");
    QVERIFY(QDir().mkpath(empty));
    QVERIFY(!WinePrefix::open(empty.toStdString(), error));
    QVERIFY2(QString::fromStdString(error).contains(QStringLiteral("not a Wine prefix")), error.c_str());

    // The corrupt copy keeps the first half of system.reg up to a line end, then an empty line and
    // an unclosed key line. The error must name the file, the line and the prefix.
    const QString corrupt = copyTemplate(QStringLiteral("corrupt"));
    QVERIFY(!corrupt.isEmpty());
    QFile reg(corrupt + QStringLiteral("/system.reg"));
    QVERIFY(reg.open(QIODevice::ReadWrite));
    const QByteArray original = reg.readAll();
    reg.resize(0);
    // Cut at a line end, then a key line without its closing bracket.
    const QByteArray kept = original.left(original.lastIndexOf('\n', original.size() / 2) + 1);
    const QByteArray broken = kept + "\n[Broken\\\\Key\n\"x\"=dword:zz\n";
    reg.write(broken);
    reg.close();
    const int badLine = int(kept.count('\n')) + 2;
    QVERIFY(!WinePrefix::open(corrupt.toStdString(), error));
    QVERIFY2(QString::fromStdString(error).contains(
                     QStringLiteral("system.reg:%1:").arg(badLine)),
             error.c_str());
    QVERIFY2(QString::fromStdString(error).contains(corrupt), error.c_str());
    // Nothing was written.
    QVERIFY(reg.open(QIODevice::ReadOnly));
    // A failed open must leave the file byte for byte as it was written.
    QCOMPARE(reg.readAll(), broken);
    reg.close();

    // A prefix of another user: Wine refuses it, and so does the program,
    // with Wine's reason.
    QString foreign = QStringLiteral("/usr");
    // Without root, /usr already belongs to another user. As root, a copy is handed to a different
    // uid, so the ownership check fails either way.
    if (::getuid() == 0) {
        foreign = copyTemplate(QStringLiteral("foreign"));
        QVERIFY(!foreign.isEmpty());
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }
    QVERIFY(!WinePrefix::open(foreign.toStdString(), error));
    QVERIFY2(QString::fromStdString(error).contains(
                     QStringLiteral("'%1' is not owned by you").arg(foreign)),
             error.c_str());

    // A successful open leaves the error text empty, and the description names the prefix folder.
    auto prefix = WinePrefix::open(m_prefix.toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    QVERIFY(error.empty());
    QVERIFY(QString::fromStdString(prefix->description()).contains(m_prefix));
}

// The order of precedence: an explicit argument, then WINEPREFIX, then HOME with ".wine" appended,
// where HOME's trailing slash is not doubled. The saved values are put back at the end.
void TestWinePrefix::choosePrefix()
{
    const QByteArray savedPrefix = qgetenv("WINEPREFIX");
    const QByteArray savedHome = qgetenv("HOME");
    QCOMPARE(QString::fromStdString(choosePrefixDir("/given")), QStringLiteral("/given"));
    qputenv("WINEPREFIX", "/from/env");
    QCOMPARE(QString::fromStdString(choosePrefixDir("")), QStringLiteral("/from/env"));
    QCOMPARE(QString::fromStdString(choosePrefixDir("/given")), QStringLiteral("/given"));
    qunsetenv("WINEPREFIX");
    qputenv("HOME", "/home/someone/");
    QCOMPARE(QString::fromStdString(choosePrefixDir("")), QStringLiteral("/home/someone/.wine"));
    qputenv("HOME", savedHome);
    if (!savedPrefix.isNull())
        qputenv("WINEPREFIX", savedPrefix);
}

void TestWinePrefix::filesOfThePrefix()
{
    std::string error;
    auto prefix = WinePrefix::open(m_prefix.toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    auto fs = prefix->fileSystem();
    // Bit 2 of the drive mask is C:.
    QVERIFY(fs->logicalDrives() & (1u << 2));
    QVERIFY(fs->exists(u"C:\\windows\\system32\\kernel32.dll"));
    // Lookups ignore case, but a trailing backslash after a file name makes it not exist.
    QVERIFY(fs->exists(u"c:\\WINDOWS\\System32\\KERNEL32.DLL"));
    QVERIFY(!fs->exists(u"C:\\windows\\system32\\kernel32.dll\\"));
    QVERIFY(fs->isDirectory(u"C:\\PROGRAM FILES\\common files"));
    std::u16string name;
    // findPrefix reports the name as stored on disk, and hostPath resolves each part to its real
    // lower-case name.
    QVERIFY(fs->findPrefix(u"C:\\Windows\\System32", u"SHELL32.DLL", &name));
    QCOMPARE(q(name), QStringLiteral("shell32.dll"));
    QCOMPARE(QString::fromStdString(fs->hostPath(u"C:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL")),
             m_prefix + QStringLiteral("/drive_c/windows/system32/kernel32.dll"));
    // Both the drive_c folder and the dosdevices/c: link map back to a C: path.
    QCOMPARE(q(fs->windowsPath(QString(m_prefix + QStringLiteral("/drive_c/windows/system32")).toStdString())),
             QStringLiteral("C:\\windows\\system32"));
    QCOMPARE(q(fs->windowsPath(QString(m_prefix + QStringLiteral("/dosdevices/c:/windows")).toStdString())),
             QStringLiteral("C:\\windows"));
}

void TestWinePrefix::dataFolderInsidePrefix()
{
    const QString copy = copyTemplate(QStringLiteral("data"));
    std::string error;
    auto prefix = WinePrefix::open(copy.toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    std::u16string folder;
    QVERIFY(prefix->environment()->specialFolder(csidl::CommonAppData, folder));
    QCOMPARE(q(folder), QStringLiteral("C:\\ProgramData"));
    const std::u16string data = folder + u"\\PeakPacePC";
    // makePath creates the nested folders inside the copy's drive_c, where hostPath also points.
    QVERIFY(prefix->fileSystem()->makePath(data + u"\\Backups"));
    QVERIFY(QFileInfo(copy + QStringLiteral("/drive_c/ProgramData/PeakPacePC/Backups")).isDir());
    QCOMPARE(QString::fromStdString(prefix->fileSystem()->hostPath(data)),
             copy + QStringLiteral("/drive_c/ProgramData/PeakPacePC"));

    // The target saves through its registry.
    setString(*prefix->registry(), HKeyLocalMachine, u"Software\\PeakPace\\Test", u"Saved", u"yes");
    QVERIFY2(prefix->save(&error), error.c_str());
    QFile reg(copy + QStringLiteral("/system.reg"));
    QVERIFY(reg.open(QIODevice::ReadOnly));
    // system.reg stores key names with doubled backslashes, hence the escaped search text.
    QVERIFY(reg.readAll().contains("[Software\\\\PeakPace\\\\Test]"));
}

// Values are first saved through this program's registry. One Wine run then prints the variables
// through cmd and answers the remaining queries through the probe. Finally the prefix is reopened,
// and each answer is compared with this program's own.
void TestWinePrefix::agreesWithWine()
{
    if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty())
        QSKIP("wine is not installed");

    // Values of our own, saved through our registry backend, so that Wine
    // and we read the same changed prefix.
    {
        std::string error;
        auto prefix = WinePrefix::open(m_prefix.toStdString(), error);
        QVERIFY2(prefix, error.c_str());
        Registry &reg = *prefix->registry();
        setString(reg, HKeyCurrentUser, u"Environment", u"PP_User", u"usr");
        setString(reg, HKeyCurrentUser, u"Environment", u"PP_UserExp", u"%PP_User%-%windir%-%USERPROFILE%",
                  regtype::ExpandSz);
        setString(reg, HKeyCurrentUser, u"Environment", u"Path", u"C:\\pp");
        setString(reg, HKeyCurrentUser, u"Environment", u"PP_Empty", u"");
        setString(reg, HKeyCurrentUser, u"Environment", u"PP_Shared", u"user");
        setString(reg, HKeyLocalMachine, kSession, u"PP_Shared", u"system");
        setString(reg, HKeyLocalMachine, kSession, u"PP_Sys", u"%ProgramFiles%\\x", regtype::ExpandSz);
        setString(reg, HKeyCurrentUser,
                  u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", u"Personal",
                  u"%USERPROFILE%\\PP Docs", regtype::ExpandSz);
        // The Personal folder is created because specialFolder on both sides fails for a folder
        // that does not exist.
        std::u16string profile;
        QVERIFY(prefix->environment()->variable(u"USERPROFILE", profile));
        QVERIFY(prefix->fileSystem()->makePath(profile + u"\\PP Docs"));
        QVERIFY2(prefix->save(&error), error.c_str());
    }

    // One Wine run: cmd echoes the variables, then the probe answers the
    // rest.
    QStringList queries;
    for (int id : kFolders)
        queries << QStringLiteral("folder:%1").arg(id);
    queries << QStringLiteral("drives") << QStringLiteral("user") << QStringLiteral("display");
    for (const char16_t *text : kExpansions)
        queries << QStringLiteral("expand:") + QString::fromUtf16(text);
    for (const char16_t *path : kAttributes)
        queries << QStringLiteral("attr:") + QString::fromUtf16(path);
    for (const auto &[folder, prefix] : kFinds)
        queries << QStringLiteral("find:") + QString::fromUtf16(folder) + QLatin1Char('\\') + QString::fromUtf16(prefix) + QLatin1Char('*');

#ifdef PP_WINPROBE
    // PP_WINPROBE is the probe program's host path, given at build time; without it only the
    // variables are compared.
    const QString probe = QStringLiteral(PP_WINPROBE);
    const bool haveProbe = QFile::exists(probe);
#else
    const QString probe;
    const bool haveProbe = false;
#endif
    const QString queryFile = m_dir.path() + QStringLiteral("/queries.txt");
    {
        QFile file(queryFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(queries.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    const QString batch = m_dir.path() + QStringLiteral("/ask.bat");
    {
        QFile file(batch);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each echo prints "V:name=value" in kVariables order, with CRLF line ends for cmd. The
        // probe runs last, so its replies follow the variable lines.
        QByteArray text = "@echo off\r\n";
        // In a batch file an undefined variable expands to nothing (and the
        // prefix's environment holds no empty ones).
        for (const char *name : kVariables)
            text += QByteArray("echo V:") + name + "=%" + name + "%\r\n";
        if (haveProbe)
            text += windowsOf(probe).toUtf8() + ' ' + windowsOf(queryFile).toUtf8() + "\r\n";
        file.write(text);
    }
    QString output;
    QVERIFY2(runWine({QStringLiteral("cmd"), QStringLiteral("/c"), windowsOf(batch)}, output), "wine did not finish");
    // Output lines are split on '\n' and the trailing '\r' of each is removed.
    QStringList lines = output.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);

    std::string error;
    // The prefix is reopened so that the registry is read as Wine left it after its server ended.
    auto prefix = WinePrefix::open(m_prefix.toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    auto env = prefix->environment();
    auto fs = prefix->fileSystem();

    // Variables.
    int line = 0;
    for (const char *name : kVariables) {
        QVERIFY2(line < lines.size(), qPrintable(output));
        const QString reported = lines[line++];
        const QString prefixText = QStringLiteral("V:") + QLatin1String(name) + QLatin1Char('=');
        QVERIFY2(reported.startsWith(prefixText), qPrintable(reported));
        const QString wine = reported.mid(prefixText.size());
        // cmd prints an empty value for an undefined name, so an empty reply counts as undefined;
        // PP_Empty and PP_Undefined must be undefined on both sides.
        const bool wineDefined = !wine.isEmpty();
        std::u16string ours;
        const bool defined = env->variable(u16(QLatin1String(name)), ours);
        QVERIFY2(defined == wineDefined, name);
        if (defined)
            QCOMPARE(q(ours), wine);
    }
    if (!haveProbe) {
        qWarning("no mingw-w64 compiler: special folders, drives and file questions not compared with Wine");
        return;
    }

    // index counts replies after the variable lines. A reply starting with "OK" is a success, and
    // its value is the text after the first tab; a missing line reads as empty and counts as a
    // failure.
    auto answer = [&](int index, QString &value) {
        const QString reply = lines.value(line + index);
        const int tab = reply.indexOf(QLatin1Char('\t'));
        value = reply.mid(tab + 1);
        return reply.startsWith(QStringLiteral("OK"));
    };
    int index = 0;
    QString value;
    for (int id : kFolders) {
        const bool wineFound = answer(index++, value);
        std::u16string ours;
        const bool found = env->specialFolder(id, ours);
        QVERIFY2(found == wineFound, qPrintable(QStringLiteral("folder %1: Wine says %2").arg(id).arg(value)));
        if (found)
            QCOMPARE(q(ours), value);
    }
    std::u16string personal;
    QVERIFY(env->specialFolder(5, personal));
    // This shows the REG_EXPAND_SZ Personal value written above was used rather than some default.
    QVERIFY(q(personal).endsWith(QStringLiteral("\\PP Docs")));

    QVERIFY(answer(index++, value));
    // The drive mask is compared as decimal text.
    QCOMPARE(QString::number(fs->logicalDrives()), value);
    QVERIFY(answer(index++, value));
    std::u16string user;
    QVERIFY(env->userLogonName(user));
    QCOMPARE(q(user), value);
    std::u16string display;
    // Success or failure of the display name must match Wine's, whatever the name itself is.
    QCOMPARE(env->userDisplayName(display), answer(index++, value));

    for (const char16_t *text : kExpansions) {
        const bool wineOk = answer(index++, value);
        std::u16string ours;
        QVERIFY(wineOk);
        QVERIFY(env->expand(text, ours));
        QCOMPARE(q(ours), value);
    }
    for (const char16_t *path : kAttributes) {
        const bool wineOk = answer(index++, value);
        const QString what = QString::fromUtf16(path);
        QVERIFY2(fs->exists(path) == wineOk, qPrintable(what + QStringLiteral(": Wine says ") + value));
        // The probe's value is "dir" for a folder.
        if (wineOk)
            QVERIFY2(fs->isDirectory(path) == (value == QLatin1String("dir")), qPrintable(what));
    }
    for (const auto &[folder, prefixText] : kFinds) {
        const bool wineOk = answer(index++, value);
        std::u16string name;
        QVERIFY2(fs->findPrefix(folder, prefixText, &name) == wineOk, qPrintable(QString::fromUtf16(prefixText)));
        if (wineOk)
            QCOMPARE(q(name), value);
    }
}

// Runs on its own copy. The callback creates a file by opening its host path with O_CREAT, for the
// file-system conformance run; the environment conformance run follows, and both failure counts
// are summed.
void TestWinePrefix::conformance()
{
    const QString copy = copyTemplate(QStringLiteral("conformance"));
    std::string error;
    auto prefix = WinePrefix::open(copy.toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    auto fs = prefix->fileSystem();
    QVERIFY(fs->makePath(u"C:\\conformance"));
    std::ostringstream out;
    int failed = conformance::runFileSystemConformance(
        *fs, u"C:\\conformance",
        [](FileSystem &files, const std::u16string &path) {
            const int fd = ::open(files.hostPath(path).c_str(), O_CREAT | O_WRONLY, 0666);
            if (fd < 0)
                return false;
            ::close(fd);
            return true;
        },
        out);
    failed += conformance::runEnvironmentConformance(*prefix->environment(), out);
    if (failed)
        qWarning("%s", out.str().c_str());
    QCOMPARE(failed, 0);
}

QTEST_GUILESS_MAIN(TestWinePrefix)
#include "test_wine_prefix.moc"
