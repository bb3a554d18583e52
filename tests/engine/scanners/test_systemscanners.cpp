// The scanners of the system lists: help files, uninstall entries, fonts,
// shares, sound schemes, start-up entries and start menu order, application
// paths, and empty keys. Each runs on its own small registry over one
// fixture drive; the expected lists name everything it may report.
#include "engine/scanners/rscannerapppaths.h"
#include "engine/scanners/rscanneremptykeys.h"
#include "engine/scanners/rscannerfonts.h"
#include "engine/scanners/rscannerhelpinfo.h"
#include "engine/scanners/rscannershares.h"
#include "engine/scanners/rscannersoundschemes.h"
#include "engine/scanners/rscannerstartupitems.h"
#include "engine/scanners/rscanneruninstall.h"

#include "scanfixture.h"

#include <QTest>

#include <functional>
#include <memory>

using ScanTest::ScanFixture;
using ScanTest::keyOf;
using ScanTest::reg;

namespace {

// The files of the fixture drive, as paths below its root. The registry rows name them with C: in
// front, so "windows\\help\\present.hlp" is what C:\windows\help\present.hlp finds. Each row
// points some values at these files and some at names absent from this list, and only the absent
// ones may appear in its expected lines.
const QStringList kFiles = {
    QStringLiteral("windows\\help\\present.hlp"),
    QStringLiteral("windows\\help\\present.chm"),
    QStringLiteral("windows\\Fonts\\arial.ttf"),
    QStringLiteral("windows\\media\\ding.wav"),
    QStringLiteral("windows\\system32\\shell32.dll"),
    QStringLiteral("windows\\syswow64\\"),
    QStringLiteral("Program Files\\App\\app.exe"),
    QStringLiteral("Program Files\\App\\uninst.exe"),
    QStringLiteral("Program Files\\App\\extra.ttf"),
    QStringLiteral("Program Files (x86)\\Common Files\\"),
    QStringLiteral("Shared\\"),
    QStringLiteral("users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Accessories\\"),
    QStringLiteral("ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Games\\"),
};

// Both prefixes end in a backslash, so a row's expected key is the prefix plus the rest of the
// path. The Wow6432Node prefix covers the second registry view, which several scanners walk as
// well.
const QString kHklm = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\");
const QString kHklmWow = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\");

using Factory = std::function<Tidy::IScanner *(const QSet<QString> &)>;

// Maps a row's scanner column to a maker that takes the ignore set and passes nullptr as the
// second argument; the caller owns the scanner it returns. An unknown name gives an empty
// std::function, and calling that throws std::bad_function_call, so a misspelt column fails its
// row at once.
Factory factoryFor(const QString &name)
{
    if (name == QLatin1String("help"))
        return [](const QSet<QString> &i) { return new Tidy::RScannerHelpInfo(i, nullptr); };
    if (name == QLatin1String("uninstall"))
        return [](const QSet<QString> &i) { return new Tidy::RScannerUninstall(i, nullptr); };
    if (name == QLatin1String("fonts"))
        return [](const QSet<QString> &i) { return new Tidy::RScannerFonts(i, nullptr); };
    if (name == QLatin1String("shares"))
        return [](const QSet<QString> &i) { return new Tidy::RScannerShares(i, nullptr); };
    if (name == QLatin1String("sounds"))
        return [](const QSet<QString> &i) { return new Tidy::RScannerSoundSchemes(i, nullptr); };
    if (name == QLatin1String("startup"))
        return [](const QSet<QString> &i) { return new Tidy::RScannerStartupItems(i, nullptr); };
    if (name == QLatin1String("apppaths"))
        return [](const QSet<QString> &i) { return new Tidy::RScannerAppPaths(i, nullptr); };
    if (name == QLatin1String("emptykeys"))
        return [](const QSet<QString> &i) { return new Tidy::RScannerEmptyKeys(i, nullptr); };
    return {};
}

// Opens of keys with this name stop the scanner first.
class StoppingRegistry : public platform::MemoryRegistry
{
public:
    // Calls stop() before passing the open on, so the stop is already set when this open returns
    // to the scanner. Only an exact match of the whole subKey argument fires, so the key must be
    // opened by its one name relative to its parent. With scanner null this behaves as the plain
    // memory registry.
    platform::Status openKey(platform::RegHandle parent, std::u16string_view subKey,
                             std::uint32_t access, platform::RegHandle &result) override
    {
        if (scanner && subKey == trigger)
            scanner->stop();
        return MemoryRegistry::openKey(parent, subKey, access, result);
    }
    // Not owned: it is set after the scanner exists, and the scanner must outlive every open made
    // through this registry.
    Tidy::IScanner *scanner = nullptr;
    // The key name whose open stops the scanner; it stays empty until a test fills it.
    std::u16string trigger;
};

} // namespace

class TestSystemScanners : public QObject
{
    Q_OBJECT

private slots:
    void reports_data();
    void reports();
    void ignoreSet_data() { reports_data(); }
    void ignoreSet();
    void emptyKeysStop();
    void emptyKeysHeldSubkey_data();
    void emptyKeysHeldSubkey();
    void emptyKeysStoppedBeforeStart();
};

// Each row gives the scanner's name for factoryFor, the registry text the fixture loads, the
// categories the scanner must announce and every problem line it may report. After the two leading
// numbers a line reads "key | data". An "@->" between key and value name marks a single value at
// fault, and a line without it names a whole key.
void TestSystemScanners::reports_data()
{
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<QString>("regText");
    QTest::addColumn<QList<int>>("announced");
    QTest::addColumn<QStringList>("expected");

    // Only the values of the HELP and HTML Help keys themselves are checked: deeper.hlp under Sub
    // and the Z: entry are not expected. The file looked for is the folder, a backslash and the
    // value name, even when the folder already ends in one, so "C:\windows\help\" and gone.chm
    // give "C:\windows\help\\gone.chm".
    const QString help = kHklm + QStringLiteral("Microsoft\\Windows\\HELP");
    const QString helpWow = kHklmWow + QStringLiteral("Microsoft\\Windows\\HELP");
    const QString html = kHklm + QStringLiteral("Microsoft\\Windows\\HTML Help");
    QTest::newRow("help files")
            << "help"
            << reg(QStringLiteral(R"reg(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\HELP]
"present.hlp"="C:\\windows\\help"
"gone.hlp"="C:\\windows\\help"
"other drive.hlp"="Z:\\help"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\HELP\Sub]
"deeper.hlp"="C:\\windows\\help"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\HTML Help]
"present.chm"="C:\\windows\\help"
"gone.chm"="C:\\windows\\help\\"
"norton.chm"="C:\\windows\\help"
[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\HELP]
"gone32.hlp"="C:\\windows\\help"
)reg"))
            << QList<int>{Tidy::BrokenHelpEntries}
            << QStringList{
                   QStringLiteral("7 1 %1@->gone.hlp | C:\\windows\\help\\gone.hlp").arg(help),
                   QStringLiteral("7 1 %1@->gone32.hlp | C:\\windows\\help\\gone32.hlp").arg(helpWow),
                   QStringLiteral("7 1 %1@->gone.chm | C:\\windows\\help\\\\gone.chm").arg(html),
               };

    // There is one problem per subkey of Uninstall, not one per value: Gone is reported once, with
    // its UninstallString, although QuietUninstallString points at the same missing file. The
    // value on the Uninstall key itself and the one on Gone\Nested are not expected. The quoted
    // App path with "/remove" after it finds uninst.exe. Gone32 is reported under its lower-case
    // "uninstallstring", so the value name matches without regard to case.
    const QString uninstall = kHklm + QStringLiteral("Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
    const QString uninstallWow = kHklmWow + QStringLiteral("Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
    QTest::newRow("uninstall")
            << "uninstall"
            << reg(QStringLiteral(R"reg(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall]
"UninstallString"="C:\\gone-root.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\App]
"UninstallString"="\"C:\\Program Files\\App\\uninst.exe\" /remove"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Gone]
"DisplayName"="Gone"
"UninstallString"="C:\\Program Files\\Gone\\uninst.exe /S"
"QuietUninstallString"="C:\\Program Files\\Gone\\uninst.exe /quiet"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{5F3A1B2C-0000-4000-8000-000000000001}]
"UninstallString"="C:\\Windows\\System32\\MsiExec.exe /X{5F3A1B2C-0000-4000-8000-000000000001}"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Runner]
"UninstallString"="C:\\gone\\RunDll32.exe C:\\gone\\x.dll,Uninstall"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Norton Tools]
"UninstallString"="C:\\gone.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Gone\Nested]
"UninstallString"="C:\\gone.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Gone32]
"uninstallstring"="C:\\gone32.exe"
)reg"))
            << QList<int>{Tidy::BrokenUninstallEntries}
            << QStringList{
                   QStringLiteral("3 0 %1Gone | C:\\Program Files\\Gone\\uninst.exe /S\\0").arg(uninstall),
                   QStringLiteral("3 0 %1Gone32 | C:\\gone32.exe\\0").arg(uninstallWow),
               };

    // A bare file name such as "ARIAL.TTF" is looked up in windows\Fonts without regard to case,
    // while a full path is checked as it stands. The empty value is reported with empty data, and
    // the UNC path under Network is not expected. The data in each line is the value as written,
    // not the path it was looked up as.
    const QString fonts = kHklm + QStringLiteral("Microsoft\\Windows NT\\CurrentVersion\\Fonts");
    const QString fontsWow = kHklmWow + QStringLiteral("Microsoft\\Windows NT\\CurrentVersion\\Fonts");
    QTest::newRow("fonts")
            << "fonts"
            << reg(QStringLiteral(R"reg(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts]
"Arial (TrueType)"="ARIAL.TTF"
"Gone (TrueType)"="gone.ttf"
"Extra (TrueType)"="C:\\Program Files\\App\\extra.ttf"
"Extra Gone (TrueType)"="C:\\Program Files\\App\\gone.ttf"
"Empty"=""
"Network"="\\\\server\\fonts\\net.ttf"
[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Fonts]
"Gone32"="gone32.fon"
"Arial"="arial.ttf"
)reg"))
            << QList<int>{Tidy::BrokenFontEntries}
            << QStringList{
                   QStringLiteral("4 1 %1@->Gone (TrueType) | gone.ttf").arg(fonts),
                   QStringLiteral("4 1 %1@->Extra Gone (TrueType) | C:\\Program Files\\App\\gone.ttf").arg(fonts),
                   QStringLiteral("4 1 %1@->Empty | ").arg(fonts),
                   QStringLiteral("4 1 %1@->Gone32 | gone32.fon").arg(fontsWow),
               };

    // Only multi-string values are read: Text holds "Path=C:\\Gone" as a plain string and is not
    // expected. Within a multi-string the Path line is found without regard to case
    // ("path=C:\\Gone"). A share with no Path line is passed over, and the reported data is the
    // path after the equals sign.
    const QString shares = QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares");
    QTest::newRow("shares")
            << "shares"
            << reg(QStringLiteral("[%1]\n\"Shared\"=%2\n\"Gone\"=%3\n\"No path\"=%4\n"
                                  "\"Text\"=\"Path=C:\\\\Gone\"\n")
                           .arg(shares,
                                ScanTest::regMultiString({QStringLiteral("CSCFlags=0"),
                                                          QStringLiteral("MaxUses=4294967295"),
                                                          QStringLiteral("Path=C:\\Shared"),
                                                          QStringLiteral("Type=0")}),
                                ScanTest::regMultiString({QStringLiteral("path=C:\\Gone"),
                                                          QStringLiteral("Type=0")}),
                                ScanTest::regMultiString({QStringLiteral("Type=0")})))
            << QList<int>{Tidy::BrokenNetworkShares}
            << QStringList{QStringLiteral("11 1 %1@->Gone | C:\\Gone").arg(shares)};

    // Only the unnamed value of a .Current or .Default key counts, so "Other", the Old key and the
    // empty value of SystemExclamation give nothing. Office\Beep\.current is reported despite its
    // case. The path below Apps may have three parts before .Current (A\B\C) but not four
    // (A\B\C\D). The data keeps %SystemRoot% unexpanded, and the bare "ding.wav" of Explorer is
    // not expected.
    const QString apps = QStringLiteral("HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\");
    QTest::newRow("sound schemes")
            << "sounds"
            << reg(QStringLiteral(R"reg(
[HKEY_CURRENT_USER\AppEvents\Schemes\Apps\.Default\SystemAsterisk\.Current]
@="C:\\windows\\media\\ding.wav"
[HKEY_CURRENT_USER\AppEvents\Schemes\Apps\.Default\SystemHand\.Current]
@="C:\\windows\\media\\gone.wav"
"Other"="C:\\gone.wav"
[HKEY_CURRENT_USER\AppEvents\Schemes\Apps\.Default\SystemHand\.Default]
@="%SystemRoot%\\media\\gone-default.wav"
[HKEY_CURRENT_USER\AppEvents\Schemes\Apps\.Default\SystemExclamation\.Current]
@=""
[HKEY_CURRENT_USER\AppEvents\Schemes\Apps\.Default\SystemExclamation\Old]
@="C:\\gone.wav"
[HKEY_CURRENT_USER\AppEvents\Schemes\Apps\Explorer\Navigating\.Current]
@="ding.wav"
[HKEY_CURRENT_USER\AppEvents\Schemes\Apps\Office\Beep\.current]
@="C:\\gone.wav"
[HKEY_CURRENT_USER\AppEvents\Schemes\Apps\A\B\C\.Current]
@="C:\\gone4.wav"
[HKEY_CURRENT_USER\AppEvents\Schemes\Apps\A\B\C\D\.Current]
@="C:\\gone5.wav"
)reg"))
            << QList<int>{Tidy::BrokenSoundSchemes}
            << QStringList{
                   QStringLiteral("12 0 %1.Default\\SystemHand\\.Current | C:\\windows\\media\\gone.wav").arg(apps),
                   QStringLiteral("12 0 %1.Default\\SystemHand\\.Default | %SystemRoot%\\media\\gone-default.wav").arg(apps),
                   QStringLiteral("12 0 %1A\\B\\C\\.Current | C:\\gone4.wav").arg(apps),
                   QStringLiteral("12 0 %1Office\\Beep\\.current | C:\\gone.wav").arg(apps),
               };

    // Run and RunOnce values are checked one by one, in both hives and in the user's Wow6432Node
    // view; hkcuRun plus "Once" is the RunOnce key in the expected lines. Run\Sub is not expected.
    // Neither is the shell32.dll line, whose file exists under windows\system32 once
    // ",Control_RunDLL" is cut off, nor the rundll32 line. The data keeps the arguments, as
    // "C:\gone.exe /min" shows.
    const QString hkcuRun = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    const QString hkcuRunWow = QStringLiteral("HKEY_CURRENT_USER\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
    // Under MenuOrder each folder directly below Programs is looked for among the Programs folders
    // on the drive. Accessories exists in the user's and Games in ProgramData's, so neither is
    // reported, and Gone Inside below Accessories is not expected. The data is the folder name
    // alone, and Start Menu2 is walked like Start Menu.
    const QString menu = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\");
    // The values of the MSConfig startupreg and startupfolder keys are checked directly,
    // startupfolder in both registry views, while the "command" value of the startupreg\Entry
    // subkey is not expected.
    const QString msconfig = kHklm + QStringLiteral("Microsoft\\Shared Tools\\MSConfig\\");
    QTest::newRow("startup")
            << "startup"
            << reg(QStringLiteral(R"reg(
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"App"="\"C:\\Program Files\\App\\app.exe\" -tray"
"Gone"="C:\\gone.exe /min"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\RunOnce]
"Once"="C:\\once.exe"
[HKEY_CURRENT_USER\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Run]
"Gone32"="C:\\gone32.exe"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\MenuOrder\Start Menu\Programs\Accessories]
"Order"=hex:00
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\MenuOrder\Start Menu\Programs\Accessories\Gone Inside]
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\MenuOrder\Start Menu\Programs\Games]
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\MenuOrder\Start Menu\Programs\Gone Folder]
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\MenuOrder\Start Menu\Programs\Norton Folder]
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\MenuOrder\Start Menu2\Programs\Gone2]
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run]
"Shell"="%SystemRoot%\\system32\\shell32.dll,Control_RunDLL"
"Gone"="C:\\gone.exe"
"rundll"="rundll32.exe gone.dll,Start"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run\Sub]
"Deep"="C:\\gone.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce]
"Setup"="C:\\setup-gone.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupreg]
"Direct"="C:\\direct-gone.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupreg\Entry]
"command"="C:\\entry-gone.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig\startupfolder]
"Folder"="C:\\folder-gone.lnk"
[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Shared Tools\MSConfig\startupfolder]
"Folder32"="C:\\folder32-gone.lnk"
)reg"))
            << QList<int>{Tidy::BrokenStartupEntries}
            << QStringList{
                   QStringLiteral("8 1 %1@->Gone | C:\\gone.exe /min\\0").arg(hkcuRun),
                   QStringLiteral("8 1 %1@->Gone32 | C:\\gone32.exe\\0").arg(hkcuRunWow),
                   QStringLiteral("8 1 %1Once@->Once | C:\\once.exe\\0").arg(hkcuRun),
                   QStringLiteral("8 0 %1Start Menu\\Programs\\Gone Folder | Gone Folder").arg(menu),
                   QStringLiteral("8 0 %1Start Menu2\\Programs\\Gone2 | Gone2").arg(menu),
                   QStringLiteral("8 1 %1Microsoft\\Windows\\CurrentVersion\\Run@->Gone | C:\\gone.exe\\0").arg(kHklm),
                   QStringLiteral("8 1 %1Microsoft\\Windows\\CurrentVersion\\RunOnce@->Setup | C:\\setup-gone.exe\\0").arg(kHklm),
                   QStringLiteral("8 1 %1startupfolder@->Folder | C:\\folder-gone.lnk\\0").arg(msconfig),
                   QStringLiteral("8 1 %1Microsoft\\Shared Tools\\MSConfig\\startupfolder@->Folder32 | C:\\folder32-gone.lnk\\0").arg(kHklmWow),
                   QStringLiteral("8 1 %1startupreg@->Direct | C:\\direct-gone.exe\\0").arg(msconfig),
               };

    // Only the unnamed value of each App Paths subkey is checked. The App Paths key's own default
    // value, the "Path" value of nodefault.exe and gone.exe\Sub are not expected. The gone.exe
    // line keeps the quotes the value was written with.
    const QString appPaths = kHklm + QStringLiteral("Microsoft\\Windows\\CurrentVersion\\App Paths\\");
    const QString appPathsWow = kHklmWow + QStringLiteral("Microsoft\\Windows\\CurrentVersion\\App Paths\\");
    QTest::newRow("app paths")
            << "apppaths"
            << reg(QStringLiteral(R"reg(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths]
@="C:\\gone-root.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\app.exe]
@="C:\\Program Files\\App\\app.exe"
"Path"="C:\\Program Files\\App"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\gone.exe]
@="\"C:\\Program Files\\Gone\\gone.exe\""
"Path"="C:\\Program Files\\Gone"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\nodefault.exe]
"Path"="C:\\Gone"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\gone.exe\Sub]
@="C:\\gone.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\App Paths\gone32.exe]
@="C:\\gone32.exe"
)reg"))
            << QList<int>{Tidy::BrokenDllSearchOrder}
            << QStringList{
                   QStringLiteral("6 0 %1gone.exe | \"C:\\Program Files\\Gone\\gone.exe\"").arg(appPaths),
                   QStringLiteral("6 0 %1gone32.exe | C:\\gone32.exe").arg(appPathsWow),
               };

    // A key counts as empty when neither it nor any key below it holds a value, and only the
    // topmost such key is reported. So Empty2\Sub\Leaf gives Vendor\Empty2, and EmptyTree\A\B with
    // EmptyTree\C gives EmptyTree. An empty default string still counts as a value. For user 1001
    // nothing below Software holds a value, so Software itself is the line and nothing above it.
    // The .DEFAULT tree is not expected.
    const QString user = QStringLiteral("HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\");
    QTest::newRow("empty keys")
            << "emptykeys"
            << reg(QStringLiteral(R"reg(
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Vendor]
"v"="1"
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Vendor\Empty1]
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Vendor\Empty2\Sub\Leaf]
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Vendor\Full]
"x"=dword:00000001
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Vendor\Full\Empty3]
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\EmptyTree\A\B]
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\EmptyTree\C]
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Holder\OFFICE]
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Holder2\Office]
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Symantec Leftovers\Empty]
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Default Value]
@=""
[HKEY_USERS\.DEFAULT\Software\EmptyDefault]
[HKEY_USERS\S-1-5-21-0-0-0-1001\Software\Nothing]
)reg"))
            << QList<int>{Tidy::UnusedRegistryEntries}
            << QStringList{
                   QStringLiteral("14 0 %1EmptyTree | ").arg(user),
                   QStringLiteral("14 0 %1Holder2 | ").arg(user),
                   QStringLiteral("14 0 %1Vendor\\Empty1 | ").arg(user),
                   QStringLiteral("14 0 %1Vendor\\Empty2 | ").arg(user),
                   QStringLiteral("14 0 %1Vendor\\Full\\Empty3 | ").arg(user),
                   QStringLiteral("14 0 HKEY_USERS\\S-1-5-21-0-0-0-1001\\Software | "),
               };
}

// Runs one row with an empty ignore set; both the problem lines and the categories announced must
// match the row.
void TestSystemScanners::reports()
{
    QFETCH(QString, scanner);
    QFETCH(QString, regText);
    QFETCH(QList<int>, announced);
    QFETCH(QStringList, expected);

    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, regText);
    // factoryFor gives the maker, ({}) calls it with an empty QSet, and unique_ptr deletes the
    // scanner when the row ends.
    std::unique_ptr<Tidy::IScanner> instance(factoryFor(scanner)({}));
    QStringList problems;
    QList<int> categories;
    ScanTest::runScanner(instance.get(), &problems, &categories);
    QCOMPARE(categories, announced);
    PP_COMPARE_LINES(problems, expected);
}

// Ignoring the keys of every problem a scanner reports leaves it nothing to
// report, also for the scanners that pass over the built-in skip lists.
void TestSystemScanners::ignoreSet()
{
    // ignoreSet_data forwards to reports_data, so every scanner here gets its full expected list
    // as the ignore set.
    QFETCH(QString, scanner);
    QFETCH(QString, regText);
    QFETCH(QStringList, expected);

    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, regText);
    QSet<QString> ignored;
    // Goes into a set, so expected lines that name the same key collapse into one entry.
    for (const QString &line : std::as_const(expected))
        ignored.insert(keyOf(line));
    std::unique_ptr<Tidy::IScanner> instance(factoryFor(scanner)(ignored));
    QStringList problems;
    ScanTest::runScanner(instance.get(), &problems);
    PP_COMPARE_LINES(problems, QStringList());
}

// A stop during the emptiness check reports only keys judged before it: a
// key whose subkeys were not all seen is not reported.
void TestSystemScanners::emptyKeysStop()
{
    // This registry is handed to setUp below, so each open the scanner makes goes through its
    // openKey.
    auto registry = std::make_shared<StoppingRegistry>();
    ScanFixture fixture;
    QString error;
    // setUp reports a failure through error rather than failing the test itself, so QVERIFY2
    // prints the reason.
    QVERIFY2(fixture.setUp(kFiles, reg(QStringLiteral(R"reg(
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\A\Empty]
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\B\C\D]
"v"="1"
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\B\E]
)reg")), &error, registry),
             qPrintable(error));
    Tidy::RScannerEmptyKeys scanner({}, nullptr);
    // Set after construction, because the registry needs the scanner's address to stop it.
    registry->scanner = &scanner;
    // Trigger "C": the open of B\C, whose D holds a value, stops the run. B\E is empty like
    // Vendor\Empty1 in the empty keys row and would be reported there, but here only A is
    // expected.
    registry->trigger.push_back(u'C');
    QStringList problems;
    ScanTest::runScanner(&scanner, &problems);
    PP_COMPARE_LINES(problems,
                     QStringList{QStringLiteral("14 0 HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\A | ")});
}

// A subkey that cannot be opened, or that the user ignores, makes its
// parent hold something: deleting the parent would take the subkey along.
void TestSystemScanners::emptyKeysHeldSubkey_data()
{
    // denied: whether Locked\Inner is made unreadable; ignored: the ignore set handed to the
    // scanner.
    QTest::addColumn<bool>("denied");
    QTest::addColumn<QSet<QString>>("ignored");

    const QString leaf = QStringLiteral("HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Locked\\Inner\\Deeper");
    // Each row holds Locked's subtree back in a different way. Every row expects only Open, whose
    // Inner is empty and readable, and never Locked, although nothing below Locked holds a value.
    QTest::newRow("unreadable") << true << QSet<QString>();
    QTest::newRow("ignored leaf") << false << QSet<QString>{leaf};
    // An ignored key covers the keys below it.
    QTest::newRow("ignored key above the leaf")
            << false
            << QSet<QString>{QStringLiteral("HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Locked\\Inner")};
}

void TestSystemScanners::emptyKeysHeldSubkey()
{
    QFETCH(bool, denied);
    QFETCH(QSet<QString>, ignored);
    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, reg(QStringLiteral(R"reg(
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Locked\Inner\Deeper]
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Open\Inner]
)reg")));
    // Denial is set on Locked\Inner itself, so the scanner can open Locked but not the key below
    // it.
    if (denied) {
        QCOMPARE(fixture.target()->memoryRegistry()->setAccessDenied(
                         platform::HKeyUsers, u"S-1-5-21-0-0-0-1000\\Software\\Locked\\Inner", true),
                 platform::err::Success);
    }
    Tidy::RScannerEmptyKeys scanner(ignored, nullptr);
    QStringList problems;
    ScanTest::runScanner(&scanner, &problems);
    PP_COMPARE_LINES(problems,
                     QStringList{QStringLiteral("14 0 HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Open | ")});
}

// A stop before the run starts: the category is still announced, and A, which would otherwise be
// reported as empty, is not.
void TestSystemScanners::emptyKeysStoppedBeforeStart()
{
    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, reg(QStringLiteral(R"reg(
[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\A\Empty]
)reg")));
    Tidy::RScannerEmptyKeys scanner({}, nullptr);
    // stop() comes before runScanner, so the run begins already stopped.
    scanner.stop();
    QStringList problems;
    QList<int> announced;
    ScanTest::runScanner(&scanner, &problems, &announced);
    QCOMPARE(announced, QList<int>{Tidy::UnusedRegistryEntries});
    PP_COMPARE_LINES(problems, QStringList());
}

QTEST_GUILESS_MAIN(TestSystemScanners)
#include "test_systemscanners.moc"
