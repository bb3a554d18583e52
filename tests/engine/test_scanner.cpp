// The scanner framework: the walk and its filters, the Wow6432Node pass,
// composites, and the scan thread with its queued relay and cancellation.
#include "engine/iscanner.h"
#include "engine/rscanner.h"
#include "engine/rscanthread.h"

#include "support/testsupport.h"

#include "platform/strings.h"

#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

using Tidy::IScanner;
using Tidy::RProblem;
using Tidy::RScanThread;

namespace {

// Registry export loaded before each test, holding A, its Deep child, B with a default value and
// two MSI-named values, and keys that the scanner's filters drop. Expected results in walk_data
// show odbcinst.ini's own value left out while its Drivers subkey is reported, the mixed-case
// Tools key and its Child left out entirely, and B's two MSI-named values never tested. The
// Wow6432Node copy of A is reached only by a scanner given that path.
const char kFixture[] = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Test]
"rootval"="r"
[HKEY_LOCAL_MACHINE\SOFTWARE\Test\A]
"Path"="a"
"other"="x"
[HKEY_LOCAL_MACHINE\SOFTWARE\Test\A\Deep]
"path"="d"
[HKEY_LOCAL_MACHINE\SOFTWARE\Test\B]
@="b"
"Setup.MSI"="m"
"x.Msi.y"="m2"
[HKEY_LOCAL_MACHINE\SOFTWARE\Test\Ignored Vendor]
"v"="i"
[HKEY_LOCAL_MACHINE\SOFTWARE\Test\odbcinst.ini]
"v"="o"
[HKEY_LOCAL_MACHINE\SOFTWARE\Test\odbcinst.ini\Drivers]
"v"="od"
[HKEY_LOCAL_MACHINE\SOFTWARE\Test\Tools by SyMaNtEc]
"v"="s"
[HKEY_LOCAL_MACHINE\SOFTWARE\Test\Tools by SyMaNtEc\Child]
"v"="sc"
[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Test\A]
"Path"="wa"
)";

// Stripped from reported key paths, so expectations read like "Test\A[Path]" rather than starting
// with the hive and SOFTWARE.
const QString kPrefix = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\");

// Records every value it is given and reports each as a problem.
template <class Base>
class Recorder : public Base
{
public:
    using Base::Base;

    // Emits the chosen problem type before the base walk starts, so in a thread's log the type
    // always comes ahead of this scanner's problems.
    void scan() override
    {
        if (category >= 0)
            emit this->scanProblemType(Tidy::ProblemType(category));
        Base::scan();
    }

    // Called by the base walk for each value that passes its filters; records it, reports it, then
    // runs the hook.
    void testValue(const QString &keyPath, const Tidy::RKeyValue &value) override
    {
        // Assumes keyPath starts with kPrefix: key "HKEY_LOCAL_MACHINE\SOFTWARE\Test\A" with value
        // Path becomes "Test\A[Path]".
        const QString entry = QString(keyPath).remove(0, kPrefix.size()) + QLatin1Char('[')
                + value.name + QLatin1Char(']');
        tested << entry;
        // The problem path joins key and value with "@->", e.g. "...\Test\A@->Path", the form
        // asProblems rebuilds from the recorded entries.
        emit this->problemDetected(RProblem(keyPath + QStringLiteral("@->") + value.name,
                                            value.data.toString(), Tidy::BrokenComEntries,
                                            RProblem::ValueProblem));
        // Runs after the value is recorded and reported, with the count so far (1 for the first
        // value); tests use it to move the fake clock or to block the scan thread at a chosen
        // value.
        if (hook)
            hook(int(tested.size()));
    }

    // Exposes the base's depth counter so tests can check that it returns to 0 once a walk ends.
    int currentDepth() const { return this->depth; }

    // A negative value means scan() emits no problem type.
    int category = -1;
    QStringList tested;
    std::function<void(int)> hook;
};

using TestScanner = Recorder<Tidy::RScanner>;
using TestScanner6432 = Recorder<Tidy::RScanner6432>;

// No key names, no value name and no ignore set, so every value from the root down to maxDepth is
// tested.
TestScanner *makeScanner(QObject *parent, const QString &relativePath, int maxDepth)
{
    return new TestScanner(platform::HKeyLocalMachine, relativePath, {}, {}, {}, parent,
                           maxDepth);
}

// A composite with A's and B's values at depth 0 and a null child between them; the composite test
// expects only the two real children to be kept.
class TestComposite : public Tidy::IMultipleScanner
{
public:
    explicit TestComposite(QObject *parent) : IMultipleScanner(parent)
    {
        first = addChild(makeScanner(this, QStringLiteral("SOFTWARE\\Test\\A"), 0));
        // Adding null must not count as a child: childCount() is expected to be 2.
        addChild<IScanner>(nullptr);
        second = addChild(makeScanner(this, QStringLiteral("SOFTWARE\\Test\\B"), 0));
    }
    // The composite's own type is emitted before any child runs, so it precedes the children's
    // problems in the relay order.
    void scan() override
    {
        emit scanProblemType(Tidy::BrokenHelpEntries);
        IMultipleScanner::scan();
    }
    int childCount() const { return int(children.size()); }

    TestScanner *first = nullptr;
    TestScanner *second = nullptr;
};

// Collects what a scan thread reports, in arrival order.
QStringList *attachLog(RScanThread *thread, QObject *context)
{
    // Heap-allocated so the lambdas can share it; deleted when context is destroyed, which also
    // disconnects the lambdas.
    auto *log = new QStringList;
    QObject::connect(context, &QObject::destroyed, [log] { delete log; });
    // With context as receiver, each lambda runs on context's thread; signals raised on the scan
    // thread arrive queued, so tests call processEvents after wait() before reading the log.
    QObject::connect(thread, &RScanThread::started, context, [log] { *log << "started"; });
    QObject::connect(thread, &RScanThread::finished, context, [log] { *log << "finished"; });
    QObject::connect(thread, &RScanThread::scanProblemType, context,
                     [log](Tidy::ProblemType t) { *log << QStringLiteral("type %1").arg(int(t)); });
    QObject::connect(thread, &RScanThread::problemDetected, context,
                     [log](const RProblem &p) { *log << QString(p.path()).remove(0, kPrefix.size()); });
    return log;
}

// Turns recorded entries into expected problem paths: "Test\A[Path]" loses its closing bracket and
// its '[' becomes "@->", giving "Test\A@->Path".
QStringList asProblems(const QStringList &tested)
{
    QStringList out;
    for (QString entry : tested) {
        entry.chop(1);
        out << entry.replace(QLatin1Char('['), QLatin1String("@->"));
    }
    return out;
}

} // namespace

class TestScannerFramework : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void walk_data();
    void walk();
    void skipLists();
    void progressText();
    void deepChain();
    void linkToOwnParent();
    void composite();
    void signatures();
    void threadDeliversInOrder();
    void shutdownMidWalk();
    void shutdownBeforeStart();
    void destroyWhileRunning();
    void addNullAndForeignScanner();
};

// Runs once before every test; the ProblemType and RProblem arguments carried by queued signals
// and copied by QSignalSpy need their Qt metatypes registered.
void TestScannerFramework::initTestCase()
{
    Tidy::registerMetaTypes();
}

// QtTest calls this before each test function, so each one loads the fixture anew.
void TestScannerFramework::init()
{
    PP_LOAD_REGISTRY(QString::fromUtf8(kFixture));
}

void TestScannerFramework::walk_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("wowPath"); // empty: RScanner, else RScanner6432
    QTest::addColumn<QStringList>("keyNames");
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<QStringList>("tested");

    const QString test = QStringLiteral("SOFTWARE\\Test");
    // Depth 1 yields values of direct subkeys only: the root's rootval and A\Deep are both absent,
    // and odbcinst.ini is missing from this list.
    const QStringList depth1 = {"Test\\A[Path]", "Test\\A[other]", "Test\\B[(default)]",
                                "Test\\Ignored Vendor[v]"};
    // maxDepth 0 is the only setting where the root's own values are tested; every deeper row
    // leaves rootval out.
    QTest::newRow("depth 0: the root's own values")
            << test << "" << QStringList() << "" << QStringList() << 0
            << QStringList({"Test[rootval]"});
    QTest::newRow("depth 1: direct subkeys only")
            << test << "" << QStringList() << "" << QStringList() << 1 << depth1;
    QTest::newRow("whole tree")
            << test << "" << QStringList() << "" << QStringList() << 10
            << QStringList({"Test\\A[Path]", "Test\\A[other]", "Test\\A\\Deep[path]",
                            "Test\\B[(default)]", "Test\\Ignored Vendor[v]",
                            "Test\\odbcinst.ini\\Drivers[v]"});
    // The value name matches regardless of case: "PATH" selects both Path under A and path under
    // A\Deep.
    QTest::newRow("value name in any case")
            << test << "" << QStringList() << "PATH" << QStringList() << 10
            << QStringList({"Test\\A[Path]", "Test\\A\\Deep[path]"});
    QTest::newRow("default value by name")
            << test << "" << QStringList() << "(default)" << QStringList() << 10
            << QStringList({"Test\\B[(default)]"});
    // Key name "deep" matches Deep regardless of case; A is still walked to reach Deep, but A's
    // values are not tested.
    QTest::newRow("key names: only those keys' values, subkeys still walked")
            << test << "" << QStringList({"deep"}) << "" << QStringList() << 10
            << QStringList({"Test\\A\\Deep[path]"});
    const QString vendor = kPrefix + QStringLiteral("Test\\Ignored Vendor");
    const QStringList allButVendor = {"Test\\A[Path]", "Test\\A[other]", "Test\\B[(default)]"};
    // An entry that is the full path of a key hides that key.
    QTest::newRow("ignore list")
            << test << "" << QStringList() << "" << QStringList({vendor}) << 1 << allButVendor;
    QTest::newRow("ignore list is case-sensitive")
            << test << "" << QStringList() << "" << QStringList({vendor.toLower()}) << 1 << depth1;
    // An entry matches whole path components: the key itself and the keys
    // below it, never a key whose name merely contains or extends it.
    QTest::newRow("ignored key hides the keys below it")
            << test << "" << QStringList() << "" << QStringList({kPrefix + "Test\\A"}) << 10
            << QStringList({"Test\\B[(default)]", "Test\\Ignored Vendor[v]",
                            "Test\\odbcinst.ini\\Drivers[v]"});
    // A bare key name, a prefix of a component ("Ignored"), a path lacking the hive prefix, and a
    // path with a trailing backslash each hide nothing.
    QTest::newRow("ignore entry is no substring match")
            << test << "" << QStringList() << ""
            << QStringList({"Ignored Vendor", kPrefix + "Test\\Ignored", "Test\\B",
                            kPrefix + "Test\\A\\"})
            << 1 << depth1;
    QTest::newRow("a one-letter entry hides nothing")
            << test << "" << QStringList() << "" << QStringList({"H", "e", "\\", ""}) << 1
            << depth1;
    // An entry written as a value path ("key@->v") leaves the key and its value in the walk.
    QTest::newRow("an ignored value hides no key")
            << test << "" << QStringList() << "" << QStringList({vendor + "@->v"}) << 1 << depth1;
    // A root that does not exist yields no tested values, and scan() returns normally.
    QTest::newRow("missing root reports nothing")
            << "SOFTWARE\\Nothing" << "" << QStringList() << "" << QStringList() << 10
            << QStringList();
    // Native results come first; the second pass reports keys under their Wow6432Node path.
    QTest::newRow("Wow6432Node pass after the native one")
            << test << "SOFTWARE\\Wow6432Node\\Test" << QStringList() << "PATH" << QStringList()
            << 10
            << QStringList({"Test\\A[Path]", "Test\\A\\Deep[path]", "Wow6432Node\\Test\\A[Path]"});
    // A missing native root does not stop the second pass; at depth 1 under Wow6432Node\Test only
    // A's value is found.
    QTest::newRow("Wow6432Node pass without a native root")
            << "SOFTWARE\\Nothing" << "SOFTWARE\\Wow6432Node\\Test" << QStringList() << ""
            << QStringList() << 1 << QStringList({"Wow6432Node\\Test\\A[Path]"});
}

void TestScannerFramework::walk()
{
    QFETCH(QString, path);
    QFETCH(QString, wowPath);
    QFETCH(QStringList, keyNames);
    QFETCH(QString, valueName);
    QFETCH(QStringList, ignored);
    QFETCH(int, maxDepth);
    QFETCH(QStringList, tested);

    // The scanners take the ignore list as a set.
    const QSet<QString> ignoreSet(ignored.begin(), ignored.end());
    QStringList actual;
    if (wowPath.isEmpty()) {
        TestScanner scanner(platform::HKeyLocalMachine, path, keyNames, valueName, ignoreSet,
                            nullptr, maxDepth);
        scanner.scan();
        actual = scanner.tested;
        // Only the plain scanner's depth counter is checked here.
        QCOMPARE(scanner.currentDepth(), 0);
    } else {
        TestScanner6432 scanner(platform::HKeyLocalMachine, path, wowPath, keyNames, valueName,
                                ignoreSet, nullptr, maxDepth);
        scanner.scan();
        actual = scanner.tested;
    }
    QCOMPARE(actual, tested);
}

void TestScannerFramework::skipLists()
{
    const auto &names = Tidy::RScanner::keyNameSkipSet();
    const auto &paths = Tidy::RScanner::pathSkipList();
    // Sizes and end entries are pinned so any change to the built-in lists shows up here.
    QCOMPARE(paths.size(), 81);
    QCOMPARE(paths.first(), QStringLiteral("OFFICE"));
    QCOMPARE(paths.last(), QStringLiteral("\\SOFTWARE\\MICROSOFT\\CTF"));
    // 72 entries, two of them twice over.
    QCOMPARE(names.size(), 70);
    QVERIFY(names.contains(QStringLiteral("ODBCINST.INI")));
    QVERIFY(names.contains(QStringLiteral("{89E30300-764D-11D0-B282-00A0C90F56FC}")));

    TestScanner scanner(platform::HKeyLocalMachine, QStringLiteral("SOFTWARE\\Test"), {}, {}, {},
                        nullptr, 0);
    // "setup.msi" counts as skipped, matching the fixture's MSI-named values never being tested.
    QVERIFY(scanner.isValueSkipped(QStringLiteral("setup.msi")));
    QVERIFY(scanner.isValueSkipped(QStringLiteral("C:\\Program Files\\Microsoft\\Office\\x")));
    QVERIFY(!scanner.isValueSkipped(QStringLiteral("InstallPath")));
    const Tidy::RKey key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\A"));
    // A key path under SYSTEM\CurrentControlSet\services counts as skipped even though the key
    // passed belongs to SOFTWARE\Test\A; that key's own path does not.
    QVERIFY(scanner.isKeySkipped(QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\x"), key));
    QVERIFY(!scanner.isKeySkipped(key.path(), key));
}

// The throttle on a clock of the test's own: a progress text only when
// more than ProgressInterval ms have passed since the scan started or since
// the last text.
void TestScannerFramework::progressText()
{
    RScanThread thread;
    auto *scanner = makeScanner(&thread, QStringLiteral("SOFTWARE\\Test"), 10);
    thread.addScanner(scanner);
    // Shared with the clock lambda that the scan thread calls and with the hook that moves it.
    std::atomic<qint64> now{0};
    thread.setProgressClock([&now] { return now.load(); });
    // The clock after the n-th tested value.
    const QList<qint64> after = {200, 201, 401, 402, 5000};
    scanner->hook = [&now, after](int n) {
        // A sixth value leaves the clock at 5000.
        if (n <= after.size())
            now = after.at(n - 1);
    };
    QObject context;
    QStringList texts;
    connect(&thread, &RScanThread::testObject, &context,
            [&texts](const QString &text) { texts << QString(text).remove(0, kPrefix.size()); });
    thread.start();
    QVERIFY(thread.wait(60000));
    // Delivers the queued testObject texts before they are compared.
    QCoreApplication::processEvents();

    QCOMPARE(scanner->tested,
             QStringList({"Test\\A[Path]", "Test\\A[other]", "Test\\A\\Deep[path]",
                          "Test\\B[(default)]", "Test\\Ignored Vendor[v]",
                          "Test\\odbcinst.ini\\Drivers[v]"}));
    // At 200 ms nothing (not more than the interval), at 201 the text of the
    // value about to be tested; the next interval counts from there.
    QCOMPARE(texts, QStringList({"Test\\A\\Deep[path]", "Test\\Ignored Vendor[v]",
                                 "Test\\odbcinst.ini\\Drivers[v]"}));
}

void TestScannerFramework::deepChain()
{
    auto *registry = TestSupport::memoryRegistry();
    // Each reset below moves the scope to the newly created child, so each new key is made one
    // level under the last.
    platform::ScopedKey key(*registry);
    QCOMPARE(registry->createKey(platform::HKeyLocalMachine, u"SOFTWARE\\Chain",
                                 platform::KeyAllAccess, key.out()),
             0);
    const int levels = 300;
    for (int i = 1; i <= levels; ++i) {
        platform::RegHandle child = 0;
        QCOMPARE(registry->createKey(key.get(), u"k", platform::KeyAllAccess, child), 0);
        key.reset(child);
        // The level number as UTF-16; the byte length passed is two per code unit, without a
        // terminator.
        const std::u16string level = platform::fromUtf8(std::to_string(i));
        QCOMPARE(registry->setValue(key.get(), u"level", platform::regtype::Sz, level.data(),
                                    level.size() * 2),
                 0);
    }
    key.reset();

    // One run with the full chain and one that stops a level short: with 299 the 300th key's value
    // is never tested.
    for (int maxDepth : {levels, levels - 1}) {
        TestScanner scanner(platform::HKeyLocalMachine, QStringLiteral("SOFTWARE\\Chain"),
                            {}, QStringLiteral("level"), {}, nullptr, maxDepth);
        scanner.scan();
        QCOMPARE(int(scanner.tested.size()), maxDepth);
        QVERIFY(scanner.tested.last().endsWith(QLatin1String("\\k[level]")));
        // With the prefix removed, "Chain" is followed by one "\k" per level, so the last entry
        // holds exactly maxDepth backslashes.
        QCOMPARE(scanner.tested.last().count(QLatin1Char('\\')), maxDepth);
        QCOMPARE(scanner.currentDepth(), 0);
    }
    // Both walks through 300 nested keys must leave no registry handle open.
    QCOMPARE(registry->openHandleCount(), std::size_t(0));
}

void TestScannerFramework::composite()
{
    TestComposite composite(nullptr);
    // The null child was not kept.
    QCOMPARE(composite.childCount(), 2);
    QSignalSpy types(&composite, &IScanner::scanProblemType);
    QSignalSpy problems(&composite, &IScanner::problemDetected);
    composite.scan();
    // Only the composite's type: its children were built with category -1.
    QCOMPARE(types.size(), 1);
    QCOMPARE(types.at(0).at(0).value<Tidy::ProblemType>(), Tidy::BrokenHelpEntries);
    QStringList paths;
    for (const auto &args : problems)
        paths << args.at(0).value<RProblem>().path().remove(0, kPrefix.size());
    // Each child runs at depth 0, so only A's values and B's default value appear, in child order.
    QCOMPARE(paths, QStringList({"Test\\A@->Path", "Test\\A@->other", "Test\\B@->(default)"}));

    // A stopped composite stops its children and does not start again.
    composite.stop();
    QVERIFY(!composite.first->isRunning());
    composite.scan();
    // Still 3: the second scan() reported nothing new.
    QCOMPARE(problems.size(), 3);
}

void TestScannerFramework::signatures()
{
    const QMetaObject &scanner = IScanner::staticMetaObject;
    // The names are checked as strings, so renaming a signal or changing its argument type fails
    // here.
    for (const char *signal : {"scanProblemType(Tidy::ProblemType)", "testObject(QString)",
                               "problemDetected(Tidy::RProblem)"}) {
        QVERIFY2(scanner.indexOfSignal(signal) >= 0, signal);
        QVERIFY2(RScanThread::staticMetaObject.indexOfSignal(signal) >= 0, signal);
        // Each relay slot is the signal name prefixed with "on_", on both the composite and the
        // thread.
        const QByteArray slot = QByteArray("on_") + signal;
        QVERIFY2(Tidy::IMultipleScanner::staticMetaObject.indexOfSlot(slot.constData()) >= 0, slot.constData());
        QVERIFY2(RScanThread::staticMetaObject.indexOfSlot(slot.constData()) >= 0, slot.constData());
    }
    const QMetaObject &thread = RScanThread::staticMetaObject;
    for (const char *slot : {"addScanner(Tidy::IScanner*)", "shutdown()"})
        QVERIFY2(thread.indexOfSlot(slot) >= 0, slot);
    // The thread's own started() and finished() come first in lookup.
    QVERIFY(thread.indexOfSignal("started()") >= thread.methodOffset());
    // methodOffset() is the first index declared by RScanThread itself; an index at or above it
    // means the signal is found on RScanThread rather than on its base.
    QVERIFY(thread.indexOfSignal("finished()") >= thread.methodOffset());
}

void TestScannerFramework::threadDeliversInOrder()
{
    RScanThread thread;
    auto *first = makeScanner(&thread, QStringLiteral("SOFTWARE\\Test"), 10);
    // Makes the first scanner emit its type before its values.
    first->category = Tidy::BrokenComEntries;
    auto *composite = new TestComposite(&thread);
    thread.addScanner(first);
    thread.addScanner(composite);

    QObject context;
    QStringList *log = attachLog(&thread, &context);
    QSignalSpy finished(&thread, &RScanThread::finished);
    thread.start();
    QVERIFY(thread.wait(60000));
    QCoreApplication::processEvents();

    // "type 0" is BrokenComEntries and "type 7" BrokenHelpEntries as ints; every report of the
    // first scanner arrives before the composite's type and its children's problems.
    QStringList expected = {"started", "type 0"};
    expected << asProblems(first->tested) << "type 7" << asProblems(composite->first->tested)
             << asProblems(composite->second->tested) << "finished";
    // Six values, the same set the whole-tree walk row expects.
    QCOMPARE(first->tested.size(), 6);
    QCOMPARE(*log, expected);
    QCOMPARE(finished.size(), 1);
}

void TestScannerFramework::linkToOwnParent()
{
    // Links back to the key they sit in (and to its parent) are not entered
    // again; a link to another part of the registry is walked as usual.
    platform::MemoryRegistry *registry = TestSupport::memoryRegistry();
    QVERIFY(registry);
    // Again points back at A, the parent of Deep; Self points at B, the key holding it; Top points
    // at Test, B's parent; Elsewhere points at the Wow6432Node tree.
    QCOMPARE(registry->createLink(platform::HKeyLocalMachine, u"SOFTWARE\\Test\\A\\Deep\\Again",
                                  u"\\Registry\\Machine\\SOFTWARE\\Test\\A"),
             platform::err::Success);
    QCOMPARE(registry->createLink(platform::HKeyLocalMachine, u"SOFTWARE\\Test\\B\\Self",
                                  u"\\Registry\\Machine\\SOFTWARE\\Test\\B"),
             platform::err::Success);
    QCOMPARE(registry->createLink(platform::HKeyLocalMachine, u"SOFTWARE\\Test\\B\\Top",
                                  u"\\Registry\\Machine\\SOFTWARE\\Test"),
             platform::err::Success);
    QCOMPARE(registry->createLink(platform::HKeyLocalMachine, u"SOFTWARE\\Test\\B\\Elsewhere",
                                  u"\\Registry\\Machine\\SOFTWARE\\Wow6432Node\\Test"),
             platform::err::Success);
    TestScanner scanner(platform::HKeyLocalMachine, QStringLiteral("SOFTWARE\\Test"), {},
                        QStringLiteral("PATH"), {}, nullptr, 256);
    scanner.scan();
    // Only the link to another tree is followed, and its values are reported under the link's own
    // path, "Test\B\Elsewhere\A".
    QCOMPARE(scanner.tested, QStringList({"Test\\A[Path]", "Test\\A\\Deep[path]",
                                          "Test\\B\\Elsewhere\\A[Path]"}));
    QCOMPARE(scanner.currentDepth(), 0);

    // The same from the root itself (depth 0 walks only its values).
    TestScanner whole(platform::HKeyLocalMachine, QStringLiteral("SOFTWARE\\Test\\B"), {},
                      QString(), {}, nullptr, 256);
    whole.scan();
    // Starting the walk at B itself, the link to B is still not entered.
    QCOMPARE(whole.tested.filter(QStringLiteral("Self")), QStringList());
}

void TestScannerFramework::shutdownMidWalk()
{
    RScanThread thread;
    auto *first = makeScanner(&thread, QStringLiteral("SOFTWARE\\Test"), 10);
    auto *second = makeScanner(&thread, QStringLiteral("SOFTWARE\\Test"), 10);
    thread.addScanner(first);
    thread.addScanner(second);
    // Released by the scan thread once the second value is recorded, so the test knows where the
    // walk stands before shutting it down.
    QSemaphore reached;
    // The second value waits until the scan is cancelled.
    first->hook = [&reached, first](int n) {
        if (n != 2)
            return;
        reached.release();
        // Holds the scan thread inside testValue until shutdown stops the scanner, so the cancel
        // lands in the middle of the walk.
        while (first->isRunning())
            QThread::msleep(1);
    };

    QObject context;
    QStringList *log = attachLog(&thread, &context);
    QSignalSpy finished(&thread, &RScanThread::finished);
    thread.start();
    QVERIFY(reached.tryAcquire(1, 60000));
    thread.shutdown();
    // The cancel flag is already set when shutdown() returns on the test thread.
    QVERIFY(thread.isCanceled());
    QVERIFY(thread.wait(60000));
    QCoreApplication::processEvents();

    // The walk ends right after the blocked value: no third value is tested.
    QCOMPARE(first->tested.size(), 2);
    // The second scanner never starts once the thread is cancelled.
    QVERIFY(second->tested.isEmpty());
    // Reports queued before the cancel are kept, ahead of the one finished().
    QCOMPARE(*log, QStringList({"started"}) + asProblems(first->tested) + QStringList({"finished"}));
    QCOMPARE(finished.size(), 1);
}

void TestScannerFramework::shutdownBeforeStart()
{
    RScanThread thread;
    auto *scanner = makeScanner(&thread, QStringLiteral("SOFTWARE\\Test"), 10);
    thread.addScanner(scanner);
    // Cancelling before start: the thread still runs, emits finished once and scans nothing.
    thread.shutdown();
    QSignalSpy finished(&thread, &RScanThread::finished);
    thread.start();
    QVERIFY(thread.wait(60000));
    QCOMPARE(finished.size(), 1);
    QVERIFY(scanner->tested.isEmpty());
}

void TestScannerFramework::destroyWhileRunning()
{
    auto *thread = new RScanThread;
    auto *scanner = makeScanner(thread, QStringLiteral("SOFTWARE\\Test"), 10);
    thread->addScanner(scanner);
    // Becomes null when the scanner, a child of the thread, is deleted.
    QPointer<TestScanner> guard(scanner);
    QSemaphore reached;
    // Blocks the first value until the scanner is stopped, so deleting the thread must stop a scan
    // in progress.
    scanner->hook = [&reached, scanner](int n) {
        if (n != 1)
            return;
        reached.release();
        while (scanner->isRunning())
            QThread::msleep(1);
    };
    thread->start();
    QVERIFY(reached.tryAcquire(1, 60000));
    delete thread;
    // Deleting the thread also deleted the scanner it parents.
    QVERIFY(guard.isNull());
    // Flushes events still queued for the deleted objects.
    QCoreApplication::processEvents();
}

void TestScannerFramework::addNullAndForeignScanner()
{
    RScanThread thread;
    // A null scanner is accepted and adds nothing to the run.
    thread.addScanner(nullptr);
    // A scanner owned elsewhere still reports through the thread.
    std::unique_ptr<TestScanner> foreign(
            makeScanner(nullptr, QStringLiteral("SOFTWARE\\Test\\B"), 0));
    // The unique_ptr keeps ownership of this scanner.
    thread.addScanner(foreign.get());
    QSignalSpy problems(&thread, &RScanThread::problemDetected);
    QSignalSpy finished(&thread, &RScanThread::finished);
    thread.start();
    QVERIFY(thread.wait(60000));
    QCoreApplication::processEvents();
    // B at depth 0 yields only its default value; the MSI-named values are not tested.
    QCOMPARE(problems.size(), 1);
    QCOMPARE(finished.size(), 1);
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestScannerFramework)
#include "test_scanner.moc"
