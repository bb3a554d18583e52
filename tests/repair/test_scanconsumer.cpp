// The scan controller: signals, log lines, settings figures, PC status,
// the ignore list and the failed set, and repairs through the real worker.
#include "repair/scanconsumer.h"
#include "repair/datafolderlock.h"

#include "repair/backupfiles.h"
#include "repair/repairstats.h"
#include "repair/setfile.h"
#include "repairtest.h"

#include "app/settings.h"
#include "engine/rscanthread.h"
#include "engine/scanners/createscanners.h"
#include "platform/wine/drive_filesystem.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using Tidy::RProblem;

// Drives ScanConsumer against an in-memory registry and an empty temporary drive, checking the
// signals, log lines and stored settings figures of scans, and what repairs do through the real
// fixer worker. Each test gets fresh data folders and a private configuration home from init(),
// builds its registry with loadFixture(), which also makes a CountingTarget the current platform
// target, and then runs the consumer through the blocking scan() and repair() helpers. cleanup()
// detaches the target and drops the folders, so registry contents, settings and files do not carry
// over between tests. The shared CaptureLog collects the log lines, and tests drain it with
// takeLines() before checking what a step wrote.
class TestScanConsumer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void construction();
    void fullScanSignalsLogsAndFigures();
    void pcStatusAfterScan_data();
    void pcStatusAfterScan();
    void canceledScan();
    void startScanTwice();
    void repairFixesFailsAndRemembers();
    void repairSkipsIgnoredProblems();
    void problemFixedMatchesByRecord();
    void startRepairTwice();
    void changesWaitForTheDataFolderLock();
    void backupFailureIsPassedOn();
    void backupChoiceOfOneRepair_data();
    void backupChoiceOfOneRepair();
    void refusedSaveIsReported();
    void ignoreList();
    void oneReportPerEntryThroughLinks_data();
    void oneReportPerEntryThroughLinks();
    void repairUntilCleanRounds();
    void repairedTotalIsStoredProtected();

private:
    // Starts a scan and waits until it either finishes or is canceled.
    bool scan(ScanConsumer &consumer);
    // Starts a repair and waits for repairFinished.
    bool repair(ScanConsumer &consumer);
    // extra: more .reg text (key blocks) for the fixture.
    void loadFixture(int dlls, bool withFailingKey = false, const QString &extra = QString());
    // Gives -1 for a key that was never written, so tests can tell a stored 0 from an absent
    // figure.
    static int setting(const char *key) { return Settings().value(QLatin1String(key), -1).toInt(); }

    // Recreated for each test. Its root holds drive C:, and its common folder holds the ignore
    // list, the failed set and the backups.
    std::unique_ptr<TestSupport::TempDataFolders> m_folders;
    // Becomes the configuration home for one test, so Settings() starts empty each time.
    std::unique_ptr<QTemporaryDir> m_config;
    // Created once in initTestCase and kept registered as a log writer for all tests; init()
    // drains it.
    RepairTest::CaptureLog *m_log = nullptr;
    // Current platform target for one test. It counts registry saves and can be told to refuse
    // them.
    std::shared_ptr<RepairTest::CountingTarget> m_target;
};

namespace {

// Key path in the text form used in problem paths and log lines.
const QString kShared =
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
// Key that loadFixture can add with a locked subkey, so that its repair fails.
const QString kAppPath = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\stuck.exe");

// Names a file that does not exist on the test drive; i = 0 gives C:\missing\lib0.dll.
QString dllName(int i)
{
    return QStringLiteral("C:\\missing\\lib%1.dll").arg(i);
}

// Builds the problem a scan reports for the i-th SharedDLLs value. The path is the key, "@->", and
// the value name; the data is the value name as well, because the fixture names each value after
// its missing file.
RProblem dllProblem(int i)
{
    return RProblem(kShared + QStringLiteral("@->") + dllName(i), dllName(i),
                    Tidy::BrokenSharedLibraries, RProblem::ValueProblem);
}

// Follows each category header in the log.
const QString kSeparator = QStringLiteral(" ---------------------------------------------");

// The order in which a full scan announces its categories.
const Tidy::ProblemType kScanOrder[] = {
    Tidy::BrokenComEntries,      Tidy::BrokenInterfaceLibraries, Tidy::BrokenClassEntries,
    Tidy::BrokenSharedLibraries, Tidy::MissingFileExtensions,    Tidy::BrokenFileReferences,
    Tidy::BrokenDllSearchOrder,  Tidy::BrokenStartupEntries,     Tidy::BrokenSoundSchemes,
    Tidy::BrokenNetworkShares,   Tidy::BrokenFontEntries,        Tidy::BrokenUninstallEntries,
    Tidy::BrokenHelpEntries,     Tidy::UnusedRegistryEntries,
};

} // namespace

// Runs once. The meta types must be registered before RProblem and ProblemType can travel through
// queued signals and Q_ARG.
void TestScanConsumer::initTestCase()
{
    Tidy::registerMetaTypes();
    m_log = new RepairTest::CaptureLog;
    CH::Log::addWriter(m_log);
}

// Gives each test new data folders and a new configuration home before any ScanConsumer reads
// settings. Lines left in the log by earlier tests are drained.
void TestScanConsumer::init()
{
    m_folders = std::make_unique<TestSupport::TempDataFolders>();
    QVERIFY(m_folders->isValid());
    m_config = std::make_unique<QTemporaryDir>();
    // Points the configuration home at the temporary directory, so settings written here do not
    // reach other tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    m_log->takeLines();
}

// The target is detached and released before the folders go, because its drive file system points
// into those folders.
void TestScanConsumer::cleanup()
{
    qunsetenv("XDG_CONFIG_HOME");
    platform::setCurrentTarget(nullptr);
    m_target.reset();
    m_folders.reset();
    m_config.reset();
}

// Builds a .reg text, loads it, and then wraps the loaded registry and a fresh drive C: in a
// CountingTarget that becomes current.
void TestScanConsumer::loadFixture(int dlls, bool withFailingKey, const QString &extra)
{
    // The header and the SharedDLLs key are always written, even when dlls is 0.
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n[%1]\n").arg(kShared);
    for (int i = 0; i < dlls; ++i)
        text += QStringLiteral("\"%1\"=dword:00000001\n")
                        .arg(dllName(i).replace(QLatin1String("\\"), QLatin1String("\\\\")));
    if (withFailingKey)
        text += QStringLiteral("[%1]\n@=\"C:\\\\missing\\\\stuck.exe\"\n[%1\\Locked]\n").arg(kAppPath);
    text += extra;
    // The cast below reuses the memory registry of the current target, so the keys loaded here
    // stay visible to the scanners.
    PP_LOAD_REGISTRY(text);
    // An empty drive C:, so that the file names above do not exist.
    const QString drive = m_folders->root() + QLatin1String("/c");
    QVERIFY(QDir().mkpath(drive));
    platform::DriveFileSystem::DriveMap drives;
    drives[2] = QFile::encodeName(drive).toStdString();
    // Same registry with a new file system: the scanners see the fixture keys and only the empty
    // drive.
    m_target = std::make_shared<RepairTest::CountingTarget>(
            std::dynamic_pointer_cast<platform::MemoryTarget>(platform::currentTarget())
                    ->memoryRegistry(),
            std::make_shared<platform::DriveFileSystem>(drives));
    platform::setCurrentTarget(m_target);
    // Access is denied only after the new target is set; 0 is the success result the test expects.
    if (withFailingKey)
        QCOMPARE(TestSupport::memoryRegistry()->setAccessDenied(
                         platform::HKeyLocalMachine,
                         u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\stuck.exe\\Locked",
                         true),
                 0);
}

bool TestScanConsumer::scan(ScanConsumer &consumer)
{
    QSignalSpy finished(&consumer, &ScanConsumer::scanFinished);
    QSignalSpy canceled(&consumer, &ScanConsumer::scanCanceled);
    consumer.startScan();
    // A canceled scan also counts as done, so canceledScan can use this helper. Returns false
    // after 60 seconds without either signal.
    return QTest::qWaitFor([&] { return !finished.isEmpty() || !canceled.isEmpty(); }, 60000);
}

bool TestScanConsumer::repair(ScanConsumer &consumer)
{
    QSignalSpy finished(&consumer, &ScanConsumer::repairFinished);
    consumer.startRepair();
    // The isEmpty check also accepts a repairFinished emitted before wait() started listening.
    // wait() itself reports only a new emission.
    return finished.wait(60000) || !finished.isEmpty();
}

// Checks the defaults of a consumer with empty settings, then how stored categories and a stored
// total are read back.
void TestScanConsumer::construction()
{
    {
        ScanConsumer consumer;
        // Fifteen category bits, all set by default, mean a full scan.
        QCOMPARE(consumer.categories(), QBitArray(15, true));
        QVERIFY(consumer.isFullScan());
        QCOMPARE(consumer.repairedTotal(), 0);
        QVERIFY(consumer.problems().isEmpty());
        QVERIFY(consumer.ignored().isEmpty());
        QVERIFY(!consumer.isScanning());
        QVERIFY(!consumer.isRepairing());
        // Both file paths are built from the common data folder.
        QCOMPARE(ScanConsumer::ignoreFilePath(),
                 m_folders->common() + QDir::separator() + QLatin1String("ignoreddata"));
        QCOMPARE(ScanConsumer::failedFilePath(), m_folders->common() + QDir::separator()
                         + QLatin1String("Backups") + QDir::separator() + QLatin1String("regdata"));
    }
    // Stored categories; a bit array of another length is no full scan.
    QBitArray partial(15, true);
    // Clearing only bit 9 is already enough to make the scan no longer full.
    partial.clearBit(9);
    Settings().setValue(QLatin1String(SettingsKey::scanSettings), partial);
    QCOMPARE(ScanConsumer().categories(), partial);
    QVERIFY(!ScanConsumer().isFullScan());
    // Fourteen set bits are not a full scan either; the full scan needs all 15.
    Settings().setValue(QLatin1String(SettingsKey::scanSettings), QBitArray(14, true));
    QVERIFY(!ScanConsumer().isFullScan());
    // A stored value that is not a bit array falls back to all categories.
    Settings().setValue(QLatin1String(SettingsKey::scanSettings), QStringLiteral("garbage"));
    QCOMPARE(ScanConsumer().categories(), QBitArray(15, true));

    // A total that cannot be decrypted counts as 0 and is logged.
    Settings().setValue(QLatin1String(SettingsKey::data), QByteArray("12"));
    QCOMPARE(ScanConsumer().repairedTotal(), 0);
    QVERIFY(m_log->takeLines().filter(QStringLiteral("E Cannot read the total")).size() > 0);
}

// Runs a full scan over three broken SharedDLLs values. It checks the exact order of signals and
// log lines, and the settings figures both during and after the scan.
void TestScanConsumer::fullScanSignalsLogsAndFigures()
{
    loadFixture(3);
    ScanConsumer consumer;
    QStringList signalOrder;
    // Lambdas run during the emission itself. A QCOMPARE failure returns only from the lambda, but
    // the test is still marked failed.
    connect(&consumer, &ScanConsumer::scanStarted, this, [&] {
        signalOrder << "started";
        // Figures are reset before the first problem arrives.
        QCOMPARE(setting(SettingsKey::notFixedErrors), 0);
        QCOMPARE(setting(SettingsKey::lastScanErrorsFound), 0);
    });
    connect(&consumer, &ScanConsumer::scanProblemType, this,
            [&](Tidy::ProblemType t) { signalOrder << "type " + QString::number(t); });
    // The figures are kept up to date: after each problem both equal the list size, going 1, 2, 3.
    connect(&consumer, &ScanConsumer::problemDetected, this, [&](const RProblem &p) {
        signalOrder << "problem " + p.data();
        QCOMPARE(setting(SettingsKey::notFixedErrors), int(consumer.problems().size()));
        QCOMPARE(setting(SettingsKey::lastScanErrorsFound), int(consumer.problems().size()));
    });
    connect(&consumer, &ScanConsumer::scanFinished, this, [&] { signalOrder << "finished"; });
    // A stale figure, so the reset at scanStarted can be seen.
    Settings().setValue(QLatin1String(SettingsKey::notFixedErrors), 77);
    QVERIFY(scan(consumer));

    QStringList expectedSignals{"started"};
    QStringList expectedLog{QStringLiteral("I ---------- PeakPace 1.0.16 started scan -----------")};
    // Every category header after the first is preceded by the error count of the category before
    // it; previous holds that category.
    int previous = -1;
    for (const Tidy::ProblemType t : kScanOrder) {
        expectedSignals << "type " + QString::number(t);
        // Only SharedDLLs found anything, so its count is 3 and every other count is 0.
        if (previous != -1)
            expectedLog << QStringLiteral("I Erros = %1")
                                   .arg(previous == Tidy::BrokenSharedLibraries ? 3 : 0);
        expectedLog << "I " + Tidy::problemTypeName(t) + kSeparator;
        if (t == Tidy::BrokenSharedLibraries) {
            for (int i = 0; i < 3; ++i) {
                expectedSignals << "problem " + dllName(i);
                // A problem is logged as path, "@->" and data. The path already ends in the value
                // name, so the name appears twice.
                expectedLog << "I " + kShared + "@->" + dllName(i) + "@->" + dllName(i);
            }
        }
        previous = t;
    }
    expectedSignals << "finished";
    // The last category, UnusedRegistryEntries, found nothing; its count comes before the closing
    // line.
    expectedLog << QStringLiteral("I Erros = 0")
                << QStringLiteral("I ---------- PeakPace 1.0.16 finished scan -----------");
    QCOMPARE(signalOrder, expectedSignals);
    QCOMPARE(m_log->takeLines(), expectedLog);

    QCOMPARE(consumer.problemCount(Tidy::BrokenSharedLibraries), 3);
    // Within a type the newest problem comes first.
    QCOMPARE(consumer.problems().values().first(), dllProblem(2));
    QCOMPARE(setting(SettingsKey::lastScanErrorsFound), 3);
    QCOMPARE(setting(SettingsKey::notFixedErrors), 3);
    // Three errors after a full scan give status 3, the same as the 14-problem row of
    // pcStatusAfterScan.
    QCOMPARE(setting(SettingsKey::lastPCStatus), 3);
    QVERIFY(!consumer.isScanning());
    // A scan never sets the date of the last full scan; a repair does.
    QVERIFY(!Settings().contains(QLatin1String(SettingsKey::latestScanDateTime)));
}

// The rows sit on the band edges: 0 and 14 give 3, 15 and 49 give 2, and 50 gives 1. So the bands
// are under 15, 15 to 49, and 50 or more.
void TestScanConsumer::pcStatusAfterScan_data()
{
    QTest::addColumn<int>("problems");
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("status");
    QTest::newRow("14, full") << 14 << true << 3;
    QTest::newRow("15, full") << 15 << true << 2;
    QTest::newRow("49, full") << 49 << true << 2;
    QTest::newRow("50, full") << 50 << true << 1;
    QTest::newRow("0, full") << 0 << true << 3;
    // Bit 9 has no scanner: the same problems, but not a full scan.
    QTest::newRow("50, one bit cleared") << 50 << false << -1;
}

void TestScanConsumer::pcStatusAfterScan()
{
    QFETCH(int, problems);
    QFETCH(bool, full);
    QFETCH(int, status);
    loadFixture(problems);
    ScanConsumer consumer;
    // Clearing the category that has no scanner finds the same problems but ends the full scan, so
    // the status is not written.
    if (!full) {
        QBitArray categories = Tidy::allCategories();
        categories.clearBit(Tidy::BrokenFileLinks);
        consumer.setCategories(categories);
    }
    QVERIFY(scan(consumer));
    // notFixedErrors is written even by a scan that is not full; only the status depends on a full
    // scan.
    QCOMPARE(setting(SettingsKey::notFixedErrors), problems);
    QCOMPARE(setting(SettingsKey::lastPCStatus), status);
}

// Cancels from the first problemDetected handler. It then checks that only scanCanceled is
// emitted, that the found problems stay, that the status is left alone, and that a later scan runs
// in full.
void TestScanConsumer::canceledScan()
{
    loadFixture(40);
    ScanConsumer consumer;
    // A preset status that the canceled scan must leave as it is.
    Settings().setValue(QLatin1String(SettingsKey::lastPCStatus), 2);
    QSignalSpy canceled(&consumer, &ScanConsumer::scanCanceled);
    QSignalSpy finished(&consumer, &ScanConsumer::scanFinished);
    // Both objects live in the test thread, so cancelScan runs inside the first emission while the
    // scan thread may still be sending problems.
    connect(&consumer, &ScanConsumer::problemDetected, &consumer, &ScanConsumer::cancelScan);
    QVERIFY(scan(consumer));
    QCOMPARE(canceled.size(), 1);
    QCOMPARE(finished.size(), 0);
    // What was found until the stop stays, also what was still on its way
    // to the controller (all of it when the walk ended first).
    QVERIFY(consumer.problemCount(Tidy::BrokenSharedLibraries) >= 1);
    QVERIFY(consumer.problemCount(Tidy::BrokenSharedLibraries) <= 40);
    QCOMPARE(m_log->takeLines().last(),
             QStringLiteral("I ---------- PeakPace 1.0.16 canceled scan -----------"));
    QCOMPARE(setting(SettingsKey::lastPCStatus), 2);
    QVERIFY(!consumer.isScanning());

    // The next scan runs in full again.
    disconnect(&consumer, &ScanConsumer::problemDetected, &consumer, &ScanConsumer::cancelScan);
    // The same consumer scans again; the earlier cancel must not stay in effect.
    QVERIFY(scan(consumer));
    QCOMPARE(consumer.problemCount(Tidy::BrokenSharedLibraries), 40);
}

// A second startScan while the first scan runs must neither create another RScanThread nor emit
// scanStarted again.
void TestScanConsumer::startScanTwice()
{
    loadFixture(2);
    ScanConsumer consumer;
    QSignalSpy started(&consumer, &ScanConsumer::scanStarted);
    QSignalSpy finished(&consumer, &ScanConsumer::scanFinished);
    consumer.startScan();
    // The scan thread is a child of the consumer, so findChild shows how many threads there are.
    Tidy::RScanThread *first = consumer.findChild<Tidy::RScanThread *>();
    QVERIFY(first);
    consumer.startScan();
    // The second call made no thread of its own.
    QCOMPARE(consumer.findChildren<Tidy::RScanThread *>().size(), 1);
    QCOMPARE(consumer.findChild<Tidy::RScanThread *>(), first);
    QVERIFY(finished.wait(60000));
    QCOMPARE(started.size(), 1);
    QCOMPARE(consumer.problemCount(Tidy::BrokenSharedLibraries), 2);
}

void TestScanConsumer::repairFixesFailsAndRemembers()
{
    // Three DLL problems plus the App Paths key, whose locked subkey makes its deletion fail.
    loadFixture(3, true);
    // Without the file-reference scan, which would delete the program path
    // of the failing key as a value problem of its own.
    QBitArray categories = Tidy::allCategories();
    categories.clearBit(Tidy::BrokenFileReferences);
    Settings().setValue(QLatin1String(SettingsKey::scanSettings), categories);
    // A preset status, which stays because this scan is not full.
    Settings().setValue(QLatin1String(SettingsKey::lastPCStatus), 2);
    {
        ScanConsumer consumer;
        QVERIFY(scan(consumer));
        // The three values and the App Paths key.
        QCOMPARE(consumer.problems().size(), 4);
        QCOMPARE(setting(SettingsKey::notFixedErrors), 4);

        QStringList repaired;
        QList<int> remaining;
        // Reads notFixedErrors at each problemRepaired to show that it drops by one per signal.
        connect(&consumer, &ScanConsumer::problemRepaired, this, [&](const RProblem &p) {
            repaired << p.path();
            remaining << setting(SettingsKey::notFixedErrors);
        });
        QSignalSpy started(&consumer, &ScanConsumer::repairStarted);
        QVERIFY(repair(consumer));
        QCOMPARE(started.size(), 1);
        // Fixed and failed problems alike leave the list, counted down.
        QCOMPARE(repaired.size(), 4);
        // Starting from 4, each signal counts down by one to 3, 2, 1 and 0, including the signal
        // for the failing key.
        QCOMPARE(remaining, (QList<int>{3, 2, 1, 0}));
        QVERIFY(consumer.problems().isEmpty());
        // Only the locked key fails, and its path is added to the failed set.
        QCOMPARE(consumer.failed(), QSet<QString>{kAppPath});
        // The total counts all four signals, the failed key included.
        QCOMPARE(consumer.repairedTotal(), 4);
        // readRepairedTotal reads the stored value, which shows the total was already saved and is
        // not only held in memory.
        QCOMPARE(Tidy::readRepairedTotal(), 4);
        // Not a full scan: the status figures stay.
        QVERIFY(!Settings().contains(QLatin1String(SettingsKey::latestScanDateTime)));
        QCOMPARE(setting(SettingsKey::lastPCStatus), 2);
        QVERIFY(!consumer.isRepairing());
    }
    // After the consumer is gone, the failed set is in the regdata file.
    QCOMPARE(Tidy::readSetFile(ScanConsumer::failedFilePath()), QSet<QString>{kAppPath});

    // After a restart the failed key, still in the registry, is not reported.
    ScanConsumer restarted;
    // A new consumer reads the failed set back from the file when it is constructed.
    QCOMPARE(restarted.failed(), QSet<QString>{kAppPath});
    QCOMPARE(restarted.repairedTotal(), 4);
    m_log->takeLines();
    QVERIFY(scan(restarted));
    // mid(19) removes "HKEY_LOCAL_MACHINE" and its backslash, leaving the subkey path under
    // HKeyLocalMachine. The key is still there after the failed delete.
    QVERIFY(RepairTest::dumpTree(*m_target->registry(), platform::HKeyLocalMachine,
                                 kAppPath.mid(19))
                    .join('\n')
                    .contains(QStringLiteral("stuck.exe|")));
    QVERIFY(restarted.problems().isEmpty());
    // The scan does not log the key either.
    QVERIFY(!m_log->takeLines().join('\n').contains(QStringLiteral("stuck.exe")));
}

// An ignored problem stays listed until the repair, which drops it from the list without changing
// the registry.
void TestScanConsumer::repairSkipsIgnoredProblems()
{
    loadFixture(2);
    ScanConsumer consumer;
    QVERIFY(scan(consumer));
    QVERIFY(consumer.addToIgnoreList(dllProblem(0)));
    QSignalSpy repaired(&consumer, &ScanConsumer::problemRepaired);
    QVERIFY(repair(consumer));
    // Both entries emit problemRepaired, including the ignored one, yet only lib1's value is
    // deleted.
    QCOMPARE(repaired.size(), 2);
    QVERIFY(consumer.problems().isEmpty());
    const QStringList left = RepairTest::dumpTree(
            *platform::currentTarget()->registry(), platform::HKeyLocalMachine,
            QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"));
    QCOMPARE(left.size(), 2); // the key and the ignored value
    QVERIFY(left.last().contains(QStringLiteral("lib0.dll")));
}

// Calls the private slots directly to check how problemFixed finds a listed entry: by all four
// record fields, and one entry per call.
void TestScanConsumer::problemFixedMatchesByRecord()
{
    loadFixture(0);
    ScanConsumer consumer;
    const RProblem a = dllProblem(1);
    // Two records equal in every field are still listed as two entries.
    const RProblem equal(a.path(), a.data(), a.type(), a.kind());
    for (const RProblem &p : {a, equal})
        QVERIFY(QMetaObject::invokeMethod(&consumer, "on_problemDetected", Qt::DirectConnection,
                                          Q_ARG(Tidy::RProblem, p)));
    QCOMPARE(consumer.problemCount(Tidy::BrokenSharedLibraries), 2);
    QSignalSpy repaired(&consumer, &ScanConsumer::problemRepaired);
    // Same path with other data, so it matches no listed entry.
    const RProblem other(a.path(), QStringLiteral("other data"), a.type(), a.kind());
    // other matches nothing, each of the first two a's removes one entry, and the third a finds
    // none left.
    for (const RProblem &p : {other, a, a, a})
        QVERIFY(QMetaObject::invokeMethod(&consumer, "on_problemFixed", Qt::DirectConnection,
                                          Q_ARG(Tidy::RProblem, p)));
    // One entry per signal; a record no longer listed changes nothing.
    QCOMPARE(repaired.size(), 2);
    QCOMPARE(consumer.problemCount(Tidy::BrokenSharedLibraries), 0);
    QCOMPARE(consumer.repairedTotal(), 2);
    // The count of remaining errors never wraps below zero.
    QCOMPARE(setting(SettingsKey::notFixedErrors), 0);
}

// With 60 problems the status is 1. A second startRepair while the first repair runs must reuse
// the one ProblemFixer.
void TestScanConsumer::startRepairTwice()
{
    loadFixture(60);
    ScanConsumer consumer;
    QVERIFY(scan(consumer));
    QCOMPARE(setting(SettingsKey::lastPCStatus), 1);
    // Lower bound for the date that the repair stores.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QSignalSpy started(&consumer, &ScanConsumer::repairStarted);
    QSignalSpy finished(&consumer, &ScanConsumer::repairFinished);
    QSignalSpy repaired(&consumer, &ScanConsumer::problemRepaired);
    consumer.startRepair();
    // The worker is a child of the consumer, created by startRepair.
    ProblemFixer *worker = consumer.findChild<ProblemFixer *>();
    QVERIFY(worker);
    consumer.startRepair();
    // The second call made no worker of its own.
    QCOMPARE(consumer.findChildren<ProblemFixer *>().size(), 1);
    QCOMPARE(consumer.findChild<ProblemFixer *>(), worker);
    QVERIFY(finished.wait(60000));
    QCOMPARE(started.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(repaired.size(), 60);
    // One repair makes one .reg backup.
    QCOMPARE(QDir(Tidy::backupFolder()).entryList({QStringLiteral("*.reg")}).size(), 1);
    // After a full scan the repair sets the date and the status.
    QVERIFY(Settings().value(QLatin1String(SettingsKey::latestScanDateTime)).toDateTime() >= before);
    // No problems are left after a full scan, so the status is 3.
    QCOMPARE(setting(SettingsKey::lastPCStatus), 3);
}

void TestScanConsumer::changesWaitForTheDataFolderLock()
{
    loadFixture(2);
    ScanConsumer consumer;
    // Only one round, so the repair ends after the two problems.
    consumer.setRepairUntilClean(false);
    // From here on, each change first takes the data folder lock.
    consumer.setLockDataFolder(true);
    QVERIFY(scan(consumer));
    QCOMPARE(consumer.problems().size(), 2);
    const Tidy::RProblem first = consumer.problems().first();
    QSignalSpy refused(&consumer, &ScanConsumer::changeRefused);
    QSignalSpy started(&consumer, &ScanConsumer::repairStarted);
    QSignalSpy finished(&consumer, &ScanConsumer::repairFinished);
    {
        // Another run holds the data folder: nothing changes.
        Tidy::DataFolderLock held;
        // This lock, taken outside the consumer, keeps the consumer from getting the lock.
        QVERIFY(held.tryLock());
        consumer.startRepair();
        QVERIFY(!consumer.isRepairing());
        QVERIFY(!consumer.addToIgnoreList(first));
        // One refusal from startRepair and one from addToIgnoreList.
        QCOMPARE(refused.size(), 2);
        for (const QList<QVariant> &signal : std::as_const(refused))
            QVERIFY2(signal.first().toString().startsWith(QStringLiteral("Another PeakPace run")),
                     qPrintable(signal.first().toString()));
        // Lets queued work run, to show that no repair was waiting behind the refusal.
        QCoreApplication::processEvents();
        QCOMPARE(started.size(), 0);
        QVERIFY(consumer.ignored().isEmpty());
        QCOMPARE(consumer.problems().size(), 2);
        QVERIFY(QDir(Tidy::backupFolder()).entryList({QStringLiteral("*.reg")}).isEmpty());
    }

    // Released: the changes go through, the repair holding the lock while
    // it runs.
    QVERIFY(consumer.addToIgnoreList(first));
    QVERIFY(consumer.removeFromIgnoreList(first.path()));
    consumer.startRepair();
    QVERIFY(consumer.isRepairing());
    // While the repair runs, a fresh lock cannot be taken.
    QVERIFY(!Tidy::DataFolderLock().tryLock());
    QVERIFY(finished.wait(60000));
    QCOMPARE(refused.size(), 2);
    QVERIFY(consumer.problems().isEmpty());
    QCOMPARE(QDir(Tidy::backupFolder()).entryList({QStringLiteral("*.reg")}).size(), 1);
    // Once the repair has finished, the lock is free again.
    QVERIFY(Tidy::DataFolderLock().tryLock());
}

// A plain file at the backup folder path makes the backup fail, and then the repair changes
// nothing.
void TestScanConsumer::backupFailureIsPassedOn()
{
    loadFixture(2);
    ScanConsumer consumer;
    QVERIFY(scan(consumer));
    // The parent folders come first, so that the blocking file below can be created.
    QVERIFY(QDir().mkpath(m_folders->common()));
    QFile blocker(Tidy::backupFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy failed(&consumer, &ScanConsumer::failedCreateBackup);
    QSignalSpy repaired(&consumer, &ScanConsumer::problemRepaired);
    QVERIFY(repair(consumer));
    QCOMPARE(failed.size(), 1);
    // The signal carries the name of the backup file that could not be made.
    QVERIFY(failed.first().first().toString().endsWith(QStringLiteral(".reg")));
    QCOMPARE(repaired.size(), 0);
    QCOMPARE(consumer.problems().size(), 2);
}

// Each row pairs a stored setting with the opposite choice for one repair.
void TestScanConsumer::backupChoiceOfOneRepair_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("backup");
    QTest::newRow("stored on, this repair without") << true << false;
    QTest::newRow("stored off, this repair with") << false << true;
}

// The choice given to one repair decides alone; the stored setting is
// never changed, not even while the repair runs.
void TestScanConsumer::backupChoiceOfOneRepair()
{
    QFETCH(bool, stored);
    QFETCH(bool, backup);
    loadFixture(2);
    const QString key = QLatin1String(SettingsKey::createBackup);
    Settings().setValue(key, stored);
    ScanConsumer consumer;
    QVERIFY(scan(consumer));
    QList<QVariant> seen;
    // Reads the stored setting at each problemRepaired, while the repair is still running.
    connect(&consumer, &ScanConsumer::problemRepaired, this,
            [&] { seen << Settings().value(key); });
    QSignalSpy finished(&consumer, &ScanConsumer::repairFinished);
    consumer.startRepairWith(backup ? ProblemFixer::BackupMode::Create
                                    : ProblemFixer::BackupMode::Skip);
    QVERIFY(finished.wait(60000) || !finished.isEmpty());
    QCOMPARE(seen, (QList<QVariant>{stored, stored}));
    QCOMPARE(Settings().value(key), QVariant(stored));
    // Only the choice passed to startRepairWith decides whether a .reg file appears.
    QCOMPARE(QDir(Tidy::backupFolder()).entryList({QStringLiteral("*.reg")}).size(),
             backup ? 1 : 0);
}

void TestScanConsumer::refusedSaveIsReported()
{
    loadFixture(1, true);
    // The target refuses to save the registry, so the stored figures must show nothing of the
    // repair.
    m_target->refuse = true;
    const QString earlierFailure = QStringLiteral("HKEY_CURRENT_USER\\Software\\Earlier");
    QVERIFY(QDir().mkpath(Tidy::backupFolder()));
    // A failed set and a total from an earlier run, to show that both are kept unchanged.
    Tidy::writeSetFile(ScanConsumer::failedFilePath(), {earlierFailure});
    Tidy::storeRepairedTotal(5);
    ScanConsumer consumer;
    QVERIFY(scan(consumer));
    const int found = int(consumer.problems().size());
    // At least the DLL and the App Paths key are found; the file-reference scan may add the
    // program path as a problem of its own.
    QVERIFY(found >= 2);
    QCOMPARE(setting(SettingsKey::notFixedErrors), found);
    // Taken after the scan, to compare with the status after the refused save.
    const int status = setting(SettingsKey::lastPCStatus);
    QSignalSpy notSaved(&consumer, &ScanConsumer::failedSaveRegistry);
    QSignalSpy repaired(&consumer, &ScanConsumer::problemRepaired);
    m_log->takeLines();
    QVERIFY(repair(consumer));
    QCOMPARE(notSaved.size(), 1);
    QCOMPARE(repaired.size(), found);
    // Exactly one save was tried, and it was refused.
    QCOMPARE(m_target->saves.load(), 1);
    // The locked key's failure is logged with its reason, then the save.
    QCOMPARE(m_log->takeLines(),
             (QStringList{QStringLiteral("E Not repaired: %1: the key %1 could not be deleted"
                                         " completely")
                                  .arg(kAppPath),
                          QStringLiteral("E The repaired registry could not be saved: the registry"
                                         " is in use; close its programs and try again")}));
    // The backup is still made before the save is tried.
    QCOMPARE(QDir(Tidy::backupFolder()).entryList({QStringLiteral("*.reg")}).size(), 1);
    // Nothing reached the disk: the figures and the failed set (the locked
    // key failed too) are as before the repair, in memory and stored.
    QCOMPARE(consumer.repairedTotal(), 5);
    QCOMPARE(Tidy::readRepairedTotal(), 5);
    QCOMPARE(setting(SettingsKey::notFixedErrors), found);
    QCOMPARE(setting(SettingsKey::lastPCStatus), status);
    QVERIFY(!Settings().contains(QLatin1String(SettingsKey::latestScanDateTime)));
    // The locked key's failure is not added to the failed set either.
    QCOMPARE(consumer.failed(), QSet<QString>{earlierFailure});
    QCOMPARE(Tidy::readSetFile(ScanConsumer::failedFilePath()), QSet<QString>{earlierFailure});

    // The next repair counts again.
    m_target->refuse = false;
    QVERIFY(scan(consumer));
    QVERIFY(repair(consumer));
    QVERIFY(Settings().contains(QLatin1String(SettingsKey::latestScanDateTime)));
}

// Covers when addToIgnoreList and removeFromIgnoreList accept a change, when they write the ignore
// file, and that the list is read back after a restart.
void TestScanConsumer::ignoreList()
{
    loadFixture(2);
    const QString file = ScanConsumer::ignoreFilePath();
    {
        ScanConsumer consumer;
        // Not in the problem list: refused, nothing written.
        QVERIFY(!consumer.addToIgnoreList(dllProblem(0)));
        QVERIFY(!QFile::exists(file));
        QVERIFY(scan(consumer));
        const RProblem otherData(dllProblem(0).path(), QStringLiteral("x"),
                                 Tidy::BrokenSharedLibraries, RProblem::ValueProblem);
        // A matching path is not enough; the data must also match a listed problem.
        QVERIFY(!consumer.addToIgnoreList(otherData));

        QVERIFY(consumer.addToIgnoreList(dllProblem(0)));
        QVERIFY(QFile::exists(file));
        // The problem stays in the list.
        QCOMPARE(consumer.problemCount(Tidy::BrokenSharedLibraries), 2);
        // The same path again: true, the file is not written again.
        QVERIFY(QFile::remove(file));
        QVERIFY(consumer.addToIgnoreList(dllProblem(0)));
        QVERIFY(!QFile::exists(file));
        // A new path writes the whole set, with both paths in it.
        QVERIFY(consumer.addToIgnoreList(dllProblem(1)));
        QCOMPARE(Tidy::readSetFile(file),
                 (QSet<QString>{dllProblem(0).path(), dllProblem(1).path()}));

        // Removing a path that is not there does not write the file.
        QVERIFY(QFile::remove(file));
        // A path that is not in the list gives false.
        QVERIFY(!consumer.removeFromIgnoreList(QStringLiteral("absent")));
        QVERIFY(!QFile::exists(file));
        QVERIFY(consumer.removeFromIgnoreList(dllProblem(1).path()));
        QCOMPARE(Tidy::readSetFile(file), QSet<QString>{dllProblem(0).path()});
    }
    ScanConsumer restarted;
    // Read from the file when the consumer is constructed.
    QCOMPARE(restarted.ignored(), QSet<QString>{dllProblem(0).path()});
    // The next scan does not report the ignored value again.
    QVERIFY(scan(restarted));
    // Only lib1 is reported, because lib0 is still ignored.
    QCOMPARE(restarted.problemCount(Tidy::BrokenSharedLibraries), 1);
    QCOMPARE(setting(SettingsKey::lastScanErrorsFound), 1);
}

// The SharedDLLs key can also be reached through the Wow6432Node path. The rows ignore entries
// under one path or the other.
void TestScanConsumer::oneReportPerEntryThroughLinks_data()
{
    const QString wowShared = QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<int>("reported");
    QTest::newRow("nothing ignored") << QStringList() << 3;
    QTest::newRow("a value ignored under the native path") << QStringList{dllProblem(0).path()} << 2;
    // The entry is ignored through the other path that leads to it.
    QTest::newRow("a value ignored under the linked path")
            << QStringList{wowShared + QStringLiteral("@->") + dllName(1)} << 2;
    // Ignoring the key covers every value below it, so nothing is reported.
    QTest::newRow("the key ignored under the linked path") << QStringList{wowShared} << 0;
    // An ignored key matches only at a key boundary; a name that merely starts with the key
    // matches nothing.
    QTest::newRow("a sibling key's name is no prefix")
            << QStringList{wowShared + QStringLiteral("X")} << 3;
}

void TestScanConsumer::oneReportPerEntryThroughLinks()
{
    QFETCH(QStringList, ignored);
    QFETCH(int, reported);
    loadFixture(3);
    // Wine's 32-bit view shares keys with the native one through links.
    QCOMPARE(TestSupport::memoryRegistry()->createLink(
                     platform::HKeyLocalMachine,
                     u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
                     u"\\Registry\\Machine\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"),
             0);
    // The ignore file is written before the consumer is constructed, because construction reads
    // it.
    QVERIFY(QDir().mkpath(QFileInfo(ScanConsumer::ignoreFilePath()).path()));
    QVERIFY(Tidy::writeSetFile(ScanConsumer::ignoreFilePath(),
                               QSet<QString>(ignored.begin(), ignored.end())));
    ScanConsumer consumer;
    // Only SharedDLLs is scanned, so each entry is reachable under both paths.
    QBitArray categories(15);
    categories.setBit(Tidy::BrokenSharedLibraries);
    consumer.setCategories(categories);
    QVERIFY(scan(consumer));
    QCOMPARE(consumer.problemCount(Tidy::BrokenSharedLibraries), reported);
    // Reported under the native path, the one found first.
    for (const RProblem &problem : consumer.problems())
        QVERIFY2(problem.path().startsWith(kShared + QStringLiteral("@->")),
                 qPrintable(problem.path()));
    QCOMPARE(setting(SettingsKey::notFixedErrors), reported);
}

void TestScanConsumer::repairUntilCleanRounds()
{
    // Deleting the broken Run value leaves the Run key empty, and deleting
    // that leaves nothing behind: two repair rounds, one backup.
    const QString runKey = QStringLiteral(
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
            "\"Gone\"=\"C:\\\\missing\\\\gone.exe\"\n");
    // The Keep key keeps HKCU\Software from becoming empty, so the rounds stop below it.
    loadFixture(0, false, runKey + QStringLiteral("[HKEY_CURRENT_USER\\Software\\Keep]\n\"v\"=\"1\"\n"));
    ScanConsumer consumer;
    // Startup and unused-entry scans only. The unused-entry scan finds the emptied keys in the
    // second round.
    QBitArray categories(15);
    categories.setBit(Tidy::BrokenStartupEntries);
    categories.setBit(Tidy::UnusedRegistryEntries);
    consumer.setCategories(categories);
    QVERIFY(scan(consumer));
    // The first scan sees only the broken Run value.
    QCOMPARE(consumer.problems().size(), 1);
    QSignalSpy repaired(&consumer, &ScanConsumer::problemRepaired);
    QSignalSpy finished(&consumer, &ScanConsumer::repairFinished);

    consumer.setRepairUntilClean(true);
    consumer.startRepairWith(ProblemFixer::BackupMode::Create);
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000));
    // A short extra wait after repairFinished, so that a stray extra round or a second finish
    // signal would show up.
    QTest::qWait(20);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!consumer.isRepairing());
    QCOMPARE(consumer.repairRounds(), 2);
    QCOMPARE(repaired.size(), 2);
    QVERIFY(consumer.problems().isEmpty());
    // Nothing is left under Microsoft, so the Microsoft key itself is gone.
    QVERIFY(!Tidy::RKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft")).isOpen());
    const QStringList backups = QDir(Tidy::backupFolder()).entryList({"*.reg"}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    Tidy::BackupInfo info;
    QVERIFY(Tidy::readBackupInfo(Tidy::backupInfoPath(Tidy::backupFolder() + QLatin1Char('/')
                                                      + backups.first()),
                                 info));
    // The single backup covers both rounds, with two entries.
    QCOMPARE(info.count, 2);

    // Off (the setting's default): one round.
    loadFixture(0, false, runKey);
    ScanConsumer plain;
    plain.setCategories(categories);
    QVERIFY(scan(plain));
    QVERIFY(repair(plain));
    QCOMPARE(plain.repairRounds(), 1);
    // One round deletes only the value, and the emptied Run key stays.
    QVERIFY(Tidy::RKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run")).isOpen());
}

void TestScanConsumer::repairedTotalIsStoredProtected()
{
    {
        ScanConsumer consumer;
        consumer.setRepairedTotal(1234);
        QCOMPARE(consumer.repairedTotal(), 1234);
    }
    QByteArray stored = Settings().value(QLatin1String(SettingsKey::data)).toByteArray();
    QVERIFY(!stored.isEmpty());
    // The stored bytes do not hold the number as plain text.
    QVERIFY(!stored.contains("1234"));
    // unprotectData decodes in place, and the plain text is the decimal number.
    QVERIFY(Tidy::unprotectData(stored));
    QCOMPARE(stored, QByteArray("1234"));
    // A new consumer reads the total back.
    QCOMPARE(ScanConsumer().repairedTotal(), 1234);
    ScanConsumer consumer;
    consumer.setRepairedTotal(-5);
    // A negative total is stored as 0.
    QCOMPARE(consumer.repairedTotal(), 0);
}

QTEST_GUILESS_MAIN(TestScanConsumer)
#include "test_scanconsumer.moc"
