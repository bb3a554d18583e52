// The file reference test against a small fixture drive, its helpers
// (environment expansion, special folders) and the whole-hive scanner that
// uses it.
#include "engine/filereference.h"
#include "engine/scanners/rscannerfilepath.h"
#include "engine/scanners/rscannerfilerefs.h"
#include "engine/skiplistmatcher.h"
#include "engine/rscanner.h"

#include "scanfixture.h"

#include "platform/environment.h"

#include <QTest>

#include <random>

using ScanTest::ScanFixture;

namespace {

// Drive C: of the fixture.
const QStringList kFiles = {
    QStringLiteral("windows\\system32\\shell32.dll"),
    QStringLiteral("windows\\system32\\notepad.exe"),
    QStringLiteral("windows\\system32\\drivers\\x.sys"),
    QStringLiteral("windows\\syswow64\\only32.dll"),
    QStringLiteral("windows\\Fonts\\"),
    QStringLiteral("Program Files\\App\\app.exe"),
    QStringLiteral("Program Files\\App\\data.bin"),
    QStringLiteral("Program Files\\Common Files\\"),
    QStringLiteral("Program Files (x86)\\Common Files\\x\\y.dll"),
    QStringLiteral("Program Files (x86)\\Legacy\\legacy.exe"),
    QStringLiteral("Tools\\app.exe.manifest"),
    QStringLiteral("Toolsmith\\readme.txt"),
    QStringLiteral("Straße\\tool.exe"),
    QStringLiteral("users\\tester\\"),
};

} // namespace

class TestFileReference : public QObject
{
    Q_OBJECT

private slots:
    void exists_data();
    void exists();
    void expandEnvironment_data();
    void expandEnvironment();
    void specialFolder();
    void cachedListings();
    void filePathScanner();
    void skipListMatcher_data();
    void skipListMatcher();
    void skipListMatcherRandom();
    void fileRefsComposite();
    void unknownX86Folder();
};

// Each row pairs a text with what Tidy::fileReferenceExists must answer for it. Texts that cannot
// be checked as a local path expect true, so only a checkable path whose file or folder is absent
// yields false.
void TestFileReference::exists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    // Shortens the rows below; the name becomes the QTest row tag shown when that row fails.
    auto row = [](const char *name, const QString &text, bool expected) {
        QTest::newRow(name) << text << expected;
    };
    // Not a checkable local path.
    row("empty", QString(), true);
    // Without any backslash the text is not read as a path, so even a command line is accepted.
    row("no backslash", QStringLiteral("rundll32.exe shell32.dll,Control_RunDLL"), true);
    row("url", QStringLiteral("http://example.com/setup/missing.exe"), true);
    row("url with backslash", QStringLiteral("http://example.com\\missing.exe"), true);
    row("forward slashes", QStringLiteral("C:/windows/missing.exe"), true);
    // A drive letter not followed by a backslash is relative to that drive's current folder, so it
    // is not checked.
    row("drive-relative", QStringLiteral("C:missing\\x.exe"), true);
    row("digit before colon", QStringLiteral("1:\\missing.exe"), true);
    // Z: is not a drive of the fixture, so nothing can be checked and the text passes. Unlike
    // this, the D: row further down expects false.
    row("absent drive", QStringLiteral("Z:\\missing.exe"), true);
    row("absent drive quoted", QStringLiteral("\"Z:\\Program Files\\x.exe\" /S"), true);
    row("assembly cache", QStringLiteral("C:\\windows\\assembly\\GAC\\x\\missing.dll"), true);
    row("user marker", QStringLiteral("USR:Software\\Missing"), true);
    row("system marker", QStringLiteral("SYS:Software\\Missing"), true);
    row("shell namespace", QStringLiteral("shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\x"), true);
    row("runtime version", QStringLiteral("C:\\windows\\%CLRVERSION%\\missing.dll"), true);
    row("undefined variable", QStringLiteral("%NOSUCHVARIABLE%\\missing.exe"), true);
    // With leading blanks the missing file is not reported, while trailing blanks are dropped and
    // the file is still checked (see the two trailing-blank rows).
    row("leading blanks", QStringLiteral("   C:\\missing.exe"), true);
    row("leading blank", QStringLiteral(" C:\\missing.exe"), true);

    // Present files, read through quotes, arguments and suffixes.
    row("folder", QStringLiteral("C:\\windows\\system32"), true);
    row("other case", QStringLiteral("c:\\WINDOWS\\SYSTEM32\\SHELL32.DLL"), true);
    row("quoted with arguments",
        QStringLiteral("\"C:\\Program Files\\App\\app.exe\" /S"), true);
    row("arguments unquoted", QStringLiteral("C:\\Program Files\\App\\app.exe -quiet"), true);
    row("resource suffix", QStringLiteral("C:\\windows\\system32\\shell32.dll,-153"), true);
    row("separator !", QStringLiteral("C:\\Program Files\\App\\data.bin!resource"), true);
    row("name without extension", QStringLiteral("C:\\Program Files\\App\\app -quiet"), true);
    row("pipe", QStringLiteral("C:\\Program Files\\App\\app.exe|x"), true);
    row("question mark", QStringLiteral("C:\\Program Files\\App\\app.exe?x=1"), true);
    // A backslash before a quote is read as a quote, so the path ends at the closing pair and "/x"
    // is an argument.
    row("escaped quotes", QStringLiteral("\\\"C:\\Program Files\\App\\app.exe\\\" /x"), true);
    // Doubled separators must resolve to the same app.exe as single ones.
    row("doubled backslashes", QStringLiteral("C:\\\\Program Files\\\\App\\\\app.exe"), true);
    row("res url", QStringLiteral("res://C:\\windows\\system32\\shell32.dll/page.htm"), true);
    // Only the part before the stored NUL is checked; the missing file after it does not make the
    // row fail.
    row("stored NUL", QStringLiteral("C:\\Program Files\\App\\app.exe") + QChar(0)
                              + QStringLiteral("C:\\missing.exe"), true);
    row("sharp s", QStringLiteral("C:\\Straße\\tool.exe"), true);
    row("trailing blanks", QStringLiteral("C:\\Program Files\\App\\app.exe   "), true);

    // Environment variables.
    row("SystemRoot without backslash", QStringLiteral("%SystemRoot%System32\\drivers\\x.sys"), true);
    row("SystemRoot missing file", QStringLiteral("%SystemRoot%System32\\drivers\\gone.sys"), false);
    row("WinDir web", QStringLiteral("%WinDir%web\\missing.htm"), false);
    // The "%1" placeholder after the program is taken as an argument, not as part of the path.
    row("expanded command", QStringLiteral("%SystemRoot%\\system32\\notepad.exe %1"), true);
    row("ProgramFiles", QStringLiteral("%ProgramFiles%\\App\\app.exe"), true);
    row("ProgramFiles(x86)", QStringLiteral("%ProgramFiles(x86)%\\Legacy\\legacy.exe"), true);
    // APPROOT is a variable of the fixture that expands to C:\Program Files\App, as the "two" row
    // of expandEnvironment_data shows.
    row("machine variable", QStringLiteral("%APPROOT%\\app.exe /run"), true);
    row("machine variable missing", QStringLiteral("%APPROOT%\\gone.exe /run"), false);

    // The prefix search.
    row("entry starting with the name", QStringLiteral("C:\\Tools\\app.exe"), true);
    row("no entry starting with the name", QStringLiteral("C:\\Tools\\other.exe"), false);
    // The same holds for a missing folder: Tools and Toolsmith both begin with Tool.
    row("folder starting with the name", QStringLiteral("C:\\Tool\\app.exe"), true);
    row("nothing starting with the folder", QStringLiteral("C:\\Gadgets\\app.exe"), false);

    // Missing files.
    row("missing at root", QStringLiteral("C:\\missing.exe"), false);
    row("missing on D", QStringLiteral("D:\\missing.exe"), false);
    row("missing quoted", QStringLiteral("\"C:\\Program Files\\App\\gone.exe\" /S"), false);
    row("missing with suffix", QStringLiteral("C:\\windows\\system32\\gone.dll,-153"), false);
    row("missing res url", QStringLiteral("res://C:\\windows\\system32\\gone.dll/page.htm"), false);
    row("missing folder", QStringLiteral("C:\\Program Files\\Gone\\app.exe"), false);
    row("missing with trailing blanks", QStringLiteral("C:\\missing.exe   "), false);
    // only32.dll exists only under syswow64. fileReferenceExists does not look there for a
    // system32 path, while RScannerFilePath does not report this same path in filePathScanner.
    row("only in 32-bit folder", QStringLiteral("C:\\windows\\system32\\only32.dll"), false);
}

void TestFileReference::exists()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, QString());
    QCOMPARE(Tidy::fileReferenceExists(text), expected);
}

void TestFileReference::expandEnvironment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Variable names match in any case, and undefined variables and a lone percent sign are left
    // as they are.
    QTest::newRow("variable") << QStringLiteral("%SystemRoot%\\x") << QStringLiteral("C:\\windows\\x");
    QTest::newRow("any case") << QStringLiteral("%systemroot%\\x") << QStringLiteral("C:\\windows\\x");
    QTest::newRow("two") << QStringLiteral("%SystemDrive%;%APPROOT%")
                         << QStringLiteral("C:;C:\\Program Files\\App");
    QTest::newRow("undefined stays") << QStringLiteral("%NOSUCH%\\x") << QStringLiteral("%NOSUCH%\\x");
    QTest::newRow("lone percent") << QStringLiteral("100% sure") << QStringLiteral("100% sure");
    QTest::newRow("empty") << QString() << QString();
    // 32768 characters is the largest input accepted unchanged; one more character gives an empty
    // result.
    QTest::newRow("longest input") << QString(32768, QLatin1Char('a')) << QString(32768, QLatin1Char('a'));
    QTest::newRow("input too long") << QString(32769, QLatin1Char('a')) << QString();
    // The input is 20000 + 10 × 9 + 12600 = 32690 characters, within the limit. Each %APPROOT%
    // grows to 20 characters, so the result would be 20000 + 200 + 12600 = 32800, over 32768, and
    // the test expects an empty string.
    QTest::newRow("result too long")
            << QString(20000, QLatin1Char('a')) + QStringLiteral("%APPROOT%").repeated(10)
                    + QString(12600, QLatin1Char('b'))
            << QString();
}

void TestFileReference::expandEnvironment()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, QString());
    const QString result = Tidy::expandEnvironment(text);
    // Sizes are compared first, so a mismatch on the long rows is reported as two numbers before
    // whole strings are compared.
    QCOMPARE(result.size(), expected.size());
    QCOMPARE(result, expected);
}

void TestFileReference::specialFolder()
{
    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, QString());
    namespace id = platform::csidl;
    // Folders come back with a trailing backslash and with the fixture's spelling, e.g. "Fonts" as
    // listed in kFiles.
    QCOMPARE(Tidy::specialFolder(id::System), QStringLiteral("C:\\windows\\system32\\"));
    QCOMPARE(Tidy::specialFolder(id::SystemX86), QStringLiteral("C:\\windows\\syswow64\\"));
    QCOMPARE(Tidy::specialFolder(id::ProgramFilesCommonX86),
             QStringLiteral("C:\\Program Files (x86)\\Common Files\\"));
    QCOMPARE(Tidy::specialFolder(id::Fonts), QStringLiteral("C:\\windows\\Fonts\\"));
    // Not on the drive, and unknown to the environment.
    QCOMPARE(Tidy::specialFolder(id::CommonPrograms), QString());
    QCOMPARE(Tidy::specialFolder(9999), QString());
}

// Every question is answered from listings read once.
void TestFileReference::cachedListings()
{
    // The first pass over the texts fills the listings, and only then are folder reads counted.
    // The texts cover a missing file with arguments, a quoted present file and a failed prefix
    // search.
    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, QString());
    const QString texts[] = {QStringLiteral("C:\\Program Files\\App\\gone.exe /S"),
                             QStringLiteral("\"C:\\Program Files\\App\\app.exe\" -x"),
                             QStringLiteral("C:\\Tools\\other.exe")};
    for (const QString &text : texts)
        Tidy::fileReferenceExists(text);
    const auto reads = fixture.drives()->folderReads();
    for (int i = 0; i < 3; ++i) {
        for (const QString &text : texts)
            Tidy::fileReferenceExists(text);
    }
    // Three more passes over the same texts must not read any folder again.
    QCOMPARE(fixture.drives()->folderReads(), reads);
}

void TestFileReference::filePathScanner()
{
    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, QStringLiteral(R"reg(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor]
"Missing"="C:\\missing.exe"
"Expand"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,\
  25,00,5c,00,67,00,6f,00,6e,00,65,00,2e,00,64,00,6c,00,6c,00,00,00
"Present"="C:\\Program Files\\App\\app.exe"
"CommonX86"="C:\\Program Files\\Common Files\\x\\y.dll"
"ProgramX86"="C:\\Program Files\\Legacy\\legacy.exe /q"
"System32"="C:\\windows\\system32\\only32.dll"
"Multi"=hex(7):43,00,3a,00,5c,00,6d,00,2e,00,65,00,78,00,65,00,00,00,00,00
"Number"=dword:00000001
"Setup.msi"="C:\\missing.msi"
"Empty"=""

[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Deep\Deeper]
@="D:\\gone\\tool.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Symantec Tools]
"Missing"="C:\\missing.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Ignored]
"Missing"="C:\\missing.exe"

[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Vendor]
"Missing"="C:\\missing.exe"
)reg"));

    // The ignored key is written with the stored spelling "Software", as the reported paths are,
    // although the registry text says SOFTWARE.
    const QSet<QString> ignored{QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Vendor\\Ignored")};
    // Limited to HKEY_LOCAL_MACHINE, so the HKEY_USERS value is not expected below.
    Tidy::RScannerFilePath machine(ignored, nullptr, platform::HKeyLocalMachine);
    QStringList problems;
    ScanTest::runScanner(&machine, &problems);
    // Lines read "category kind key@->value | data". Present is not reported, and neither are
    // CommonX86, ProgramX86 and System32, whose files exist only under the x86 or syswow64
    // folders. Also absent: the Ignored key, the "Symantec Tools" key and Setup.msi, which match
    // the path skip list, plus the Multi, Number and Empty values.
    const QStringList expected = {
        QStringLiteral("13 1 HKEY_LOCAL_MACHINE\\Software\\Vendor@->Missing | C:\\missing.exe"),
        QStringLiteral("13 1 HKEY_LOCAL_MACHINE\\Software\\Vendor@->Expand | %SystemRoot%\\gone.dll"),
        QStringLiteral("13 1 HKEY_LOCAL_MACHINE\\Software\\Vendor\\Deep\\Deeper@->(default) | D:\\gone\\tool.exe"),
    };
    PP_COMPARE_LINES(problems, expected);
}

void TestFileReference::fileRefsComposite()
{
    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, QStringLiteral(R"reg(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor]
"Missing"="C:\\missing.exe"

[HKEY_USERS\S-1-5-21-0-0-0-1000\Software\Vendor]
"Missing"="C:\\missing.exe"
)reg"));
    // With an empty ignore set and no hive given, both hives are scanned, so each Missing value is
    // reported once.
    Tidy::RScannerFileRefs scanner({}, nullptr);
    QStringList problems;
    QList<int> announced;
    ScanTest::runScanner(&scanner, &problems, &announced);
    // The composite announces a single category, BrokenFileReferences, and its lines carry that
    // category's number, 13.
    QCOMPARE(announced, QList<int>{Tidy::BrokenFileReferences});
    const QStringList expected = {
        QStringLiteral("13 1 HKEY_LOCAL_MACHINE\\Software\\Vendor@->Missing | C:\\missing.exe"),
        QStringLiteral("13 1 HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Vendor@->Missing | C:\\missing.exe"),
    };
    PP_COMPARE_LINES(problems, expected);
}

// Without a 32-bit system folder there is no retry there: a missing file of
// the system folder is still reported.
void TestFileReference::unknownX86Folder()
{
    ScanFixture fixture;
    // Only system32 exists on this drive, so there is no syswow64 to find as the 32-bit system
    // folder.
    const QStringList files{QStringLiteral("windows\\system32\\shell32.dll")};
    PP_SCAN_FIXTURE(fixture, files, QStringLiteral(R"reg(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor]
"Gone"="C:\\windows\\system32\\gone.dll"
"Present"="C:\\windows\\system32\\shell32.dll"
)reg"));
    QCOMPARE(Tidy::specialFolder(platform::csidl::SystemX86), QString());
    Tidy::RScannerFilePath machine({}, nullptr, platform::HKeyLocalMachine);
    QStringList problems;
    ScanTest::runScanner(&machine, &problems);
    // Only the Vendor lines are compared, since the sparse drive can give other problems. Present
    // exists and stays unreported.
    PP_COMPARE_LINES(problems.filter(QStringLiteral("Vendor")), QStringList{QStringLiteral(
            "13 1 HKEY_LOCAL_MACHINE\\Software\\Vendor@->Gone | C:\\windows\\system32\\gone.dll")});
}

// Each row gives a path or value name and whether it contains an entry of the path skip list, in
// any letter case.
void TestFileReference::skipListMatcher_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    const auto row = [](const char *name, const QString &text, bool expected) {
        QTest::newRow(name) << text << expected;
    };
    row("empty", QString(), false);
    row("plain", QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Vendor\\App"), false);
    row("lower case", QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\symantec\\x"), true);
    row("at the end", QStringLiteral("HKEY_USERS\\S\\Software\\Flash"), true);
    row("at the start", QStringLiteral("office"), true);
    // A partial entry followed by the whole entry: the match must start inside the text, not only
    // where the first partial match began.
    row("overlapping prefix", QStringLiteral("NORTNORTON"), true);
    // One character short of an entry, so no match.
    row("near miss", QStringLiteral("NORTO"), false);
    row("guid", QStringLiteral("CLSID\\{06dd38d3-d187-11cf-a80d-00c04fd74ad8}\\x"), true);
    row("guid other", QStringLiteral("CLSID\\{06dd38d3-d187-11cf-a80d-00c04fd74ad9}"), false);
    row("value name", QStringLiteral("Setup.Msi"), true);
    row("across keys", QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\16"), true);
    row("services", QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\x"), true);
    row("services partial", QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Servic"), false);
    // The dotless ı upper-cases to I, so the upper-cased text contains an entry.
    row("dotless i", QStringLiteral("Offıce"), true);
    row("sharp s", QStringLiteral("HKEY\\Größe\\x"), false);
    row("non-ASCII around", QStringLiteral("é\\YAHOO!\\ü"), true);
    row("longest entry",
        QStringLiteral("HKLM\\SOFTWARE\\hewlett-packard\\digitalimaging\\ctxmgr\\strings\\1"),
        true);
    // The longest entry less its last character must not match.
    row("longest entry cut",
        QStringLiteral("HKLM\\SOFTWARE\\hewlett-packard\\digitalimaging\\ctxmgr\\string"),
        false);
}

// The one-pass matcher answers exactly as the framework's list search.
void TestFileReference::skipListMatcher()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    // Both the RScanner list search and the one-pass SkipListMatcher must give the row's answer.
    QCOMPARE(Tidy::RScanner::matchesPathSkipList(text), expected);
    QCOMPARE(Tidy::SkipListMatcher::pathSkipList().matches(text), expected);
}

// Texts pieced together from fragments of the entries, in either case,
// with other characters between them, against the plain definition: the
// upper-cased text contains an entry.
void TestFileReference::skipListMatcherRandom()
{
    // The reference definition: contains() is case-sensitive, so entries are expected in upper
    // case and only the text is upper-cased.
    const auto plainMatch = [](const QString &text) {
        const QString upper = text.toUpper();
        for (const QString &entry : Tidy::RScanner::pathSkipList()) {
            if (upper.contains(entry))
                return true;
        }
        return false;
    };
    QStringList pieces;
    for (const QString &entry : Tidy::RScanner::pathSkipList()) {
        // Whole entries, their lower-case forms and both halves, so that joined pieces can rebuild
        // an entry across a boundary or just miss one.
        pieces << entry << entry.toLower() << entry.left(entry.size() / 2)
               << entry.mid(entry.size() / 2);
    }
    // Separators plus ı and ß, whose upper-case forms differ from plain letters, and a brace and a
    // blank as other characters.
    pieces << QStringLiteral("\\") << QStringLiteral("x") << QStringLiteral("ı")
           << QStringLiteral("ß") << QStringLiteral("{") << QStringLiteral(" ");
    // A fixed seed keeps the 5000 texts the same on every run, so a failure reproduces. A length
    // of 0 also tests the empty text.
    std::mt19937 random(7);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 6);
    for (int i = 0; i < 5000; ++i) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text += pieces.at(pick(random));
        // On a mismatch the offending text is printed with the failure.
        QVERIFY2(Tidy::SkipListMatcher::pathSkipList().matches(text) == plainMatch(text),
                 qPrintable(text));
    }
}

// Creates a QCoreApplication and runs every slot. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestFileReference)
#include "test_filereference.moc"
