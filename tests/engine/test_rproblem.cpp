// Problem records: repair, backup, equality, category names, PC status and
// meta-type registration.
#include "engine/rkey.h"
#include "engine/rproblem.h"

#include "app/settings.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QSet>
#include <QTest>
#include <QTextStream>

using Tidy::ProblemType;
using Tidy::RKey;
using Tidy::RProblem;

namespace {

// Registry fixture loaded before each fix and backup row. The CLSID key holds a default value,
// ThreadingModel and a Sub subkey with one dword. The Run key holds two values whose order the
// value lists below keep. Locked\Inner is an empty key that fix() marks as access-denied.
const char kFixture[] = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{1}\InprocServer32]
@="C:\\gone.dll"
"ThreadingModel"="Both"
[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{1}\InprocServer32\Sub]
"x"=dword:00000001
[HKEY_CURRENT_USER\Software\Run]
"Stale"="C:\\old.exe"
"Keep"="C:\\keep.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Locked\Inner]
)";

// Used as the path of a key problem, and as the parent of the "(default)" value problem in the
// value rows.
const QString kClassKey =
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{1}\\InprocServer32");

// Lists a key's value names in enumeration order, and that order is what the fix rows compare. The
// loop stops at the first value with an empty name. The default value still shows up, because it
// is listed as "(default)", as the unknown-kind row expects.
QStringList valueNames(const QString &keyPath)
{
    const RKey key(keyPath);
    QStringList names;
    for (Tidy::RKeyValue v = key.firstValue(); !v.name.isEmpty(); v = key.nextValue())
        names << v.name;
    return names;
}

} // namespace

// QTest calls initTestCase before the first test slot. It calls the rest in the order declared
// here, and each _data slot feeds the slot of the same name.
class TestRProblem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placeholder();
    void equalityAndSharing();
    void reasons();
    void fix_data();
    void fix();
    void backup_data();
    void backup();
    void problemTypeNames();
    void pcStatusAt_data();
    void pcStatusAt();
    void pcStatus_data();
    void pcStatus();
    void pcStatusTexts();
    void metaTypes();
};

void TestRProblem::initTestCase()
{
    // Runs once before every test, so the lookups by type name in metaTypes can find both types.
    Tidy::registerMetaTypes();
}

void TestRProblem::placeholder()
{
    // A default-built problem has an empty path and data and -1 for type and kind, and both fix
    // and backup fail on it.
    const RProblem p;
    QCOMPARE(p.path(), QString());
    QCOMPARE(p.data(), QString());
    QCOMPARE(int(p.type()), -1);
    QCOMPARE(p.kind(), -1);
    QVERIFY(!p.isFixed());
    // fix() is called on a non-const copy because p is const.
    RProblem copy = p;
    QVERIFY(!copy.fix());
    QTextStream stream(stdout);
    QVERIFY(!p.backup(stream));
}

void TestRProblem::reasons()
{
    using Tidy::RProblem;
    const QString data = QStringLiteral("C:\\gone.dll") + QChar(0) + QStringLiteral("junk");
    // The "@->" in the path splits a key path from a value name; "v" is the value.
    const RProblem file(QStringLiteral("HKEY_CURRENT_USER\\X@->v"), data,
                        Tidy::BrokenFileReferences, RProblem::ValueProblem,
                        Tidy::Reason::FileNotFound);
    // The data fills the text, cut before its first NUL.
    QCOMPARE(file.reason(), QStringLiteral("file not found: C:\\gone.dll"));
    // A key reason needs no data: the text is just the reason's name.
    const RProblem empty(QStringLiteral("HKEY_USERS\\S\\Empty"), QString(),
                         Tidy::UnusedRegistryEntries, RProblem::KeyProblem, Tidy::Reason::EmptyKey);
    QCOMPARE(empty.reason(), QStringLiteral("empty key"));
    // Not part of the record's identity; a problem without one has none.
    const RProblem plain(file.path(), file.data(), file.type(), file.kind());
    // Equality ignores the reason, so a record built without one still compares equal.
    QVERIFY(plain == file);
    QVERIFY(plain.reason().isEmpty());
    // A copy carries the reason along with the rest of the record.
    const RProblem copy = file;
    QCOMPARE(copy.reason(), file.reason());
}

void TestRProblem::equalityAndSharing()
{
    const RProblem a(QStringLiteral("HKEY_CURRENT_USER\\X"), QStringLiteral("d"),
                     Tidy::BrokenFontEntries, RProblem::KeyProblem);
    RProblem b(QStringLiteral("HKEY_CURRENT_USER\\X"), QStringLiteral("d"),
               Tidy::BrokenFontEntries, RProblem::KeyProblem);
    // Only b is marked fixed, yet a and b still compare equal: the fixed flag is not part of
    // equality.
    b.setFixed(true);
    QVERIFY(a == b);
    QVERIFY(!a.isFixed());

    // A copy shares the fixed flag.
    const RProblem shared = b;
    QVERIFY(shared.isFixed());
    // c is a copy of a, so setting the flag on c is seen through a as well.
    RProblem c = a;
    c.setFixed(true);
    QVERIFY(a.isFixed());

    // Each of these differs from a in one field only: type, then kind, then data, then the case of
    // the path. The last shows that "X" and "x" make different records.
    QVERIFY(a != RProblem(QStringLiteral("HKEY_CURRENT_USER\\X"), QStringLiteral("d"),
                          Tidy::BrokenHelpEntries, RProblem::KeyProblem));
    QVERIFY(a != RProblem(QStringLiteral("HKEY_CURRENT_USER\\X"), QStringLiteral("d"),
                          Tidy::BrokenFontEntries, RProblem::ValueProblem));
    QVERIFY(a != RProblem(QStringLiteral("HKEY_CURRENT_USER\\X"), QStringLiteral("e"),
                          Tidy::BrokenFontEntries, RProblem::KeyProblem));
    QVERIFY(a != RProblem(QStringLiteral("HKEY_CURRENT_USER\\x"), QStringLiteral("d"),
                          Tidy::BrokenFontEntries, RProblem::KeyProblem));
}

void TestRProblem::fix_data()
{
    // The rows use 0 for a key problem and 1 for a value problem. Kind 2 stands for a kind that
    // neither case handles.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("goneKey");    // must not exist afterwards
    QTest::addColumn<QString>("checkKey");   // values of this key afterwards
    QTest::addColumn<QStringList>("values");

    // Rows that should touch nothing else point checkKey at Run, so they confirm that Stale and
    // Keep are both still there.
    const QString run = QStringLiteral("HKEY_CURRENT_USER\\Software\\Run");
    // Deleting the CLSID key also removes its Sub subkey, and goneKey confirms the key can no
    // longer be opened.
    QTest::newRow("key with subtree") << 0 << kClassKey << true << kClassKey
                                      << QStringLiteral("HKEY_CURRENT_USER\\Software\\Run")
                                      << QStringList({"Stale", "Keep"});
    // A key that is already missing counts as fixed.
    QTest::newRow("key already deleted")
            << 0 << QStringLiteral("HKEY_CURRENT_USER\\Software\\Gone") << true << QString()
            << run << QStringList({"Stale", "Keep"});
    QTest::newRow("key with a locked subkey")
            << 0 << QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Locked") << false << QString()
            << run << QStringList({"Stale", "Keep"});
    // Only Stale is removed, and Keep remains as the single value left.
    QTest::newRow("value") << 1 << run + QStringLiteral("@->Stale") << true << QString() << run
                           << QStringList({"Keep"});
    // "(default)" names the key's default value. Removing it leaves ThreadingModel alone.
    QTest::newRow("default value") << 1 << kClassKey + QStringLiteral("@->(default)") << true
                                   << QString() << kClassKey << QStringList({"ThreadingModel"});
    // A missing value, or a value under a missing key, still counts as fixed.
    QTest::newRow("value already deleted")
            << 1 << run + QStringLiteral("@->Nothing") << true << QString() << run
            << QStringList({"Stale", "Keep"});
    QTest::newRow("value of a deleted key")
            << 1 << QStringLiteral("HKEY_CURRENT_USER\\Software\\Gone@->x") << true << QString()
            << run << QStringList({"Stale", "Keep"});
    // Without "@->" the path cannot be split into key and value, so fix fails and removes nothing.
    QTest::newRow("value path without separator")
            << 1 << run + QStringLiteral("\\Stale") << false << QString() << run
            << QStringList({"Stale", "Keep"});
    // An unhandled kind fails and leaves both values, with the default value listed as
    // "(default)".
    QTest::newRow("unknown kind") << 2 << kClassKey << false << QString() << kClassKey
                                  << QStringList({"(default)", "ThreadingModel"});
}

void TestRProblem::fix()
{
    // This is called in every row, and the rows rely on starting from the fixture. The "value" row
    // removes Stale, yet later rows still expect it.
    PP_LOAD_REGISTRY(QString::fromUtf8(kFixture));
    // Denial is set on Inner only, after loading, so that Locked itself still opens.
    TestSupport::memoryRegistry()->setAccessDenied(platform::HKeyLocalMachine,
                                                   u"SOFTWARE\\Locked\\Inner", true);
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(bool, result);
    QFETCH(QString, goneKey);
    QFETCH(QString, checkKey);
    QFETCH(QStringList, values);

    // The data string plays no part in these rows; kind and path choose what gets deleted.
    RProblem problem(path, QStringLiteral("data"), Tidy::BrokenComEntries, kind);
    // The copy is taken before fix(), so its flag can only change through data the two records
    // share.
    const RProblem copy = problem;
    QCOMPARE(problem.fix(), result);
    QCOMPARE(copy.isFixed(), result);
    if (!goneKey.isEmpty())
        QVERIFY(!RKey(goneKey).isOpen());
    QCOMPARE(valueNames(checkKey), values);
    // A failed key fix must leave the key in place.
    if (!result && kind == RProblem::KeyProblem)
        QVERIFY(RKey(path).isOpen());
}

void TestRProblem::backup_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text");

    const QString run = QStringLiteral("HKEY_CURRENT_USER\\Software\\Run");
    // Expected export format: a "[path]" header, then each value, then a blank line. Lines end in
    // CRLF and backslashes are doubled. The Sub subkey follows its parent.
    QTest::newRow("key") << 0 << kClassKey << true
                         << QString(QStringLiteral("[") + kClassKey
                                    + QStringLiteral("]\r\n@=\"C:\\\\gone.dll\"\r\n"
                                                     "\"ThreadingModel\"=\"Both\"\r\n\r\n[")
                                    + kClassKey
                                    + QStringLiteral("\\Sub]\r\n\"x\"=dword:00000001\r\n\r\n"));
    QTest::newRow("missing key") << 0 << QStringLiteral("HKEY_CURRENT_USER\\Software\\Gone")
                                 << false << QString();
    // A value backup writes the key header and that one value, with no blank line after it.
    QTest::newRow("value") << 1 << run + QStringLiteral("@->Stale") << true
                           << QString(QStringLiteral("[") + run
                                      + QStringLiteral("]\r\n\"Stale\"=\"C:\\\\old.exe\"\r\n"));
    QTest::newRow("default value") << 1 << kClassKey + QStringLiteral("@->(default)") << true
                                   << QString(QStringLiteral("[") + kClassKey
                                              + QStringLiteral("]\r\n@=\"C:\\\\gone.dll\"\r\n"));
    // A missing value under an existing key still succeeds, and writes only the header.
    QTest::newRow("unreadable value still counts")
            << 1 << run + QStringLiteral("@->Nothing") << true
            << QString(QStringLiteral("[") + run + QStringLiteral("]\r\n"));
    // When the key is missing, backup fails and writes nothing at all.
    QTest::newRow("value of a missing key")
            << 1 << QStringLiteral("HKEY_CURRENT_USER\\Software\\Gone@->x") << false << QString();
    QTest::newRow("value path without separator")
            << 1 << run + QStringLiteral("\\Stale") << false << QString();
    QTest::newRow("unknown kind") << -1 << kClassKey << false << QString();
}

void TestRProblem::backup()
{
    PP_LOAD_REGISTRY(QString::fromUtf8(kFixture));
    QFETCH(int, kind);
    QFETCH(QString, path);

    const RProblem problem(path, QString(), Tidy::BrokenComEntries, kind);
    QString text;
    QTextStream stream(&text);
    // QTEST compares the value with the row's "result" column.
    QTEST(problem.backup(stream), "result");
    // QTextStream buffers its output, so the text is only complete after flush.
    stream.flush();
    QTEST(text, "text");
    // Taking a backup never marks the problem fixed.
    QVERIFY(!problem.isFixed());
}

void TestRProblem::problemTypeNames()
{
    // Types outside the enum's range have no name.
    QCOMPARE(Tidy::problemTypeName(ProblemType(-1)), QString());
    QCOMPARE(Tidy::problemTypeName(ProblemType(15)), QString());
    QCOMPARE(Tidy::problemTypeName(Tidy::BrokenComEntries), QStringLiteral("Broken COM entries"));
    QCOMPARE(Tidy::problemTypeName(Tidy::BrokenDllSearchOrder),
             QStringLiteral("Broken Search order of DLLs"));
    QCOMPARE(Tidy::problemTypeName(Tidy::BrokenSoundSchemes),
             QStringLiteral("Broken sound schemes"));
    QCOMPARE(Tidy::problemTypeName(Tidy::UnusedRegistryEntries),
             QStringLiteral("Unused Registry entries"));
    // Each type from 0 to ProblemTypeCount - 1 must have a non-empty name, and no two may share
    // one.
    QSet<QString> names;
    for (int i = 0; i < Tidy::ProblemTypeCount; ++i)
        names.insert(Tidy::problemTypeName(ProblemType(i)));
    QCOMPARE(names.size(), Tidy::ProblemTypeCount);
    QVERIFY(!names.contains(QString()));
}

// The age rule at a fixed moment, across its boundaries.
void TestRProblem::pcStatusAt_data()
{
    // Statuses used here are 0 not tested, 1 critical, 2 needs attention and 3 excellent, the same
    // order as pcStatusTexts.
    QTest::addColumn<QDateTime>("latest"); // invalid: never scanned
    QTest::addColumn<int>("lastStatus");
    QTest::addColumn<int>("status");

    // A fixed "now" keeps these rows independent of the real clock.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const auto daysAgo = [now](int days) { return now.addDays(-days); };
    QTest::newRow("never scanned") << QDateTime() << 0 << int(Tidy::NotTested);
    // With no scan date, any nonzero stored status turns critical, while 0 stays not tested.
    QTest::newRow("never scanned, old status") << QDateTime() << 3 << int(Tidy::Critical);
    QTest::newRow("now") << now << 3 << int(Tidy::Excellent);
    QTest::newRow("3 days, needs attention") << daysAgo(3) << 2 << int(Tidy::NeedsAttention);
    QTest::newRow("4 days") << daysAgo(4) << 3 << int(Tidy::Excellent);
    // An excellent status holds through 4 days. From 5 days it becomes needs attention, and from 8
    // days critical.
    QTest::newRow("5 days") << daysAgo(5) << 3 << int(Tidy::NeedsAttention);
    QTest::newRow("7 days") << daysAgo(7) << 3 << int(Tidy::NeedsAttention);
    QTest::newRow("8 days") << daysAgo(8) << 3 << int(Tidy::Critical);
    // A status of 0 stays not tested even when the scan is old.
    QTest::newRow("8 days, never rated") << daysAgo(8) << 0 << int(Tidy::NotTested);
    QTest::newRow("8 days, critical") << daysAgo(8) << 1 << int(Tidy::Critical);
    // Days count the dates: a scan late in the evening is a day old after
    // midnight.
    QTest::newRow("4.5 days, 4 midnights")
            << QDateTime(QDate(2026, 3, 6), QTime(0, 0)) << 3 << int(Tidy::Excellent);
    // Still under 4.5 days before noon, this row falls one minute before the midnight the previous
    // row sits on. That puts five date changes before now, so 5 days apply.
    QTest::newRow("4.5 days, 5 midnights")
            << QDateTime(QDate(2026, 3, 5), QTime(23, 59)) << 3 << int(Tidy::NeedsAttention);
    // A status above 3 is read as excellent and a negative one as not tested.
    QTest::newRow("out-of-range status") << daysAgo(1) << 9 << int(Tidy::Excellent);
    QTest::newRow("negative status") << daysAgo(1) << -4 << int(Tidy::NotTested);
    // A scan date after now counts as fresh.
    QTest::newRow("scan date in the future") << daysAgo(-3) << 3 << int(Tidy::Excellent);
}

void TestRProblem::pcStatusAt()
{
    QFETCH(QDateTime, latest);
    QFETCH(int, lastStatus);
    QFETCH(int, status);
    // This must match the "now" used to build the rows.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    QCOMPARE(int(Tidy::pcStatusAt(latest, lastStatus, now)), status);
}

// The settings and the clock; every row keeps its status when the day
// changes between writing the date and reading the status.
void TestRProblem::pcStatus_data()
{
    // The same rules again, this time through Settings and the real clock. The rows avoid the day
    // boundaries, so a day change between writing and reading cannot flip them.
    QTest::addColumn<int>("daysAgo"); // -1: never scanned
    QTest::addColumn<QVariant>("lastStatus");
    QTest::addColumn<int>("status");

    QTest::newRow("never scanned") << -1 << QVariant() << int(Tidy::NotTested);
    QTest::newRow("never scanned, old status") << -1 << QVariant(3) << int(Tidy::Critical);
    QTest::newRow("today, excellent") << 0 << QVariant(3) << int(Tidy::Excellent);
    QTest::newRow("3 days, needs attention") << 3 << QVariant(2) << int(Tidy::NeedsAttention);
    QTest::newRow("10 days") << 10 << QVariant(3) << int(Tidy::Critical);
    QTest::newRow("10 days, never rated") << 10 << QVariant(0) << int(Tidy::NotTested);
    QTest::newRow("recent critical stays critical") << 1 << QVariant(1) << int(Tidy::Critical);
    QTest::newRow("out-of-range status") << 1 << QVariant(9) << int(Tidy::Excellent);
    QTest::newRow("negative status") << 1 << QVariant(-4) << int(Tidy::NotTested);
    QTest::newRow("scan date in the future") << -3 << QVariant(3) << int(Tidy::Excellent);
}

void TestRProblem::pcStatus()
{
    // Gives each row its own empty data folders, so stored settings never leak between rows.
    TestSupport::TempDataFolders folders;
    QVERIFY(folders.isValid());
    QFETCH(int, daysAgo);
    QFETCH(QVariant, lastStatus);
    {
        Settings settings;
        // -1 leaves the scan date unset. The future row writes a date three days ahead.
        if (daysAgo != -1)
            settings.setValue(QLatin1String(SettingsKey::latestScanDateTime),
                              QDateTime::currentDateTime().addDays(-daysAgo));
        // An invalid QVariant leaves the stored status unset.
        if (lastStatus.isValid())
            settings.setValue(QLatin1String(SettingsKey::lastPCStatus), lastStatus);
    }
    QTEST(int(Tidy::currentPcStatus()), "status");
}

void TestRProblem::pcStatusTexts()
{
    // The table index is the status value, from 0 to 3.
    const char *const expected[][2] = {
        {"Not tested", "Please scan"},
        {"Critical", "Repair needed"},
        {"Needs attention", "Please scan"},
        {"Excellent", "No action required"},
    };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(Tidy::pcStatusTitle(i), QLatin1String(expected[i][0]));
        QCOMPARE(Tidy::pcStatusSubtitle(i), QLatin1String(expected[i][1]));
    }
    // Values outside 0 to 3 give empty texts for both the title and the subtitle.
    QCOMPARE(Tidy::pcStatusTitle(4), QString());
    QCOMPARE(Tidy::pcStatusSubtitle(-1), QString());
}

void TestRProblem::metaTypes()
{
    // Lookup by name works only after registerMetaTypes has run in initTestCase.
    const QMetaType problemType = QMetaType::fromName("Tidy::RProblem");
    QVERIFY(problemType.isValid());
    QCOMPARE(problemType, QMetaType::fromType<RProblem>());
    const QMetaType categoryType = QMetaType::fromName("Tidy::ProblemType");
    QVERIFY(categoryType.isValid());
    QCOMPARE(categoryType, QMetaType::fromType<ProblemType>());

    // A problem survives a trip through QVariant with its shared data.
    const RProblem problem(QStringLiteral("HKEY_CURRENT_USER\\A@->b"), QStringLiteral("d"),
                           Tidy::BrokenStartupEntries, RProblem::ValueProblem);
    // The record keeps its shared state through the QVariant, so setting fixed on back also marks
    // the original.
    const QVariant v = QVariant::fromValue(problem);
    RProblem back = v.value<RProblem>();
    QVERIFY(back == problem);
    back.setFixed(true);
    QVERIFY(problem.isFixed());
}

// The moc include is needed because the QObject class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRProblem)
#include "test_rproblem.moc"
