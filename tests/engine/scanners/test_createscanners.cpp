// The factory of a scan's scanners, and a scan through the scan thread.
#include "engine/rscanthread.h"
#include "engine/scanners/createscanners.h"

#include "scanfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using ScanTest::ScanFixture;

namespace {

// The meta-object name includes the namespace, which is why kOrder entries start with Tidy::.
QStringList classNames(const QList<Tidy::IScanner *> &scanners)
{
    QStringList names;
    for (const Tidy::IScanner *scanner : scanners)
        names << QString::fromLatin1(scanner->metaObject()->className());
    return names;
}

// A QBitArray of size bits with the listed bits set; bits({0, 2}, 3) is 1,0,1. Each bit must be
// below size.
QBitArray bits(std::initializer_list<int> set, int size = Tidy::ProblemTypeCount)
{
    QBitArray array(size);
    for (int bit : set)
        array.setBit(bit);
    return array;
}

// The list expected for all categories; the other rows pick entries from it by index, so the
// result keeps this order.
const QStringList kOrder = {
    QStringLiteral("Tidy::RScannerActiveX"),        QStringLiteral("Tidy::RScannerTypeLibs"),
    QStringLiteral("Tidy::RScannerInvalidClassKeys"), QStringLiteral("Tidy::RScannerSharedDLLs"),
    QStringLiteral("Tidy::RScannerFileAssociation"), QStringLiteral("Tidy::RScannerFileRefs"),
    QStringLiteral("Tidy::RScannerAppPaths"),       QStringLiteral("Tidy::RScannerStartupItems"),
    QStringLiteral("Tidy::RScannerSoundSchemes"),   QStringLiteral("Tidy::RScannerShares"),
    QStringLiteral("Tidy::RScannerFonts"),          QStringLiteral("Tidy::RScannerUninstall"),
    QStringLiteral("Tidy::RScannerHelpInfo"),       QStringLiteral("Tidy::RScannerEmptyKeys"),
};

} // namespace

class TestCreateScanners : public QObject
{
    Q_OBJECT

private slots:
    // scanThread receives RProblem and ProblemType across threads, and queued delivery needs their
    // meta types registered before that.
    void initTestCase() { Tidy::registerMetaTypes(); }
    void order_data();
    void order();
    void freshListings();
    void scanThread();
};

void TestCreateScanners::order_data()
{
    QTest::addColumn<QBitArray>("categories");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("all") << Tidy::allCategories() << kOrder;
    // An array of full size with no bit set gives no scanners.
    QTest::newRow("none") << QBitArray(Tidy::ProblemTypeCount) << QStringList();
    // A set category can still yield no scanner from createScanners.
    QTest::newRow("file links only") << bits({Tidy::BrokenFileLinks}) << QStringList();
    QTest::newRow("empty array") << QBitArray() << QStringList();
    // With only three bits, categories past the end of the array count as unset, and bits 0 and 2
    // select kOrder entries 0 and 2.
    QTest::newRow("short array") << bits({0, 2}, 3)
                                 << QStringList{kOrder.at(0), kOrder.at(2)};
    // The bits are listed in a different order from the result, which follows kOrder rather than
    // the order they were set in.
    QTest::newRow("out of table order")
            << bits({Tidy::UnusedRegistryEntries, Tidy::BrokenUninstallEntries,
                     Tidy::BrokenFileReferences, Tidy::BrokenSharedLibraries})
            << QStringList{kOrder.at(3), kOrder.at(5), kOrder.at(11), kOrder.at(13)};
}

void TestCreateScanners::order()
{
    QFETCH(QBitArray, categories);
    QFETCH(QStringList, expected);
    ScanFixture fixture;
    // An empty fixture, so createScanners runs while a target is current.
    PP_SCAN_FIXTURE(fixture, QStringList(), QString());
    QObject parent;
    const auto scanners = Tidy::createScanners(categories, {}, &parent);
    QCOMPARE(classNames(scanners), expected);
    // Each scanner is a child of parent, so parent's destruction deletes them at the end of the
    // function.
    for (const Tidy::IScanner *scanner : scanners)
        QCOMPARE(scanner->parent(), &parent);
}

// Every scan looks at the files as they are when it is created, not as an
// earlier scan saw them.
void TestCreateScanners::freshListings()
{
    ScanFixture fixture;
    const QStringList files{QStringLiteral("Tools\\")};
    PP_SCAN_FIXTURE(fixture, files, QStringLiteral(R"reg(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run]
"Later"="C:\\Tools\\later.exe"
)reg"));
    // Each call builds new scanners under a local parent, which deletes them when the lambda
    // returns.
    auto scanOnce = [] {
        QObject parent;
        QStringList problems;
        for (Tidy::IScanner *scanner :
             Tidy::createScanners(bits({Tidy::BrokenStartupEntries}), {}, &parent))
            ScanTest::runScanner(scanner, &problems);
        return problems.size();
    };
    // later.exe is missing at first, so the Run entry is the one report.
    QCOMPARE(scanOnce(), 1);
    // The file is written straight to the host path, not through createFile, so the drive listings
    // are not dropped. The second scan seeing the file shows that a new scan reads current
    // listings.
    const QString host = QString::fromStdString(fixture.drives()->hostPath(u"C:\\Tools\\later.exe"));
    QFile file(host);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(scanOnce(), 0);
}

// A full scan through the scan thread: categories announced in the fixed
// order, every problem delivered before finished().
void TestCreateScanners::scanThread()
{
    ScanFixture fixture;
    // The folders the base registry names, so that only the planted
    // problems are found.
    const QStringList files{QStringLiteral("windows\\Fonts\\"),
                            QStringLiteral("Program Files\\App\\"),
                            QStringLiteral("Program Files\\Common Files\\"),
                            QStringLiteral("Program Files (x86)\\Common Files\\"),
                            QStringLiteral("users\\tester\\")};
    PP_SCAN_FIXTURE(fixture, files, QStringLiteral(R"reg(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\gone.exe]
@="C:\\gone.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts]
"Gone"="gone.ttf"
[HKEY_CURRENT_USER\Software\Empty]
[HKEY_CURRENT_USER\Software\Vendor]
"v"="1"
)reg"));
    Tidy::RScanThread thread;
    QStringList log;
    connect(&thread, &Tidy::RScanThread::scanProblemType, this,
            [&log](Tidy::ProblemType type) { log << QStringLiteral("type %1").arg(int(type)); });
    connect(&thread, &Tidy::RScanThread::problemDetected, this,
            [&log](const Tidy::RProblem &problem) { log << ScanTest::describe(problem); });
    connect(&thread, &Tidy::RScanThread::finished, this, [&log] { log << QStringLiteral("finished"); });
    // The scanners are children of the thread and are added in the order createScanners returns
    // them.
    for (Tidy::IScanner *scanner : Tidy::createScanners(Tidy::allCategories(), {}, &thread))
        thread.addScanner(scanner);
    // finished() is emitted in the scan thread: wait for the thread, not for
    // the signal, which may come before a wait on it begins.
    thread.start();
    // wait returns false if the thread has not finished within 60 seconds.
    QVERIFY(thread.wait(60000));
    // The lambdas' context is this, in the main thread, so signals emitted in the scan thread are
    // queued; processEvents delivers them to log here.
    QCoreApplication::processEvents();

    const QString machine = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\");
    // Each problem follows its category's announcement. The App Paths entry appears under two
    // categories, once as a value path ending in @->(default) and once as a key path. The empty
    // HKEY_CURRENT_USER key is reported through its HKEY_USERS path, and Vendor, which holds a
    // value, is not reported.
    const QStringList expected = {
        QStringLiteral("type 0"), QStringLiteral("type 1"), QStringLiteral("type 2"),
        QStringLiteral("type 5"), QStringLiteral("type 10"), QStringLiteral("type 13"),
        QStringLiteral("13 1 HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe@->(default) | C:\\gone.exe"),
        QStringLiteral("type 6"),
        QStringLiteral("6 0 %1Windows\\CurrentVersion\\App Paths\\gone.exe | C:\\gone.exe").arg(machine),
        QStringLiteral("type 8"), QStringLiteral("type 12"), QStringLiteral("type 11"),
        QStringLiteral("type 4"),
        QStringLiteral("4 1 %1Windows NT\\CurrentVersion\\Fonts@->Gone | gone.ttf").arg(machine),
        QStringLiteral("type 3"), QStringLiteral("type 7"), QStringLiteral("type 14"),
        QStringLiteral("14 0 HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Empty | "),
        QStringLiteral("finished"),
    };
    PP_COMPARE_LINES(log, expected);
}

QTEST_GUILESS_MAIN(TestCreateScanners)
#include "test_createscanners.moc"
