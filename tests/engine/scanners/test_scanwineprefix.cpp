// A full scan of a real prefix made by wineboot: what a fresh prefix
// yields, and how breakages left by uninstallers are reported, each once
// per rule in its category.
#include "engine/rkey.h"
#include "engine/rscanthread.h"
#include "engine/scanners/createscanners.h"

#include "scanfixture.h"

#include "platform/wine/wine_prefix.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Runs a full scan of the prefix at dir; the lines are sorted.
QStringList scanPrefix(const QString &dir, QString *error)
{
    std::string message;
    const auto prefix = platform::WinePrefix::open(dir.toStdString(), message);
    if (!prefix) {
        *error = QString::fromStdString(message);
        return {};
    }
    platform::setCurrentTarget(prefix);
    QStringList lines;
    {
        Tidy::RScanThread thread;
        QObject::connect(&thread, &Tidy::RScanThread::problemDetected, &thread,
                         [&lines](const Tidy::RProblem &problem) {
                             lines << ScanTest::describe(problem);
                         });
        for (Tidy::IScanner *scanner : Tidy::createScanners(Tidy::allCategories(), {}, &thread))
            thread.addScanner(scanner);
        thread.start();
        if (!thread.wait(300000))
            *error = QStringLiteral("the scan did not finish");
        QCoreApplication::processEvents();
    }
    platform::setCurrentTarget(nullptr);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// "type kind path" of a problem line, without the data.
QString withoutData(const QString &line)
{
    return line.section(QLatin1String(" | "), 0, 0);
}

QStringList ofCategory(const QStringList &lines, int category)
{
    QStringList out;
    const QString prefix = QString::number(category) + QLatin1Char(' ');
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

// What a small application installs: files in drive_c and their
// registrations, imported with Wine's own registry editor.
// (Plain string literals: moc misreads some raw strings.)
QByteArray installText()
{
    return QByteArrayLiteral(
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{5EAC7E57-0000-4000-8000-00000000C0DE}]\n"
            "@=\"PeakTest Server\"\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{5EAC7E57-0000-4000-8000-00000000C0DE}\\InprocServer32]\n"
            "@=\"C:\\\\Program Files\\\\PeakTest\\\\server.dll\"\n"
            "\"ThreadingModel\"=\"Both\"\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{5EAC7E57-0000-4000-8000-00000000C0DE}\\ProgID]\n"
            "@=\"PeakTest.Server\"\n"
            "[HKEY_CLASSES_ROOT\\PeakTest.Server\\CLSID]\n"
            "@=\"{5EAC7E57-0000-4000-8000-00000000C0DE}\"\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n"
            "\"PeakTest Sans (TrueType)\"=\"peaktest.ttf\"\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\peaktest.exe]\n"
            "@=\"C:\\\\Program Files\\\\PeakTest\\\\peaktest.exe\"\n"
            "\"Path\"=\"C:\\\\Program Files\\\\PeakTest\"\n"
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
            "\"PeakTestTray\"=\"\\\"C:\\\\Program Files\\\\PeakTest\\\\tray.exe\\\" /background\"\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs]\n"
            "\"C:\\\\Program Files\\\\Common Files\\\\PeakTest\\\\shared.dll\"=dword:00000001\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\HTML Help]\n"
            "\"peaktest.chm\"=\"C:\\\\windows\\\\help\"\n"
            "\n");
}

const char *const kInstalledFiles[] = {
    "drive_c/Program Files/PeakTest/server.dll",
    "drive_c/Program Files/PeakTest/peaktest.exe",
    "drive_c/Program Files/PeakTest/tray.exe",
    "drive_c/Program Files/Common Files/PeakTest/shared.dll",
    "drive_c/windows/Fonts/peaktest.ttf",
    "drive_c/windows/help/peaktest.chm",
};

} // namespace

class TestScanWinePrefix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshPrefix();
    void brokenPrefix();

private:
    std::unique_ptr<TestSupport::WinePrefixCopy> m_prefix;
};

void TestScanWinePrefix::initTestCase()
{
    Tidy::registerMetaTypes();
    m_prefix = std::make_unique<TestSupport::WinePrefixCopy>();
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->error()));
}

// A fresh prefix is clean in most categories. The exceptions come from
// what Wine itself registers:
//  2  class names whose class has no server subkey (Wine serves them
//     through an application ID service or not at all: IMsiServer,
//     WiaDevMgr, WindowsInstaller.Message);
//  4  fonts Wine registers by bare name without shipping them ("MS Serif"
//     = serife.fon; each reported in both views: the 32-bit Fonts key is a
//     link to the native one). Those it ships (coure.fon, sserife.fon, ...)
//     live in its own font folder, which the prefix's Fonts folder shows,
//     and are not reported;
//  13 files a Windows installation has and Wine does not create
//     (drivers\gm.dls, C:\pagefile.sys);
//  14 keys Wine creates empty in the user hive (Run, DllOverrides,
//     AppDefaults, ...).
void TestScanWinePrefix::freshPrefix()
{
    QString error;
    const QStringList lines = scanPrefix(m_prefix->dir(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const QString &line : lines)
        qInfo("fresh prefix: %s", qPrintable(line));

    for (int category : {0, 1, 3, 5, 6, 7, 8, 10, 11, 12})
        PP_COMPARE_LINES(ofCategory(lines, category), QStringList());
    for (int category : {2, 4, 13, 14})
        QVERIFY2(ofCategory(lines, category).size() <= 20, qPrintable(QString::number(category)));
    // Wine's own fonts are no broken entries.
    const QDir wineFonts(QStringLiteral("/usr/share/wine/fonts"));
    for (const QString &line : ofCategory(lines, 4)) {
        const QString file = line.section(QStringLiteral(" | "), 1);
        QVERIFY2(!file.isEmpty() && !wineFonts.exists(file), qPrintable(line));
    }
}

void TestScanWinePrefix::brokenPrefix()
{
    const QString root = m_prefix->dir() + QLatin1Char('/');

    // Install: files, then their registrations through Wine's regedit.
    for (const char *file : kInstalledFiles) {
        const QString path = root + QLatin1String(file);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        QVERIFY2(out.open(QIODevice::WriteOnly), qPrintable(path));
        out.write("PeakTest");
    }
    const QString regFile = m_prefix->scratchDir() + QLatin1String("/install.reg");
    {
        QFile out(regFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(installText());
    }
    QString output;
    QVERIFY2(m_prefix->runWine({QStringLiteral("regedit"), QStringLiteral("/S"),
                                TestSupport::WinePrefixCopy::windowsPath(regFile)},
                               &output),
             qPrintable(m_prefix->error()));

    QString error;
    const QStringList installed = scanPrefix(m_prefix->dir(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Break it the way uninstallers do: the files go, registrations stay,
    // empty keys are left in the user hive and an uninstall entry names a
    // program that is gone.
    for (const char *file : kInstalledFiles)
        QVERIFY(QFile::remove(root + QLatin1String(file)));
    {
        std::string message;
        const auto prefix = platform::WinePrefix::open(m_prefix->dir().toStdString(), message);
        QVERIFY2(prefix, message.c_str());
        platform::setCurrentTarget(prefix);
        Tidy::RKey software(QStringLiteral("HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software"));
        QVERIFY(software.isOpen());
        QVERIFY(software.createSubKey(QStringLiteral("PeakTest Leftovers"))
                        .createSubKey(QStringLiteral("Settings"))
                        .createSubKey(QStringLiteral("Window"))
                        .isOpen());
        Tidy::RKey uninstall = Tidy::RKey(QStringLiteral(
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"))
                                       .createSubKey(QStringLiteral("PeakTest"));
        QVERIFY(uninstall.isOpen());
        QVERIFY(uninstall.setValue(QStringLiteral("DisplayName"), 1, QStringLiteral("PeakTest")));
        QVERIFY(uninstall.setValue(QStringLiteral("UninstallString"), 1,
                                   QStringLiteral("\"C:\\Program Files\\PeakTest\\uninstall.exe\" /S")));
        QVERIFY2(prefix->save(&message), message.c_str());
        platform::setCurrentTarget(nullptr);
    }

    const QStringList broken = scanPrefix(m_prefix->dir(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QStringList added;
    for (const QString &line : broken) {
        if (!installed.contains(line))
            added << withoutData(line);
    }
    const QString clsid = QStringLiteral("{5EAC7E57-0000-4000-8000-00000000C0DE}");
    const QString machine = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\");
    const QString machineStored = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\");
    const QString user = QStringLiteral("HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\");
    const QString machineWow = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\");
    const QString machineWowStored =
            QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\");
    // The Fonts and App Paths keys are shared by both registry views (the
    // Wow6432Node keys are links to the native ones, as on 64-bit
    // Windows): their entries are reached, and reported, once per view.
    QStringList expected = {
        // The COM server DLL.
        QStringLiteral("0 0 HKEY_CLASSES_ROOT\\CLSID\\") + clsid,
        QStringLiteral("2 0 HKEY_CLASSES_ROOT\\PeakTest.Server"),
        QStringLiteral("13 1 HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\") + clsid
                + QStringLiteral("\\InprocServer32@->(default)"),
        // The uninstall entry.
        QStringLiteral("3 0 ") + machine + QStringLiteral("Windows\\CurrentVersion\\Uninstall\\PeakTest"),
        QStringLiteral("13 1 ") + machineStored
                + QStringLiteral("Windows\\CurrentVersion\\Uninstall\\PeakTest@->UninstallString"),
        // The font file.
        QStringLiteral("4 1 ") + machine
                + QStringLiteral("Windows NT\\CurrentVersion\\Fonts@->PeakTest Sans (TrueType)"),
        QStringLiteral("4 1 ") + machineWow
                + QStringLiteral("Windows NT\\CurrentVersion\\Fonts@->PeakTest Sans (TrueType)"),
        // The shared DLL.
        QStringLiteral("5 1 ") + machine
                + QStringLiteral("Windows\\CurrentVersion\\SharedDLLs@->C:\\Program Files\\Common Files\\PeakTest\\shared.dll"),
        // The program of the App Paths entry.
        QStringLiteral("6 0 ") + machine + QStringLiteral("Windows\\CurrentVersion\\App Paths\\peaktest.exe"),
        QStringLiteral("6 0 ") + machineWow + QStringLiteral("Windows\\CurrentVersion\\App Paths\\peaktest.exe"),
        QStringLiteral("13 1 ") + machineStored
                + QStringLiteral("Windows\\CurrentVersion\\App Paths\\peaktest.exe@->(default)"),
        QStringLiteral("13 1 ") + machineWowStored
                + QStringLiteral("Windows\\CurrentVersion\\App Paths\\peaktest.exe@->(default)"),
        // The help file.
        QStringLiteral("7 1 ") + machine + QStringLiteral("Windows\\HTML Help@->peaktest.chm"),
        // The Run entry's program.
        QStringLiteral("8 1 HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run@->PeakTestTray"),
        QStringLiteral("13 1 ") + user + QStringLiteral("Microsoft\\Windows\\CurrentVersion\\Run@->PeakTestTray"),
        // The empty keys.
        QStringLiteral("14 0 ") + user + QStringLiteral("PeakTest Leftovers"),
    };
    std::sort(expected.begin(), expected.end());
    std::sort(added.begin(), added.end());
    PP_COMPARE_LINES(added, expected);

    // Nothing that was reported before went away.
    for (const QString &line : installed)
        QVERIFY2(broken.contains(line), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestScanWinePrefix)
#include "test_scanwineprefix.moc"
