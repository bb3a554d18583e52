// The scanners of classes, type libraries, file types and shared DLLs,
// each on its own small HKEY_CLASSES_ROOT (with its Wow6432Node view) over
// one fixture drive; the expected lists name everything it may report.
#include "engine/scanners/rscanneractivex.h"
#include "engine/scanners/rscannerappidclsidrelationship.h"
#include "engine/scanners/rscannerclsidappidrelationship.h"
#include "engine/scanners/rscannerclsidrelationship.h"
#include "engine/scanners/rscannerfileassociation.h"
#include "engine/scanners/rscannerfilerelationship.h"
#include "engine/scanners/rscannerinvalidclasskeys.h"
#include "engine/scanners/rscannershareddlls.h"
#include "engine/scanners/rscannertypelibrelationship.h"
#include "engine/scanners/rscannertypelibs.h"

#include "scanfixture.h"

#include <QTest>

#include <functional>
#include <memory>

using ScanTest::ScanFixture;
using ScanTest::keyOf;
using ScanTest::reg;

namespace {

// Every row's fixture creates these files on drive C:; any other path that a row names is absent.
// The last entry creates only a folder.
const QStringList kFiles = {
    QStringLiteral("windows\\system32\\shell32.dll"),
    QStringLiteral("windows\\system32\\notepad.exe"),
    QStringLiteral("windows\\syswow64\\only32.dll"),
    QStringLiteral("Program Files\\App\\app.exe"),
    QStringLiteral("Program Files\\App\\app.tlb"),
    QStringLiteral("Program Files (x86)\\Common Files\\"),
};

// Class, application and library IDs of the fixtures.
QString guid(char kind, int n)
{
    // guid('C', 1) gives "{CCCCCCC1-0000-4000-8000-000000000000}". Seven copies of the letter plus
    // the number fill the first group, so n must be a single digit to keep it eight characters
    // long.
    return QStringLiteral("{%1%2-0000-4000-8000-000000000000}")
            .arg(QString(7, QLatin1Char(kind)))
            .arg(n);
}

// Fills {C1}, {A1}, {L1}... with the IDs above.
QString withIds(QString text)
{
    for (const char kind : {'C', 'A', 'L', 'I'}) {
        for (int n = 9; n >= 1; --n)
            text.replace(QStringLiteral("{%1%2}").arg(QLatin1Char(kind)).arg(n), guid(kind, n));
    }
    return text;
}

using Factory = std::function<Tidy::IScanner *(const QSet<QString> &)>;

Factory factoryFor(const QString &name)
{
    using namespace Tidy;
    // Each factory passes the ignore set and a null parent, so the caller owns the scanner. An
    // unknown name returns an empty std::function, and calling that throws std::bad_function_call.
    static const QHash<QString, Factory> factories = {
        {QStringLiteral("fileassociation"), [](const QSet<QString> &i) { return new RScannerFileAssociation(i, nullptr); }},
        {QStringLiteral("shareddlls"), [](const QSet<QString> &i) { return new RScannerSharedDLLs(i, nullptr); }},
        {QStringLiteral("classkeys"), [](const QSet<QString> &i) { return new RScannerInvalidClassKeys(i, nullptr); }},
        {QStringLiteral("typelibs"), [](const QSet<QString> &i) { return new RScannerTypeLibs(i, nullptr); }},
        {QStringLiteral("activex"), [](const QSet<QString> &i) { return new RScannerActiveX(i, nullptr); }},
        {QStringLiteral("typelibrel"), [](const QSet<QString> &i) { return new RScannerTypeLibRelationship(i, nullptr); }},
        {QStringLiteral("appidclsid"), [](const QSet<QString> &i) { return new RScannerAppIdClsIdRelationship(i, nullptr); }},
        {QStringLiteral("clsidappid"), [](const QSet<QString> &i) { return new RScannerClsIdAppIdRelationship(i, nullptr); }},
        {QStringLiteral("clsidrel"), [](const QSet<QString> &i) { return new RScannerClsIdRelationship(i, nullptr); }},
        {QStringLiteral("filerel"), [](const QSet<QString> &i) { return new RScannerFileRelationship(i, nullptr); }},
    };
    return factories.value(name);
}

} // namespace

// Both test functions share one table: reports checks the announced categories and the exact
// output, and ignoreSet reruns every row with each reported key ignored.
class TestClassScanners : public QObject
{
    Q_OBJECT

private slots:
    void reports_data();
    void reports();
    // Reusing the rows makes every case that reports problems also be checked with its keys
    // ignored.
    void ignoreSet_data() { reports_data(); }
    void ignoreSet();
};

// The columns are the factory name for factoryFor, the .reg text applied over the base registry,
// the categories announced through scanProblemType, and the expected lines in describe format and
// emission order.
void TestClassScanners::reports_data()
{
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<QString>("regText");
    QTest::addColumn<QList<int>>("announced");
    QTest::addColumn<QStringList>("expected");
    // Used by rows whose scanner is expected to announce no category.
    const QList<int> none;

    // Only the two classes whose open command names a missing program are expected. Existing
    // programs, a class with only an edit verb, empty or missing defaults, the rundll32 command
    // and the Wow6432Node extension produce nothing. The .gone line carries the extension's key
    // path, while the Self.Class line carries the class key itself.
    QTest::newRow("file types")
            << "fileassociation"
            << reg(QStringLiteral(R"reg(
[HKEY_CLASSES_ROOT\.txt]
@="txtfile"
[HKEY_CLASSES_ROOT\txtfile]
@="Text Document"
[HKEY_CLASSES_ROOT\txtfile\shell\open\command]
@="%SystemRoot%\\system32\\notepad.exe %1"
[HKEY_CLASSES_ROOT\.gone]
@="gonefile"
[HKEY_CLASSES_ROOT\gonefile\shell\open\command]
@="\"C:\\Program Files\\Gone\\gone.exe\" \"%1\""
[HKEY_CLASSES_ROOT\.noopen]
@="noopenfile"
[HKEY_CLASSES_ROOT\noopenfile\shell\edit\command]
@="C:\\gone.exe"
[HKEY_CLASSES_ROOT\.empty]
@=""
[HKEY_CLASSES_ROOT\.nodefault]
"Content Type"="text/plain"
[HKEY_CLASSES_ROOT\Self.Class]
@="Self.Class"
[HKEY_CLASSES_ROOT\Self.Class\shell\open\command]
@="C:\\gone\\self.exe /open"
[HKEY_CLASSES_ROOT\.verb]
@="verbfile"
[HKEY_CLASSES_ROOT\verbfile\shell\open\command]
@="rundll32.exe shell32.dll,OpenAs_RunDLL %1"
[HKEY_CLASSES_ROOT\Wow6432Node\.gone32]
@="gonefile"
)reg"))
            << QList<int>{Tidy::MissingFileExtensions}
            << QStringList{
                   QStringLiteral("10 0 HKEY_CLASSES_ROOT\\.gone | \"C:\\Program Files\\Gone\\gone.exe\" \"%1\"\\0"),
                   QStringLiteral("10 0 HKEY_CLASSES_ROOT\\Self.Class | C:\\gone\\self.exe /open\\0"),
               };

    // Shared DLL lines put @-> and the value name after the key and carry no trailing \0, unlike
    // the class rows. The value under Sub and the Setup.MSI entry are not expected, while the
    // missing file under Wow6432Node is.
    const QString shared = QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
    const QString sharedWow = QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
    QTest::newRow("shared DLLs")
            << "shareddlls"
            << reg(QStringLiteral(R"reg(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs]
"C:\\windows\\system32\\shell32.dll"=dword:00000001
"C:\\Windows\\System32\\only32.dll"=dword:00000001
"%SystemRoot%\\system32\\notepad.exe"=dword:00000001
"%APPROOT%\\app.exe"=dword:00000003
"C:\\Program Files\\Gone\\gone.dll"=dword:00000002
"%APPROOT%\\gone.dll"=dword:00000001
"C:\\Program Files\\Gone\\Setup.MSI"=dword:00000001
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs\Sub]
"C:\\deeper.dll"=dword:00000001
[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\SharedDLLs]
"C:\\gone32.dll"=dword:00000001
)reg"))
            << QList<int>{Tidy::BrokenSharedLibraries}
            << QStringList{
                   QStringLiteral("5 1 %1@->C:\\Program Files\\Gone\\gone.dll | C:\\Program Files\\Gone\\gone.dll").arg(shared),
                   QStringLiteral("5 1 %1@->%APPROOT%\\gone.dll | %APPROOT%\\gone.dll").arg(shared),
                   QStringLiteral("5 1 %1@->C:\\gone32.dll | C:\\gone32.dll").arg(sharedWow),
               };

    // Own.App is expected although its Wow6432Node twin names the registered {C1}. Norton.App,
    // .ext and both CLSID\CLSID keys point at the same unregistered {C6} but are not expected. The
    // expected lines are joined, passed through withIds and split again, which relies on no line
    // containing a newline.
    QTest::newRow("class keys")
            << "classkeys"
            << reg(withIds(QStringLiteral(R"reg(
[HKEY_CLASSES_ROOT\Good.App\CLSID]
@="{C1}"
[HKEY_CLASSES_ROOT\CLSID\{C1}\InprocServer32]
@="C:\\windows\\system32\\shell32.dll"
[HKEY_CLASSES_ROOT\Local.App\CLSID]
@="{C2}"
[HKEY_CLASSES_ROOT\CLSID\{C2}\ProgID]
@="Local.App"
[HKEY_CLASSES_ROOT\CLSID\{C2}\LocalServer32]
@="\"C:\\Program Files\\App\\app.exe\" /automation"
[HKEY_CLASSES_ROOT\Empty.Server\CLSID]
@="{C3}"
[HKEY_CLASSES_ROOT\CLSID\{C3}\InprocServer32]
@=""
[HKEY_CLASSES_ROOT\CLSID\{C3}\LocalServer32]
@=""
[HKEY_CLASSES_ROOT\Gone.App\CLSID]
@="{C4}"
[HKEY_CLASSES_ROOT\CLSID\{C4}\InprocServer32]
@="C:\\gone.dll"
[HKEY_CLASSES_ROOT\CLSID\{C4}\DefaultIcon]
@="C:\\windows\\system32\\shell32.dll,-1"
[HKEY_CLASSES_ROOT\Wow.Only\CLSID]
@="{C5}"
[HKEY_CLASSES_ROOT\Wow6432Node\CLSID\{C5}\inprocserver32]
@="C:\\windows\\syswow64\\only32.dll"
[HKEY_CLASSES_ROOT\Unregistered.App\CLSID]
@="{C6}"
[HKEY_CLASSES_ROOT\NoClsid.App]
@="No class"
[HKEY_CLASSES_ROOT\.ext\CLSID]
@="{C6}"
[HKEY_CLASSES_ROOT\CLSID\CLSID]
@="{C6}"
[HKEY_CLASSES_ROOT\Wow6432Node\CLSID\CLSID]
@="{C6}"
[HKEY_CLASSES_ROOT\Norton.App\CLSID]
@="{C6}"
[HKEY_CLASSES_ROOT\Own.App\CLSID]
@="{C6}"
[HKEY_CLASSES_ROOT\Wow6432Node\Own.App\CLSID]
@="{C1}"
[HKEY_CLASSES_ROOT\Wow6432Node\Gone32.App\CLSID]
@="{C4}"
)reg")))
            << QList<int>{Tidy::BrokenClassEntries}
            << withIds(QStringList{
                   QStringLiteral("2 0 HKEY_CLASSES_ROOT\\Empty.Server | {C3}\\0"),
                   QStringLiteral("2 0 HKEY_CLASSES_ROOT\\Gone.App | {C4}\\0"),
                   QStringLiteral("2 0 HKEY_CLASSES_ROOT\\Own.App | {C6}\\0"),
                   QStringLiteral("2 0 HKEY_CLASSES_ROOT\\Unregistered.App | {C6}\\0"),
                   QStringLiteral("2 0 HKEY_CLASSES_ROOT\\Wow6432Node\\Gone32.App | {C4}\\0"),
               }.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));

    // Among the CLSID references, only {C3}'s empty value is expected; {L3} is found under
    // Wow6432Node, and {L5} still has a 2.0 entry naming app.tlb. The reference under {C6}\Sub is
    // not expected. The interface references are expected even with the key spelled TYPELIB, and
    // these lines carry no trailing \0.
    QTest::newRow("type libraries")
            << "typelibs"
            << reg(withIds(QStringLiteral(R"reg(
[HKEY_CLASSES_ROOT\CLSID\{C1}\TypeLib]
@="{L1}"
[HKEY_CLASSES_ROOT\TypeLib\{L1}\1.0\0\win32]
@="C:\\Program Files\\App\\app.tlb"
[HKEY_CLASSES_ROOT\CLSID\{C2}\TypeLib]
@="{L2}"
[HKEY_CLASSES_ROOT\TypeLib\{L2}\1.0\0\win64]
@="C:\\Program Files\\App\\app.tlb"
[HKEY_CLASSES_ROOT\CLSID\{C3}\TypeLib]
@=""
[HKEY_CLASSES_ROOT\CLSID\{C4}\TypeLib]
@="{L3}"
[HKEY_CLASSES_ROOT\Wow6432Node\TypeLib\{L3}\1.0\0\win32]
@="C:\\windows\\syswow64\\only32.dll"
[HKEY_CLASSES_ROOT\CLSID\{C5}\TypeLib]
@="{L5}"
[HKEY_CLASSES_ROOT\TypeLib\{L5}\1.0\0\win32]
@="C:\\gone-old.tlb"
[HKEY_CLASSES_ROOT\TypeLib\{L5}\2.0\0\win32]
@="C:\\Program Files\\App\\app.tlb"
[HKEY_CLASSES_ROOT\CLSID\{C6}\Sub\TypeLib]
@="{L9}"
[HKEY_CLASSES_ROOT\Interface\{I1}\TypeLib]
@="{L4}"
"Version"="1.0"
[HKEY_CLASSES_ROOT\TypeLib\{L4}\1.0\0\win32]
@="C:\\gone.tlb"
[HKEY_CLASSES_ROOT\Interface\{I2}\TypeLib]
@="{L9}"
[HKEY_CLASSES_ROOT\Wow6432Node\Interface\{I3}\TYPELIB]
@="{L9}"
)reg")))
            << QList<int>{Tidy::BrokenInterfaceLibraries}
            << withIds(QStringList{
                   QStringLiteral("1 0 HKEY_CLASSES_ROOT\\CLSID\\{C3}\\TypeLib | "),
                   QStringLiteral("1 0 HKEY_CLASSES_ROOT\\Interface\\{I1}\\TypeLib | {L4}"),
                   QStringLiteral("1 0 HKEY_CLASSES_ROOT\\Interface\\{I2}\\TypeLib | {L9}"),
                   QStringLiteral("1 0 HKEY_CLASSES_ROOT\\Wow6432Node\\Interface\\{I3}\\TYPELIB | {L9}"),
               }.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));

    // Only {L2} and the Wow6432Node {L5} are expected. {L3} (a win64 entry only), {L4} and the
    // bare win32 key (no version level), and {L6} and {L7} (each with another entry naming
    // app.tlb) are not.
    QTest::newRow("type library files")
            << "typelibrel"
            << reg(withIds(QStringLiteral(R"reg(
[HKEY_CLASSES_ROOT\TypeLib\{L1}\1.0\0\win32]
@="C:\\Program Files\\App\\app.tlb"
[HKEY_CLASSES_ROOT\TypeLib\{L2}\1.0\409\win32]
@="C:\\gone.tlb"
[HKEY_CLASSES_ROOT\TypeLib\{L2}\1.0\FLAGS]
@="0"
[HKEY_CLASSES_ROOT\TypeLib\{L3}\2.0\0\win64]
@="C:\\gone.tlb"
[HKEY_CLASSES_ROOT\TypeLib\{L4}\win32]
@="C:\\gone.tlb"
[HKEY_CLASSES_ROOT\TypeLib\win32]
@="C:\\gone.tlb"
[HKEY_CLASSES_ROOT\Wow6432Node\TypeLib\{L5}\1.0\0\win32]
@="C:\\gone32.tlb"
[HKEY_CLASSES_ROOT\TypeLib\{L6}\1.0\0\win32]
@="C:\\gone.tlb"
[HKEY_CLASSES_ROOT\TypeLib\{L6}\1.0\0\win64]
@="C:\\Program Files\\App\\app.tlb"
[HKEY_CLASSES_ROOT\TypeLib\{L7}\1.0\0\win32]
@="C:\\gone.tlb"
[HKEY_CLASSES_ROOT\TypeLib\{L7}\2.0\0\win32]
@="C:\\Program Files\\App\\app.tlb"
)reg")))
            << none
            << withIds(QStringList{
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\TypeLib\\{L2} | C:\\gone.tlb\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\Wow6432Node\\TypeLib\\{L5} | C:\\gone32.tlb\\0"),
               }.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));

    // {A2} is expected although {C2} exists under Wow6432Node, while {A3} in that view matches it.
    // The lowercase "clsid" value of {A4} is checked and "Other" is not. The app.exe key and the
    // CLSID under {A5}\Sub are not expected.
    QTest::newRow("application IDs")
            << "appidclsid"
            << reg(withIds(QStringLiteral(R"reg(
[HKEY_CLASSES_ROOT\CLSID\{C1}]
[HKEY_CLASSES_ROOT\Wow6432Node\CLSID\{C2}]
[HKEY_CLASSES_ROOT\AppID\{A1}]
"CLSID"="{C1}"
[HKEY_CLASSES_ROOT\AppID\{A2}]
"CLSID"="{C2}"
[HKEY_CLASSES_ROOT\Wow6432Node\AppID\{A3}]
"CLSID"="{C2}"
[HKEY_CLASSES_ROOT\AppID\{A4}]
"clsid"="{C9}"
"Other"="{C8}"
[HKEY_CLASSES_ROOT\AppID\app.exe]
"AppID"="{A1}"
[HKEY_CLASSES_ROOT\AppID\{A5}\Sub]
"CLSID"="{C9}"
)reg")))
            << none
            << withIds(QStringList{
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\AppID\\{A2} | {C2}\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\AppID\\{A4} | {C9}\\0"),
               }.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));

    // {C4} is expected because {A6} exists only under Wow6432Node, while the Wow6432Node {C2}
    // pointing at the same ID is not.
    QTest::newRow("class application IDs")
            << "clsidappid"
            << reg(withIds(QStringLiteral(R"reg(
[HKEY_CLASSES_ROOT\AppID\{A1}]
[HKEY_CLASSES_ROOT\Wow6432Node\AppID\{A6}]
[HKEY_CLASSES_ROOT\CLSID\{C1}]
"AppID"="{A1}"
[HKEY_CLASSES_ROOT\CLSID\{C3}]
"AppID"="{A9}"
[HKEY_CLASSES_ROOT\CLSID\{C4}]
"AppID"="{A6}"
[HKEY_CLASSES_ROOT\Wow6432Node\CLSID\{C2}]
"AppID"="{A6}"
[HKEY_CLASSES_ROOT\Wow6432Node\CLSID\{C5}]
"AppID"="{A9}"
)reg")))
            << none
            << withIds(QStringList{
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\CLSID\\{C3} | {A9}\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\CLSID\\{C4} | {A6}\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\{C5} | {A9}\\0"),
               }.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));

    // The default values of the two CLSID roots and the key under Deep.Name\Sub are not expected.
    // Wow.Name and Good32.Name each resolve only in the other view and are not expected either,
    // while CLSID\CLSID is checked like a name.
    QTest::newRow("class names")
            << "clsidrel"
            << reg(withIds(QStringLiteral(R"reg(
[HKEY_CLASSES_ROOT\CLSID]
@="{C9}"
[HKEY_CLASSES_ROOT\CLSID\{C1}]
[HKEY_CLASSES_ROOT\Wow6432Node\CLSID]
@="{C9}"
[HKEY_CLASSES_ROOT\Wow6432Node\CLSID\{C2}]
[HKEY_CLASSES_ROOT\Good.Name\CLSID]
@="{C1}"
[HKEY_CLASSES_ROOT\Wow.Name\CLSID]
@="{C2}"
[HKEY_CLASSES_ROOT\Bad.Name\CLSID]
@="{C9}"
[HKEY_CLASSES_ROOT\CLSID\CLSID]
@="{C8}"
[HKEY_CLASSES_ROOT\Deep.Name\Sub\CLSID]
@="{C9}"
[HKEY_CLASSES_ROOT\Wow6432Node\Bad32.Name\CLSID]
@="{C7}"
[HKEY_CLASSES_ROOT\Wow6432Node\Good32.Name\CLSID]
@="{C1}"
)reg")))
            << none
            << withIds(QStringList{
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\Bad.Name | {C9}\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\CLSID\\CLSID | {C8}\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\Wow6432Node\\Bad32.Name | {C7}\\0"),
               }.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));

    // {C4} gives two lines, DefaultIcon first with its ",-1" kept in the data. Its ProgID value
    // naming the same file, the bare ole32.dll, the server key without a class ID and the one
    // under {C8}\Sub are not expected. A Wow6432Node InprocHandler32 is.
    QTest::newRow("class files")
            << "filerel"
            << reg(withIds(QStringLiteral(R"reg(
[HKEY_CLASSES_ROOT\CLSID\{C1}\InprocServer32]
@="C:\\windows\\system32\\shell32.dll"
"ThreadingModel"="Both"
[HKEY_CLASSES_ROOT\CLSID\{C4}\InprocServer32]
@="C:\\gone.dll"
[HKEY_CLASSES_ROOT\CLSID\{C4}\DefaultIcon]
@="C:\\gone.dll,-1"
[HKEY_CLASSES_ROOT\CLSID\{C4}\ProgID]
@="C:\\gone.dll"
[HKEY_CLASSES_ROOT\CLSID\{C5}\LocalServer32]
@="\"C:\\Program Files\\App\\app.exe\" -Embedding"
[HKEY_CLASSES_ROOT\CLSID\{C7}\InprocServer32]
@="ole32.dll"
[HKEY_CLASSES_ROOT\CLSID\InprocServer32]
@="C:\\gone.dll"
[HKEY_CLASSES_ROOT\CLSID\{C8}\InprocServer32\Sub]
@="C:\\gone.dll"
[HKEY_CLASSES_ROOT\Wow6432Node\CLSID\{C6}\InprocHandler32]
@="C:\\gone32.dll"
)reg")))
            << none
            << withIds(QStringList{
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\CLSID\\{C4} | C:\\gone.dll,-1\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\CLSID\\{C4} | C:\\gone.dll\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\{C6} | C:\\gone32.dll\\0"),
               }.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));

    // Five cases taken from the typelibrel, appidclsid, clsidappid, clsidrel and filerel rows are
    // expected under one announced category, in that order.
    QTest::newRow("COM entries, all children")
            << "activex"
            << reg(withIds(QStringLiteral(R"reg(
[HKEY_CLASSES_ROOT\TypeLib\{L2}\1.0\0\win32]
@="C:\\gone.tlb"
[HKEY_CLASSES_ROOT\AppID\{A2}]
"CLSID"="{C9}"
[HKEY_CLASSES_ROOT\CLSID\{C3}]
"AppID"="{A9}"
[HKEY_CLASSES_ROOT\Bad.Name\CLSID]
@="{C9}"
[HKEY_CLASSES_ROOT\CLSID\{C4}\InprocServer32]
@="C:\\gone.dll"
)reg")))
            << QList<int>{Tidy::BrokenComEntries}
            << withIds(QStringList{
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\TypeLib\\{L2} | C:\\gone.tlb\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\AppID\\{A2} | {C9}\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\CLSID\\{C3} | {A9}\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\Bad.Name | {C9}\\0"),
                   QStringLiteral("0 0 HKEY_CLASSES_ROOT\\CLSID\\{C4} | C:\\gone.dll\\0"),
               }.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));
}

void TestClassScanners::reports()
{
    QFETCH(QString, scanner);
    QFETCH(QString, regText);
    QFETCH(QList<int>, announced);
    QFETCH(QStringList, expected);

    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, regText);
    // The empty brace list is an empty ignore set; unique_ptr owns the scanner because its parent
    // is null.
    std::unique_ptr<Tidy::IScanner> instance(factoryFor(scanner)({}));
    QStringList problems;
    QList<int> categories;
    ScanTest::runScanner(instance.get(), &problems, &categories);
    // Compared exactly, so a scanner that announces nothing must leave categories empty.
    QCOMPARE(categories, announced);
    PP_COMPARE_LINES(problems, expected);
}

// Ignoring the key paths of every report leaves nothing to report.
void TestClassScanners::ignoreSet()
{
    QFETCH(QString, scanner);
    QFETCH(QString, regText);
    QFETCH(QStringList, expected);

    ScanFixture fixture;
    PP_SCAN_FIXTURE(fixture, kFiles, regText);
    QSet<QString> ignored;
    // keyOf drops the type, the kind, the data and any @-> value name, so a shared DLL line
    // ignores its whole SharedDLLs key.
    for (const QString &line : std::as_const(expected))
        ignored.insert(keyOf(line));
    std::unique_ptr<Tidy::IScanner> instance(factoryFor(scanner)(ignored));
    QStringList problems;
    ScanTest::runScanner(instance.get(), &problems);
    // Passes only if the scanner checks every reported key against the ignore set before emitting.
    PP_COMPARE_LINES(problems, QStringList());
}

QTEST_GUILESS_MAIN(TestClassScanners)
#include "test_classscanners.moc"
