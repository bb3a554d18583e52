// The repair worker: order, signals, ignore list, backup before deletion,
// failures, stopping, and the one registry save after the run.
#include "repair/problemfixer.h"

#include "repair/backupfiles.h"
#include "repairtest.h"

#include "app/settings.h"
#include "platform/regfile.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using Tidy::RProblem;
using RepairTest::CountingTarget;

// Records the worker's signals in the order the GUI thread receives them.
class Recorder : public QObject
{
    Q_OBJECT

public:
    // The recorder is the receiver and no connection type is given. Signals emitted on the worker
    // thread are therefore queued, and they are appended here only when run() flushes posted
    // events on the test thread, in emission order.
    explicit Recorder(ProblemFixer &fixer)
    {
        connect(&fixer, &ProblemFixer::started, this, [this] { events << "started"; });
        connect(&fixer, &ProblemFixer::finished, this, [this] { events << "finished"; });
        connect(&fixer, &ProblemFixer::problemFixed, this,
                [this](const RProblem &p) { events << "fixed " + p.path(); });
        connect(&fixer, &ProblemFixer::problemFailed, this,
                [this](const RProblem &p) { events << "failed " + p.path(); });
        connect(&fixer, &ProblemFixer::failedCreateBackup, this,
                [this](const QString &path) { events << "no backup " + path; });
        connect(&fixer, &ProblemFixer::failedSaveRegistry, this,
                [this](const QString &message) { events << "not saved " + message; });
    }
    // Each entry is a signal name followed by its path or message, for example "fixed " plus the
    // problem path.
    QStringList events;
};

// init() loads the same fixture into a fresh in-memory registry before each test, so deletions in
// one test never reach another.
class TestProblemFixer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void orderSignalsBackupAndOneSave();
    void emptyList();
    void ignoredProblems();
    void ignoredKeyCoversItsValues();
    void alreadyFixedIsCountedOnly();
    void parentBeforeChild();
    void valueDeletedByHand();
    void deletionThatFails();
    void entriesABackupCannotHold_data();
    void entriesABackupCannotHold();
    void keyNameWithSeparator();
    void backupCannotBeCreated();
    void withoutBackups();
    void shutdownAfterFirstProblem();
    void shutdownBeforeFirstProblem();
    void refusedSave();

private:
    // The optional hook runs after the recorder has connected and before the worker starts. Tests
    // use it to add their own connections, such as the shutdown triggers.
    QStringList run(ProblemFixer::ProblemList list, const QSet<QString> &ignored = {},
                    void (*hook)(ProblemFixer &) = nullptr);
    QStringList dump() const;
    QString backupText() const;
    Tidy::BackupInfo backupInfo() const;
    QStringList backupFiles() const;

    // New temporary data folders for each test. cleanup() releases them after the registry target
    // has been detached.
    std::unique_ptr<TestSupport::TempDataFolders> m_folders;
    // Wraps the in-memory registry. Tests read its saves counter to count registry saves and set
    // refuse to make the save step fail.
    std::shared_ptr<CountingTarget> m_target;
};

namespace {

// Written in registry-file syntax, then parsed and applied in init(). Locked\Inner is made
// unreadable after loading, and no test deletes kept.dll, so it shows that only the named
// SharedDLLs values go.
const char kFixture[] = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{A}]
@="Broken"
[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{A}\InprocServer32]
@="C:\\gone.dll"
[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{B}]
@="Also broken"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs]
"C:\\gone1.dll"=dword:00000001
"C:\\gone2.dll"=dword:00000002
"C:\\kept.dll"=dword:00000003
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"Stale"="C:\\old.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Locked]
"v"="1"
[HKEY_LOCAL_MACHINE\SOFTWARE\Locked\Inner]
"w"="2"
)";

const QString kClsidA = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{A}");
const QString kClsidB = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{B}");
const QString kShared =
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
const QString kRun =
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// A key problem's path is the full key path. The second argument is a fixed placeholder that no
// test inspects.
RProblem keyProblem(const QString &path, Tidy::ProblemType type)
{
    return RProblem(path, QStringLiteral("data"), type, RProblem::KeyProblem);
}

RProblem valueProblem(const QString &key, const QString &value, Tidy::ProblemType type)
{
    // Joins key and value name with "@->". For example, kRun with "Stale" gives kRun followed by
    // "@->Stale", and the value name is also passed on its own.
    return RProblem(key + QStringLiteral("@->") + value, value, type, RProblem::ValueProblem);
}

// Inserts in the order given; the list then holds each type's newest first.
ProblemFixer::ProblemList listOf(const QList<RProblem> &problems)
{
    ProblemFixer::ProblemList list;
    // The integer problem type is the list key, so several problems of one type share a key.
    for (const RProblem &p : problems)
        list.insert(int(p.type()), p);
    return list;
}

QString blocksOf(const QString &text)
{
    QString body = text;
    // Strips the header and its blank line, so comparisons see only the key blocks with their CRLF
    // line ends.
    body.remove(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"));
    return body;
}

} // namespace

void TestProblemFixer::initTestCase()
{
    Tidy::registerMetaTypes();
}

void TestProblemFixer::init()
{
    m_folders = std::make_unique<TestSupport::TempDataFolders>();
    QVERIFY(m_folders->isValid());
    auto registry = std::make_shared<platform::MemoryRegistry>();
    platform::RegFile file;
    std::string error;
    // sizeof counts the literal's trailing zero, hence the minus one, so the parser gets the text
    // alone.
    QVERIFY2(platform::parseRegFile(std::vector<std::uint8_t>(kFixture, kFixture + sizeof kFixture - 1),
                                    file, error),
             error.c_str());
    QVERIFY2(platform::applyRegFile(*registry, file, error), error.c_str());
    // Inner is locked only after the fixture is applied, so it still holds its value "w". A return
    // of 0 is what this test treats as success.
    QCOMPARE(registry->setAccessDenied(platform::HKeyLocalMachine, u"SOFTWARE\\Locked\\Inner", true),
             0);
    m_target = std::make_shared<CountingTarget>(registry);
    // The fixer reaches the registry through the current target. cleanup() clears it before
    // releasing the target.
    platform::setCurrentTarget(m_target);
}

void TestProblemFixer::cleanup()
{
    platform::setCurrentTarget(nullptr);
    m_target.reset();
    m_folders.reset();
}

QStringList TestProblemFixer::run(ProblemFixer::ProblemList list, const QSet<QString> &ignored,
                                  void (*hook)(ProblemFixer &))
{
    // The fixer is given a pointer to this copy of the list. orderSignalsBackupAndOneSave shows
    // that the caller's entries are marked fixed too.
    ProblemFixer fixer(&list, ignored);
    Recorder recorder(fixer);
    if (hook)
        hook(fixer);
    // The worker is started and then waited for. Only after that are the queued signals delivered,
    // so the returned events are complete.
    fixer.start();
    fixer.wait();
    QCoreApplication::sendPostedEvents();
    return recorder.events;
}

QStringList TestProblemFixer::dump() const
{
    QStringList lines;
    // Dumps everything below SOFTWARE for both roots, so before-and-after comparisons cover every
    // key the fixture and the tests create.
    for (const auto root : {platform::HKeyLocalMachine, platform::HKeyCurrentUser})
        lines << RepairTest::dumpTree(*m_target->registry(), root, QStringLiteral("SOFTWARE"));
    return lines;
}

QStringList TestProblemFixer::backupFiles() const
{
    return QDir(Tidy::backupFolder()).entryList(QDir::Files, QDir::Name);
}

QString TestProblemFixer::backupText() const
{
    const QStringList regs = QDir(Tidy::backupFolder()).entryList({QStringLiteral("*.reg")});
    // Any count other than one comes back as text. A comparison then fails showing the count
    // instead of reading the wrong file.
    if (regs.size() != 1)
        return QStringLiteral("<%1 backup files>").arg(regs.size());
    QFile file(Tidy::backupFolder() + QDir::separator() + regs.first());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    // Skips the first two bytes and reads the rest as UTF-16 code units. A 10-byte file, for
    // example, yields 4 characters.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
}

Tidy::BackupInfo TestProblemFixer::backupInfo() const
{
    Tidy::BackupInfo info;
    const QStringList infos = QDir(Tidy::backupFolder()).entryList({QStringLiteral("*.info")});
    // With zero or several info files, the default-constructed info is returned.
    if (infos.size() == 1)
        Tidy::readBackupInfo(Tidy::backupFolder() + QDir::separator() + infos.first(), info);
    return info;
}

void TestProblemFixer::orderSignalsBackupAndOneSave()
{
    const RProblem dll1 = valueProblem(kShared, QStringLiteral("C:\\gone1.dll"),
                                       Tidy::BrokenSharedLibraries);
    const RProblem clsidB = keyProblem(kClsidB, Tidy::BrokenComEntries);
    const RProblem dll2 = valueProblem(kShared, QStringLiteral("C:\\gone2.dll"),
                                       Tidy::BrokenSharedLibraries);
    const RProblem run = valueProblem(kRun, QStringLiteral("Stale"), Tidy::BrokenStartupEntries);
    const RProblem clsidA = keyProblem(kClsidA, Tidy::BrokenComEntries);
    // The insertion order differs from the expected processing order, so the comparison below
    // checks the worker's sorting.
    const ProblemFixer::ProblemList list = listOf({dll1, clsidB, dll2, run, clsidA});

    const QStringList events = this->run(list);
    // Ascending type; within a type the newest first.
    QCOMPARE(events, (QStringList{"started", "fixed " + clsidA.path(), "fixed " + clsidB.path(),
                                  "fixed " + dll2.path(), "fixed " + dll1.path(),
                                  "fixed " + run.path(), "finished"}));
    // The copy shares the records: the controller's entries are fixed too.
    for (const RProblem &p : list)
        QVERIFY(p.isFixed());

    // The backup follows processing order. A key block includes its subkeys, each block followed
    // by a blank line. A value block holds one value under its key header with no blank line after
    // it.
    QCOMPARE(blocksOf(backupText()),
             QStringLiteral("[%1]\r\n@=\"Broken\"\r\n\r\n"
                            "[%1\\InprocServer32]\r\n@=\"C:\\\\gone.dll\"\r\n\r\n"
                            "[%2]\r\n@=\"Also broken\"\r\n\r\n"
                            "[%3]\r\n\"C:\\\\gone2.dll\"=dword:00000002\r\n"
                            "[%3]\r\n\"C:\\\\gone1.dll\"=dword:00000001\r\n"
                            "[%4]\r\n\"Stale\"=\"C:\\\\old.exe\"\r\n")
                     .arg(kClsidA, kClsidB, kShared, kRun));
    // All five processed problems are counted.
    QCOMPARE(backupInfo().count, 5);
    QCOMPARE(backupInfo().user, Tidy::backupUserName());

    const QStringList after = dump();
    QVERIFY(!after.join('\n').contains(QStringLiteral("CLSID\\{")));
    QVERIFY(!after.join('\n').contains(QStringLiteral("gone1")));
    QVERIFY(!after.join('\n').contains(QStringLiteral("Stale")));
    QVERIFY(after.join('\n').contains(QStringLiteral("kept.dll")));
    // Five entries are deleted, yet the registry is saved exactly once.
    QCOMPARE(m_target->saves.load(), 1);
}

void TestProblemFixer::emptyList()
{
    // With nothing to repair, no backup file is written and no save happens.
    QCOMPARE(run({}), (QStringList{"started", "finished"}));
    QCOMPARE(backupFiles(), QStringList());
    QCOMPARE(m_target->saves.load(), 0);
    // A null list is an empty one.
    ProblemFixer fixer(nullptr, {});
    Recorder recorder(fixer);
    fixer.start();
    fixer.wait();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(recorder.events, (QStringList{"started", "finished"}));
}

void TestProblemFixer::ignoredProblems()
{
    // An ignored value covers that value only.
    const RProblem sharedValue = valueProblem(kShared, QStringLiteral("C:\\gone1.dll"),
                                              Tidy::BrokenSharedLibraries);
    const RProblem otherValue = valueProblem(kShared, QStringLiteral("C:\\gone2.dll"),
                                             Tidy::BrokenSharedLibraries);
    const QStringList before = dump();
    const QStringList events = run(listOf({otherValue, sharedValue}), {sharedValue.path()});
    // The ignored value is still reported and marked fixed, and it comes first here as the newest
    // of its type. It is neither backed up nor deleted, yet the info count includes it, giving 2.
    QCOMPARE(events, (QStringList{"started", "fixed " + sharedValue.path(),
                                  "fixed " + otherValue.path(), "finished"}));
    QVERIFY(sharedValue.isFixed());
    QCOMPARE(blocksOf(backupText()),
             QStringLiteral("[%1]\r\n\"C:\\\\gone2.dll\"=dword:00000002\r\n").arg(kShared));
    QCOMPARE(backupInfo().count, 2);
    QStringList expected = before;
    // Only the gone2 lines leave the dump. The ignored gone1 stays.
    expected.removeIf([](const QString &line) { return line.contains(QStringLiteral("gone2")); });
    QCOMPARE(dump(), expected);
}

void TestProblemFixer::ignoredKeyCoversItsValues()
{
    const RProblem sharedKey = keyProblem(kShared, Tidy::BrokenSharedLibraries);
    const RProblem sharedValue = valueProblem(kShared, QStringLiteral("C:\\gone1.dll"),
                                              Tidy::BrokenSharedLibraries);
    // Not covered: a key whose name only begins with the ignored one.
    const RProblem longer = keyProblem(kClsidA, Tidy::BrokenComEntries);
    const QStringList events = run(listOf({sharedValue, longer}),
                                   {sharedKey.path(), kClsidA.left(kClsidA.size() - 1)});
    // The value lies under an ignored key, so it is reported fixed but left in place. Its key name
    // is not in the backup.
    QCOMPARE(events, (QStringList{"started", "fixed " + longer.path(),
                                  "fixed " + sharedValue.path(), "finished"}));
    QVERIFY(!backupText().contains(QStringLiteral("gone1")));
    QVERIFY(dump().join('\n').contains(QStringLiteral("gone1")));
    QVERIFY(!dump().join('\n').contains(QStringLiteral("{A}")));
}

void TestProblemFixer::alreadyFixedIsCountedOnly()
{
    RProblem done = keyProblem(kClsidB, Tidy::BrokenComEntries);
    // An entry already marked fixed gets no signal, no backup and no deletion, but it still counts
    // in the info count of 2.
    done.setFixed(true);
    const RProblem run = valueProblem(kRun, QStringLiteral("Stale"), Tidy::BrokenStartupEntries);
    const QStringList before = dump();
    QCOMPARE(this->run(listOf({done, run})),
             (QStringList{"started", "fixed " + run.path(), "finished"}));
    QCOMPARE(backupInfo().count, 2);
    QVERIFY(dump().join('\n').contains(QStringLiteral("CLSID\\{B}")));
    QVERIFY(!backupText().contains(QStringLiteral("{B}")));
}

void TestProblemFixer::parentBeforeChild()
{
    const RProblem parent = keyProblem(kClsidA, Tidy::BrokenComEntries);
    const RProblem child = keyProblem(kClsidA + QStringLiteral("\\InprocServer32"),
                                      Tidy::BrokenClassEntries);
    // The parent's type comes first in the ascending pass, so it goes before the child. Deleting
    // the parent removes the child's key, and the child is then still reported fixed.
    QCOMPARE(run(listOf({child, parent})),
             (QStringList{"started", "fixed " + parent.path(), "fixed " + child.path(),
                          "finished"}));
    // The child's block is part of the parent's, and only there.
    QCOMPARE(backupText().count(QStringLiteral("InprocServer32]")), 1);
    // Both problems are counted even though only the parent's block holds entries.
    QCOMPARE(backupInfo().count, 2);
}

void TestProblemFixer::valueDeletedByHand()
{
    const RProblem gone = valueProblem(kRun, QStringLiteral("Deleted meanwhile"),
                                       Tidy::BrokenStartupEntries);
    // A value that no longer exists is reported and marked fixed. The backup holds only its key's
    // header.
    QCOMPARE(run(listOf({gone})), (QStringList{"started", "fixed " + gone.path(), "finished"}));
    QCOMPARE(blocksOf(backupText()), QStringLiteral("[%1]\r\n").arg(kRun));
    QVERIFY(gone.isFixed());
}

void TestProblemFixer::deletionThatFails()
{
    const QString locked = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Locked");
    const RProblem stuck = keyProblem(locked, Tidy::BrokenUninstallEntries);
    // A value problem whose path has no "@->" separator, so no value name can be split from it.
    const RProblem noSeparator(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Locked"), {},
                               Tidy::BrokenFontEntries, RProblem::ValueProblem);
    // Kind 7 is not handled as a key or value problem, so this entry fails too.
    const RProblem badKind(locked, {}, Tidy::BrokenHelpEntries, 7);
    // A value problem whose key exists but cannot be opened is no gone
    // entry either.
    const RProblem denied = valueProblem(locked + QStringLiteral("\\Inner"), QStringLiteral("w"),
                                         Tidy::BrokenStartupEntries);
    // Nothing was backed up or deleted for the last three: never "fixed".
    QCOMPARE(run(listOf({stuck, noSeparator, badKind, denied})),
             (QStringList{"started", "failed " + stuck.path(), "failed " + noSeparator.path(),
                          "failed " + badKind.path(), "failed " + denied.path(), "finished"}));
    // badKind's fixed state is not checked.
    QVERIFY(!stuck.isFixed());
    QVERIFY(!noSeparator.isFixed());
    QVERIFY(!denied.isFixed());
    // Backed up as far as it could be opened (the denied subkey is left out).
    QCOMPARE(blocksOf(backupText()), QStringLiteral("[%1]\r\n\"v\"=\"1\"\r\n\r\n").arg(locked));
    // Inner is still present after the failed deletion of Locked.
    QVERIFY(dump().contains(QStringLiteral("SOFTWARE\\Locked\\Inner")));
}

void TestProblemFixer::entriesABackupCannotHold_data()
{
    QTest::addColumn<int>("kind");
    // Kind 0 and kind 1 are passed as the problem kind; the other rows' names show which is a key
    // and which a value.
    QTest::addColumn<QString>("path");  // below HKEY_CURRENT_USER\Software\Odd
    QTest::addColumn<QString>("reason"); // part of the logged reason

    QTest::newRow("key name with a line feed") << 0 << "Line\nFeed" << "line break";
    QTest::newRow("subkey name with a line feed") << 0 << "Parent" << "line break";
    QTest::newRow("value name with a line feed in its key") << 0 << "Values" << "line break";
    QTest::newRow("value name with a line feed") << 1 << "Values@->a\nb" << "line break";
    QTest::newRow("value of a key with a line feed") << 1 << "Line\nFeed@->v" << "line break";
    // Key A holds the value "B@->v" and key "A@->B" holds the value "v", so this path could name
    // either one and is refused.
    QTest::newRow("path naming two entries") << 1 << "A@->B@->v" << "more than one entry";
}

void TestProblemFixer::entriesABackupCannotHold()
{
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    platform::Registry &registry = *m_target->registry();
    // Creates a key under HKEY_CURRENT_USER with full access and, when a name is given, sets that
    // value to the data u"x" with length 4 and type 1.
    auto create = [&](const char16_t *keyPath, const std::u16string &value) {
        platform::ScopedKey key(registry);
        QCOMPARE(registry.createKey(platform::HKeyCurrentUser, keyPath, platform::KeyAllAccess,
                                    key.out()),
                 0);
        if (!value.empty())
            QCOMPARE(registry.setValue(key.get(), value, 1, u"x", 4), 0);
    };
    create(u"Software\\Odd\\Line\nFeed", u"v");
    // An empty value name creates the key alone. Here the line feed sits in the subkey's own name.
    create(u"Software\\Odd\\Parent\\Child\nName", u"");
    create(u"Software\\Odd\\Values", u"a\nb");
    create(u"Software\\Odd\\A", u"B@->v");
    create(u"Software\\Odd\\A@->B", u"v");
    const QStringList before = dump();

    const RProblem odd(QStringLiteral("HKEY_CURRENT_USER\\Software\\Odd\\") + path, {},
                       Tidy::BrokenComEntries, kind);
    const RProblem plain = valueProblem(kRun, QStringLiteral("Stale"), Tidy::BrokenStartupEntries);
    // Captures log lines so the test can find the "Not repaired" entry for the odd problem.
    RepairTest::CaptureLog *log = new RepairTest::CaptureLog;
    CH::Log::addWriter(log);
    QString why;
    ProblemFixer::ProblemList list = listOf({odd, plain});
    ProblemFixer fixer(&list, {});
    // The recorder does not connect this signal. With this test object as receiver it is also
    // queued and delivered when events are flushed.
    connect(&fixer, &ProblemFixer::problemNotRepaired, this,
            [&why](const RProblem &, const QString &text) { why = text; });
    Recorder recorder(fixer);
    fixer.start();
    fixer.wait();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(recorder.events, (QStringList{"started", "failed " + odd.path(),
                                           "fixed " + plain.path(), "finished"}));
    QVERIFY2(why.contains(reason), qPrintable(why));
    // The refusal is also written to the log with the problem's path.
    QVERIFY(log->takeLines().join('\n').contains(QStringLiteral("Not repaired: ") + odd.path()));
    // The entry stays, the backup holds only what was deleted and reads back.
    QStringList expected = before;
    expected.removeIf([](const QString &line) { return line.contains(QStringLiteral("Stale")); });
    QCOMPARE(dump(), expected);
    QCOMPARE(blocksOf(backupText()),
             QStringLiteral("[%1]\r\n\"Stale\"=\"C:\\\\old.exe\"\r\n").arg(kRun));
}

void TestProblemFixer::keyNameWithSeparator()
{
    // A value of a key whose name holds "@->": backed up, deleted, and back
    // after a restore of the backup.
    platform::Registry &registry = *m_target->registry();
    platform::ScopedKey key(registry);
    // The key's own name contains "@->", so the value path holds the separator twice.
    QCOMPARE(registry.createKey(platform::HKeyCurrentUser, u"Software\\Odd\\Tool@->1",
                                platform::KeyAllAccess, key.out()),
             0);
    QCOMPARE(registry.setValue(key.get(), u"Run", 1, u"x", 4), 0);
    const RProblem problem = valueProblem(QStringLiteral("HKEY_CURRENT_USER\\Software\\Odd\\Tool@->1"),
                                          QStringLiteral("Run"), Tidy::BrokenStartupEntries);
    QCOMPARE(run(listOf({problem})), (QStringList{"started", "fixed " + problem.path(), "finished"}));
    // The backup writes the key under its real name, separator included, with the one deleted
    // value.
    QCOMPARE(blocksOf(backupText()),
             QStringLiteral("[HKEY_CURRENT_USER\\Software\\Odd\\Tool@->1]\r\n\"Run\"=\"x\"\r\n"));
    QVERIFY(!dump().join('\n').contains(QStringLiteral("Tool@->1|Run")));
}

void TestProblemFixer::backupCannotBeCreated()
{
    // The common folder exists so that a plain file can sit at the backup folder's path and stop
    // that folder from being created.
    QVERIFY(QDir().mkpath(m_folders->common()));
    QFile blocker(Tidy::backupFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QStringList before = dump();
    const RProblem clsid = keyProblem(kClsidA, Tidy::BrokenComEntries);
    const QStringList events = run(listOf({clsid}));
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(0), QStringLiteral("started"));
    // The path of the ".reg" that could not be made.
    const QString prefix = "no backup " + Tidy::backupFolder() + QDir::separator();
    QVERIFY2(events.at(1).startsWith(prefix), qPrintable(events.at(1)));
    // The name after the separator is 19 characters followed by ".reg".
    QCOMPARE(events.at(1).size(), prefix.size() + 19 + 4);
    QVERIFY(events.at(1).endsWith(QStringLiteral(".reg")));
    QCOMPARE(events.at(2), QStringLiteral("finished"));
    // The failed backup stops the repair. Nothing is deleted or saved, and the problem is not
    // marked fixed.
    QCOMPARE(dump(), before);
    QVERIFY(!clsid.isFixed());
    QCOMPARE(m_target->saves.load(), 0);
}

void TestProblemFixer::withoutBackups()
{
    // With backups switched off in the settings, deletion goes ahead and no backup folder is
    // created.
    Settings().setValue(QLatin1String(SettingsKey::createBackup), false);
    const RProblem clsid = keyProblem(kClsidA, Tidy::BrokenComEntries);
    // The key "{A}x" does not exist, and like any gone entry it is reported fixed.
    const RProblem gone = keyProblem(kClsidA + QStringLiteral("x"), Tidy::BrokenComEntries);
    QCOMPARE(run(listOf({gone, clsid})),
             (QStringList{"started", "fixed " + clsid.path(), "fixed " + gone.path(), "finished"}));
    QVERIFY(!QFileInfo::exists(Tidy::backupFolder()));
    QVERIFY(!dump().join('\n').contains(QStringLiteral("{A}")));
    QCOMPARE(m_target->saves.load(), 1);
}

void TestProblemFixer::shutdownAfterFirstProblem()
{
    const RProblem a = keyProblem(kClsidA, Tidy::BrokenComEntries);
    const RProblem b = keyProblem(kClsidB, Tidy::BrokenClassEntries);
    // A direct connection runs shutdown on the worker thread as soon as the first problem is
    // reported fixed, before the next one starts.
    const QStringList events = run(listOf({a, b}), {}, [](ProblemFixer &fixer) {
        QObject::connect(&fixer, &ProblemFixer::problemFixed, &fixer, &ProblemFixer::shutdown,
                         Qt::DirectConnection);
    });
    QCOMPARE(events, (QStringList{"started", "fixed " + a.path(), "finished"}));
    // Only the first problem is counted and backed up, {B} stays in the registry, and the one
    // deletion is still saved once.
    QCOMPARE(backupInfo().count, 1);
    QVERIFY(!backupText().contains(QStringLiteral("{B}")));
    QVERIFY(dump().join('\n').contains(QStringLiteral("{B}")));
    QCOMPARE(m_target->saves.load(), 1);
}

void TestProblemFixer::shutdownBeforeFirstProblem()
{
    const RProblem a = keyProblem(kClsidA, Tidy::BrokenComEntries);
    const QStringList before = dump();
    const QStringList events = run(listOf({a}), {}, [](ProblemFixer &fixer) {
        // Shutdown runs as the run starts, so no problem is processed, no backup file is written
        // and no save occurs.
        QObject::connect(&fixer, &ProblemFixer::started, &fixer, &ProblemFixer::shutdown,
                         Qt::DirectConnection);
    });
    QCOMPARE(events, (QStringList{"started", "finished"}));
    QCOMPARE(backupFiles(), QStringList());
    QCOMPARE(dump(), before);
    QCOMPARE(m_target->saves.load(), 0);
}

void TestProblemFixer::refusedSave()
{
    // The counting target refuses the save. This happens after the deletion, so the problem is
    // still reported fixed before the failure message.
    m_target->refuse = true;
    const RProblem a = keyProblem(kClsidA, Tidy::BrokenComEntries);
    const QStringList events = run(listOf({a}));
    QCOMPARE(events, (QStringList{"started", "fixed " + a.path(),
                                  "not saved the registry is in use; close its programs and try again",
                                  "finished"}));
    // The backup stays complete for a later restore.
    QVERIFY(backupText().contains(QStringLiteral("[%1]").arg(kClsidA)));
    // The backup records the one deleted key, so the registry can be restored from it later.
    QCOMPARE(backupInfo().count, 1);
}

QTEST_GUILESS_MAIN(TestProblemFixer)
#include "test_problemfixer.moc"
