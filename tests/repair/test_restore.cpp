// Restore from backup: the backup list, our import of a backup (exact
// round trip, damaged and cut files), the statistics, and removal.
#include "repair/restore.h"

#include "repair/backupfiles.h"
#include "repair/problemfixer.h"
#include "repair/repairstats.h"
#include "repair/scanconsumer.h"
#include "repairtest.h"

#include "app/settings.h"
#include "platform/regfile.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Tidy::RProblem;

// Qt Test case for restoring backups, for the backup list and for removal. `init` and `cleanup`
// run around every slot, so each test starts with a freshly loaded in-memory registry, empty
// temporary data folders and a throwaway config folder.
class TestRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listNewestFirst();
    void refreshRunsOneTaskAtATime();
    void repairThenRestoreIsExact();
    void dataWithoutTextFormComesBackExactly();
    void sameSecondRunsKeepTheirOwnPairs();
    // Each `_data` slot feeds rows to the slot of the same name, which reads them with `QFETCH`
    // and runs once per row.
    void finishedBackupMustBeWhole_data();
    void finishedBackupMustBeWhole();
    void restoreOnlyPutsEntriesBack_data();
    void restoreOnlyPutsEntriesBack();
    void onlyBackupsInTheBackupFolder();
    void cutLastLineIsDropped();
    void damagedBackupChangesNothing_data();
    void damagedBackupChangesNothing();
    void refusedSaveKeepsThePair();
    void refusedKeyKeepsThePair();
    void statistics_data();
    void statistics();
    void remove();

private:
    // Returns one line per key and value of both test subtrees, in the form path|name|type|hex as
    // the tests spell them, sorted so that comparisons do not depend on the order in which entries
    // were created.
    QStringList dump() const;
    // Writes raw bytes as `<name>.reg` into the backup folder, and the `.info` beside it only when
    // `info` is non-null. Returns the path, or an empty string when either file cannot be opened.
    QString writeBackup(const QString &name, const QByteArray &reg, const QByteArray *info);

    // Recreated by `init` and dropped by `cleanup`, so no backup or data file written by one test
    // is seen by the next.
    std::unique_ptr<TestSupport::TempDataFolders> m_folders;
    // `init` points `XDG_CONFIG_HOME` at this folder, and `cleanup` unsets the variable before the
    // folder is deleted.
    std::unique_ptr<QTemporaryDir> m_config;
    // Wraps the in-memory registry. Tests read its `saves` counter and set `refuse` to make saving
    // fail.
    std::shared_ptr<RepairTest::CountingTarget> m_target;
};

namespace {

// Registry text loaded by every `init`. It covers quotes and non-ASCII characters in key and value
// names, escaped backslashes, many `hex(n)` value types, empty data, an empty key, a nested
// subkey, and a value literally named "(default)" next to the real default value.
const char kFixture[] = R"reg(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceRestore\App "quoted" ☃]
@="C:\\Program Files\\App \"x\"\\app.exe"
"Nämé\\with \"quote\""="wért ☃"
"exp"=hex(2):25,00,e9,00,25,00,00,00
"multi"=hex(7):61,00,00,00,0a,01,00,00,00,00
"q"=hex(b):12,00,00,00,00,00,00,00
"dw"=dword:0000abcd
"bin"=hex:e9,00,ff
"emptybin"=hex:
"empty"=""
"lines"=hex(1):41,00,0d,00,0a,00,42,00,00,00
"emptysz"=hex(1):
"openSz"=hex(1):61,00,62,00
"openMulti"=hex(7):61,00,00,00,62,00,00,00
[HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceRestore\App "quoted" ☃\Sub\Deeper]
"d"=dword:00000007
[HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceRestore\Empty]
[HKEY_CURRENT_USER\Software\PeakPaceRestore\Run]
"Stale"="C:\\old.exe"
"Keep"="C:\\keep.exe"
"(default)"="a value named (default)"
@="the real default"
)reg";

// Key whose name holds quotes and a non-ASCII character. `repairProblems` deletes it as a whole,
// so a restore must recreate it with its nested subkey.
const QString kApp =
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\PeakPaceRestore\\App \"quoted\" ☃");
const QString kEmpty = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\PeakPaceRestore\\Empty");
const QString kRun = QStringLiteral("HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\Run");

// Four problems: two whole keys, and two values of the Run key, each addressed as key path + "@->"
// + value name. "Keep" is not listed, so it must survive the repair.
QList<RProblem> repairProblems()
{
    return {
        RProblem(kApp, {}, Tidy::BrokenComEntries, RProblem::KeyProblem),
        RProblem(kEmpty, {}, Tidy::UnusedRegistryEntries, RProblem::KeyProblem),
        RProblem(kRun + QStringLiteral("@->Stale"), {}, Tidy::BrokenStartupEntries,
                 RProblem::ValueProblem),
        RProblem(kRun + QStringLiteral("@->(default)"), {}, Tidy::BrokenStartupEntries,
                 RProblem::ValueProblem),
    };
}

// Builds `.info` content as a `QDataStream` of the count followed by the user name. It has no
// recorded size, which is why `finishedBackupMustBeWhole` uses it to write an older-style `.info`.
QByteArray infoBytes(qint32 count, const QString &user)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << count << user;
    return bytes;
}

// Encodes text as UTF-16LE after an FF FE byte order mark, low byte first and with no terminating
// NUL; for example "AB" becomes FF FE 41 00 42 00.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// The hex data of a REG_SZ value as dumpTree shows it (with its NUL).
QString utf16Hex(const QString &text)
{
    QByteArray bytes;
    // The appended NUL makes "1" come out as "31000000", the form `cutLastLineIsDropped` looks
    // for.
    for (const QChar c : QString(text + QChar(0))) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return QString::fromLatin1(bytes.toHex());
}

// Reads an integer setting, or -1 when the key is absent, so a missing value cannot pass for zero.
int setting(const char *key)
{
    return Settings().value(QLatin1String(key), -1).toInt();
}

} // namespace

void TestRestore::initTestCase()
{
    Tidy::registerMetaTypes();
}

void TestRestore::init()
{
    // New temporary data folders for every test; a failed setup stops this test before it touches
    // anything.
    m_folders = std::make_unique<TestSupport::TempDataFolders>();
    QVERIFY(m_folders->isValid());
    m_config = std::make_unique<QTemporaryDir>();
    // Set before any test code creates `Settings`, so the values the tests write and read stay
    // inside `m_config`.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    // Parses `kFixture` into a fresh in-memory registry; a parse failure stops the test.
    const auto loaded = TestSupport::makeRegistry(QString::fromUtf8(kFixture));
    QVERIFY(loaded);
    m_target = std::make_shared<RepairTest::CountingTarget>(loaded->memoryRegistry());
    // Installs the counting target, so the repair and restore calls in the tests act on the
    // in-memory registry that `dump` reads.
    platform::setCurrentTarget(m_target);
}

void TestRestore::cleanup()
{
    // The target is detached before it is released, and the environment variable is removed before
    // its folder is deleted, undoing `init` in reverse order.
    platform::setCurrentTarget(nullptr);
    m_target.reset();
    qunsetenv("XDG_CONFIG_HOME");
    m_config.reset();
    m_folders.reset();
}

// Sorted: a restored value takes its place at the end of its key's values.
QStringList TestRestore::dump() const
{
    // The trees are read through the target's registry, which is the same one that restores write
    // into.
    QStringList lines = RepairTest::dumpTree(*m_target->registry(), platform::HKeyLocalMachine,
                                             QStringLiteral("SOFTWARE\\PeakPaceRestore"))
            + RepairTest::dumpTree(*m_target->registry(), platform::HKeyCurrentUser,
                                   QStringLiteral("Software\\PeakPaceRestore"));
    lines.sort();
    return lines;
}

QString TestRestore::writeBackup(const QString &name, const QByteArray &reg, const QByteArray *info)
{
    // The backup folder may not exist yet in a fresh temporary data folder.
    QDir().mkpath(Tidy::backupFolder());
    // Built with the native separator, matching the native paths that `listBackups` returns and
    // that the tests compare with `toNativeSeparators`.
    const QString path = Tidy::backupFolder() + QDir::separator() + name + QLatin1String(".reg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(reg);
    file.close();
    // A null `info` simulates a backup whose `.info` is missing.
    if (info) {
        QFile infoFile(Tidy::backupInfoPath(path));
        if (!infoFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        infoFile.write(*info);
    }
    return path;
}

// Three real backups plus a folder named like a `.reg` and a file without the `.reg` suffix; only
// the three backups may be listed.
void TestRestore::listNewestFirst()
{
    const QByteArray reg = utf16le(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"));
    const QByteArray named = infoBytes(12, QStringLiteral("Jane"));
    const QByteArray unnamed = infoBytes(3, QString());
    const QString oldest = writeBackup(QStringLiteral("2010-05-14_09-03-27"), reg, &named);
    const QString middle = writeBackup(QStringLiteral("not a stamp"), reg, &unnamed);
    const QString newest = writeBackup(QStringLiteral("2011-01-02_03-04-05"), reg, nullptr);
    // A directory ending in `.reg` must not be taken for a backup.
    QVERIFY(QDir().mkpath(Tidy::backupFolder() + QStringLiteral("/folder.reg")));
    QFile other(Tidy::backupFolder() + QStringLiteral("/regdata"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    // Modification times decide the order, not the names.
    const QDateTime now = QDateTime::currentDateTime();
    // `age` counts down 3, 2, 1, giving modification times of now-300 s, now-200 s and now-100 s,
    // so "newest" really is the most recent file even though "middle" has no stamp in its name.
    int age = 3;
    for (const QString &path : {oldest, middle, newest}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(now.addSecs(-100 * age--), QFileDevice::FileModificationTime));
    }

    const QList<Tidy::BackupEntry> entries = Tidy::listBackups();
    QCOMPARE(entries.size(), 3);
    const QString me = Tidy::backupUserName();
    // The date comes from the file name's stamp. With no `.info`, the count is 0 and the user
    // falls back to `backupUserName`.
    QCOMPARE(entries.at(0).regPath, QDir::toNativeSeparators(newest));
    QCOMPARE(entries.at(0).dateTime, QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(entries.at(0).count, 0); // no ".info"
    QCOMPARE(entries.at(0).user, me);
    QCOMPARE(entries.at(1).regPath, QDir::toNativeSeparators(middle));
    // A name that is not a stamp gives an invalid date. An empty user in the `.info` also falls
    // back to the current user name.
    QVERIFY(!entries.at(1).dateTime.isValid());
    QCOMPARE(entries.at(1).count, 3);
    QCOMPARE(entries.at(1).user, me);
    QCOMPARE(entries.at(2).dateTime, QDateTime(QDate(2010, 5, 14), QTime(9, 3, 27)));
    QCOMPARE(entries.at(2).count, 12);
    QCOMPARE(entries.at(2).user, QStringLiteral("Jane"));
    // Entries carry absolute paths, whatever form the backup folder path has.
    QVERIFY(QDir::isAbsolutePath(entries.at(2).regPath));
}

void TestRestore::refreshRunsOneTaskAtATime()
{
    const QByteArray info = infoBytes(1, QStringLiteral("x"));
    // Twenty backups named with seconds 00 to 19; the `arg` padding keeps every name a valid
    // stamp.
    for (int i = 0; i < 20; ++i)
        QVERIFY(!writeBackup(QStringLiteral("2010-05-14_09-03-%1").arg(i, 2, 10, QLatin1Char('0')),
                             utf16le(QStringLiteral("Windows Registry Editor Version 5.00\r\n")),
                             &info)
                         .isEmpty());
    Tidy::BackupList list;
    QSignalSpy refreshed(&list, &Tidy::BackupList::refreshed);
    // `refresh` returns true only when it starts a task. The `refreshed` signal fires once per
    // task and carries the full entry list.
    QVERIFY(list.refresh());
    QVERIFY(list.isRefreshing());
    QVERIFY(!list.refresh()); // ignored while the first one runs
    QVERIFY(refreshed.wait(10000));
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(list.entries().size(), 20);
    QCOMPARE(refreshed.first().first().value<QList<Tidy::BackupEntry>>().size(), 20);
    QVERIFY(!list.isRefreshing());
    // Once the first task has finished, a new refresh is accepted again and emits a second signal.
    QVERIFY(list.refresh());
    QVERIFY(refreshed.wait(10000));
    QCOMPARE(refreshed.size(), 2);
}

void TestRestore::repairThenRestoreIsExact()
{
    const QStringList before = dump();
    ProblemFixer::ProblemList list;
    for (const RProblem &p : repairProblems())
        list.insert(int(p.type()), p);
    ProblemFixer fixer(&list, {});
    // One fixer run backs up all four problems into a single backup and saves the registry once.
    fixer.start();
    fixer.wait();
    QCOMPARE(m_target->saves.load(), 1);
    const QStringList repaired = dump();
    QVERIFY(!repaired.join('\n').contains(QStringLiteral("App \"quoted\"")));
    QVERIFY(!repaired.join('\n').contains(QStringLiteral("Stale")));
    QVERIFY(!repaired.join('\n').contains(QStringLiteral("Empty")));
    QVERIFY(repaired.join('\n').contains(QStringLiteral("Keep")));

    const QList<Tidy::BackupEntry> entries = Tidy::listBackups();
    QCOMPARE(entries.size(), 1);
    // The backup's count equals the four problems that were fixed.
    QCOMPARE(entries.first().count, 4);
    QString error;
    qint32 count = -1;
    QVERIFY2(Tidy::restoreBackup(entries.first().regPath, nullptr, &error, &count),
             qPrintable(error));
    QCOMPARE(count, 4);
    // A restore adds exactly one more save.
    QCOMPARE(m_target->saves.load(), 2);
    // Every key, value, type and byte is back; a value literally named
    // "(default)" stays apart from the default value.
    QCOMPARE(dump(), before);
    // A successful restore deletes both files of the pair, leaving the backup folder without
    // files.
    QVERIFY(QDir(Tidy::backupFolder()).entryList(QDir::Files).isEmpty());
}

void TestRestore::dataWithoutTextFormComesBackExactly()
{
    // A big-endian DWORD, a string with text after its NUL and one of an odd
    // byte count are backed up as their bytes: the restore recreates the
    // same type and data.
    QVERIFY(TestSupport::applyRegText(QStringLiteral(
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\Be]\n"
            "\"be\"=hex(5):01,02,03,04\n"
            "\"nul\"=hex(1):61,00,00,00,62,00,00,00\n"
            "\"odd\"=hex(2):25,00,41\n")));
    RProblem problem(QStringLiteral("HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\Be"), {},
                     Tidy::BrokenComEntries, RProblem::KeyProblem);
    // Opened by hand: the problem writes its backup into the writer's stream, and `close(1)`
    // finishes the file with a count of one before the key is deleted.
    Tidy::BackupWriter writer;
    QVERIFY(writer.open());
    QVERIFY(problem.backup(writer.stream()));
    QVERIFY(writer.close(1));
    // Deletes the key, so only the backup can bring back its three values.
    QVERIFY(problem.fix());
    QString error;
    QVERIFY2(Tidy::restoreBackup(writer.regPath(), nullptr, &error), qPrintable(error));
    const QStringList restored = dump();
    // Expected lines in `dump` form: path|name|type|hex.
    for (const char *line : {"Software\\PeakPaceRestore\\Be|be|5|01020304",
                             "Software\\PeakPaceRestore\\Be|nul|1|6100000062000000",
                             "Software\\PeakPaceRestore\\Be|odd|2|250041"})
        QVERIFY2(restored.contains(QString::fromUtf8(line)), line);
}

void TestRestore::sameSecondRunsKeepTheirOwnPairs()
{
    const QStringList before = dump();
    // Both writers share this timestamp, so they would get the same stamp in their file name; the
    // test checks that two separate pairs result.
    const QDateTime time(QDate(2012, 3, 4), QTime(5, 6, 7));
    const QList<RProblem> problems = repairProblems();
    for (int run = 0; run < 2; ++run) {
        Tidy::BackupWriter writer;
        QVERIFY(writer.open(time));
        // Run 0 backs up and fixes problems 0 and 1, run 1 problems 2 and 3.
        for (int i = run * 2; i < run * 2 + 2; ++i) {
            RProblem p = problems.at(i);
            QVERIFY(p.backup(writer.stream()));
            // Each backup is committed before its fix, as the fixer does, so every deletion is
            // recorded before it happens.
            QVERIFY(writer.commit());
            QVERIFY(p.fix());
        }
        // Each file records the two problems of its run.
        QVERIFY(writer.close(2));
    }
    QVERIFY(dump() != before);
    const QList<Tidy::BackupEntry> entries = Tidy::listBackups();
    QCOMPARE(entries.size(), 2);
    for (const Tidy::BackupEntry &entry : entries) {
        QCOMPARE(entry.count, 2);
        // Both entries show the shared timestamp and a count of two, and restoring both brings
        // back the original tree.
        QCOMPARE(entry.dateTime, time);
        QString error;
        QVERIFY2(Tidy::restoreBackup(entry.regPath, nullptr, &error), qPrintable(error));
    }
    QCOMPARE(dump(), before);
}

void TestRestore::finishedBackupMustBeWhole_data()
{
    // For -1, the cut point is worked out from the file itself in the test.
    QTest::addColumn<int>("cut"); // bytes of the .reg kept; -1: half, at a line end
    QTest::addColumn<bool>("withSize"); // the .info records the size

    QTest::newRow("cut at a line end") << -1 << true;
    QTest::newRow("cut inside a line") << 301 << true;
    QTest::newRow("cut inside the header") << 20 << true;
    QTest::newRow("cut inside a line, older .info") << 301 << false;
    QTest::newRow("cut inside the header, older .info") << 20 << false;
}

void TestRestore::finishedBackupMustBeWhole()
{
    QFETCH(int, cut);
    QFETCH(bool, withSize);
    ProblemFixer::ProblemList list;
    for (const RProblem &p : repairProblems())
        list.insert(int(p.type()), p);
    ProblemFixer fixer(&list, {});
    fixer.start();
    fixer.wait();
    const QString path = Tidy::listBackups().first().regPath;
    QFile reg(path);
    QVERIFY(reg.open(QIODevice::ReadOnly));
    QByteArray bytes = reg.readAll();
    reg.close();
    // Finds the last UTF-16LE CR LF ("\r\0\n\0") within the first half and keeps the bytes up to
    // and including it, so the file ends on a whole line and looks finished.
    if (cut < 0) {
        // The last line end in the first half.
        const qsizetype end = bytes.left(bytes.size() / 2).lastIndexOf(QByteArray("\r\0\n\0", 4));
        QVERIFY(end > 0);
        cut = int(end + 4);
    }
    bytes.truncate(cut);
    QVERIFY(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
    reg.write(bytes);
    reg.close();
    // Rewrites the `.info` with only the count and the user, as `infoBytes` builds it, to check
    // that a cut file is still caught without a recorded size.
    if (!withSize) {
        Tidy::BackupInfo info;
        QVERIFY(Tidy::readBackupInfo(Tidy::backupInfoPath(path), info));
        QFile infoFile(Tidy::backupInfoPath(path));
        QVERIFY(infoFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        infoFile.write(infoBytes(info.count, info.user));
    }
    const QStringList repaired = dump();

    QString error;
    // A backup of a finished run that is no longer whole is refused. The registry stays as the
    // repair left it, and both files are kept.
    QVERIFY(!Tidy::restoreBackup(path, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("not restored")), qPrintable(error));
    QCOMPARE(dump(), repaired);
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(Tidy::backupInfoPath(path)));
}

void TestRestore::restoreOnlyPutsEntriesBack_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("line");
    QTest::newRow("key deletion") << "[-HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\Run]\r\n"
                                  << "line 5";
    QTest::newRow("value deletion") << "[HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\Run]\r\n"
                                       "\"Keep\"=-\r\n"
                                    << "line 6";
}

void TestRestore::restoreOnlyPutsEntriesBack()
{
    QFETCH(QString, body);
    QFETCH(QString, line);
    const QByteArray info = infoBytes(1, QStringLiteral("x"));
    const QString path = writeBackup(
            QStringLiteral("2010-05-14_09-03-27"),
            utf16le(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\New]\r\n\r\n")
                    + body),
            &info);
    const QStringList before = dump();
    QString error;
    QVERIFY(!Tidy::restoreBackup(path, nullptr, &error));
    QVERIFY2(error.contains(line) && error.contains(QStringLiteral("deletes")), qPrintable(error));
    QCOMPARE(dump(), before);
    QVERIFY(QFile::exists(path));
    QCOMPARE(m_target->saves.load(), 0);
}

// Both restore and removal refuse a `.reg` outside the backup folder. The unrelated `notes.info`
// beside it must survive too.
void TestRestore::onlyBackupsInTheBackupFolder()
{
    // A ".reg" elsewhere, with an unrelated file of the same name beside it.
    QTemporaryDir elsewhere;
    const QString reg = elsewhere.filePath(QStringLiteral("notes.reg"));
    const QString info = elsewhere.filePath(QStringLiteral("notes.info"));
    QVERIFY(TestSupport::writeUtf16File(
            reg, QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\New]\r\n")));
    QFile other(info);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("someone's notes");
    other.close();
    const QStringList before = dump();
    QString error;
    QVERIFY(!Tidy::restoreBackup(reg, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("not in the backup folder")), qPrintable(error));
    QVERIFY(!Tidy::removeBackup(reg, &error));
    QVERIFY2(error.contains(QStringLiteral("not in the backup folder")), qPrintable(error));
    QVERIFY(QFile::exists(reg));
    QVERIFY(QFile::exists(info));
    QCOMPARE(dump(), before);
}

void TestRestore::cutLastLineIsDropped()
{
    // A run killed while it wrote a line: the last line has no line end.
    const QString text = QStringLiteral(
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\Back]\r\n\"a\"=\"1\"\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\Cut]\r\n\"b\"=hex:01,0");
    // The second backup also ends in a lone byte, half a UTF-16 code unit, which must be ignored
    // along with the cut line.
    for (const int extra : {0, 1}) {
        QByteArray bytes = utf16le(text);
        if (extra)
            bytes += '\x02'; // half a code unit
        // Names ending in 20 and 21 keep the two backups apart.
        const QString path = writeBackup(QStringLiteral("2010-05-14_09-03-2%1").arg(extra), bytes,
                                         nullptr);
        QString error;
        QVERIFY2(Tidy::restoreBackup(path, nullptr, &error), qPrintable(error));
    }
    // Both restores put back the complete lines and drop the cut value line.
    const QStringList after = dump();
    QVERIFY(after.contains(QStringLiteral("Software\\PeakPaceRestore\\Back|a|1|31000000")));
    // The key line before the cut one is complete, so that key exists.
    QVERIFY(after.contains(QStringLiteral("Software\\PeakPaceRestore\\Cut")));
    QVERIFY(!after.join('\n').contains(QStringLiteral("Cut|b")));

    // Killed before its header was complete: nothing was deleted, so there
    // is nothing to put back, and the restore changes nothing.
    const QByteArray unfinished[] = {QByteArray(), utf16le(QStringLiteral("Windows Registry Ed"))};
    for (const QByteArray &bytes : unfinished) {
        // The same name is reused, which works because each successful restore removes the file.
        const QString path = writeBackup(QStringLiteral("2010-05-14_09-03-29"), bytes, nullptr);
        QString error;
        QVERIFY2(Tidy::restoreBackup(path, nullptr, &error), qPrintable(error));
        QCOMPARE(dump(), after);
        // Even though nothing was restored, the file counts as done and is removed.
        QVERIFY(!QFile::exists(path));
    }
}

void TestRestore::damagedBackupChangesNothing_data()
{
    // The `message` column is a piece of text the error must contain.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QString header = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n");
    const QString good = QStringLiteral("[HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\New]\r\n"
                                        "\"a\"=\"1\"\r\n");
    // Plain single-byte bytes with no UTF-16 form, so the file is not read as registry text at
    // all.
    QTest::newRow("not a registry file") << QByteArray("garbage\r\n") << "damaged";
    QTest::newRow("bad hex after good lines")
            << utf16le(header + good + QStringLiteral("\"b\"=hex:zz\r\n")) << "line 5";
    QTest::newRow("unterminated string")
            << utf16le(header + good + QStringLiteral("\"c\"=\"open\r\n")) << "line 5";
    // Well-formed, but no registry can hold it: found before any change.
    QTest::newRow("key name too long")
            << utf16le(header + good + QStringLiteral("[HKEY_CURRENT_USER\\Software\\")
                       + QString(300, QLatin1Char('k')) + QStringLiteral("]\r\n"))
            << "cannot create";
    QTest::newRow("unknown root")
            << utf16le(header + good + QStringLiteral("[HKEY_NOWHERE\\x]\r\n\"d\"=\"1\"\r\n"))
            << "HKEY_NOWHERE";
}

void TestRestore::damagedBackupChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // The preset settings and total let the test check that a failed restore leaves the figures
    // untouched.
    Settings().setValue(QLatin1String(SettingsKey::notFixedErrors), 5);
    QVERIFY(Tidy::storeRepairedTotal(9));
    const QByteArray info = infoBytes(2, QStringLiteral("x"));
    const QString path = writeBackup(QStringLiteral("2010-05-14_09-03-27"), content, &info);
    const QStringList before = dump();

    QString error;
    QVERIFY(!Tidy::restoreBackup(path, nullptr, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // The error names the backup by its native path.
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(dump(), before);
    QCOMPARE(m_target->saves.load(), 0);
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(Tidy::backupInfoPath(path)));
    QCOMPARE(setting(SettingsKey::notFixedErrors), 5);
    QCOMPARE(Tidy::readRepairedTotal(), 9);
}

void TestRestore::refusedSaveKeepsThePair()
{
    const QByteArray info = infoBytes(2, QStringLiteral("x"));
    const QString path = writeBackup(
            QStringLiteral("2010-05-14_09-03-27"),
            utf16le(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\New]\r\n")),
            &info);
    Settings().setValue(QLatin1String(SettingsKey::notFixedErrors), 5);
    // The target rejects saving, so the restore fails after its changes are made in memory.
    m_target->refuse = true;
    QString error;
    QVERIFY(!Tidy::restoreBackup(path, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("could not be saved: the registry is in use")),
             qPrintable(error));
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(Tidy::backupInfoPath(path)));
    // The figures do not move while the restore has failed.
    QCOMPARE(setting(SettingsKey::notFixedErrors), 5);

    // Once the registry can be saved, the restore goes through.
    m_target->refuse = false;
    QVERIFY2(Tidy::restoreBackup(path, nullptr, &error), qPrintable(error));
    // 5 not-fixed errors plus the backup's count of 2 gives 7.
    QCOMPARE(setting(SettingsKey::notFixedErrors), 7);
}

// The registry refuses one key of the backup while it takes the others:
// what was put back is saved, the pair stays for another try, and the
// figures do not move until the whole backup is restored.
void TestRestore::refusedKeyKeepsThePair()
{
    // The three keys come in the order allowed, denied, allowed, so the test sees that keys after
    // the denied one are still written.
    const QByteArray info = infoBytes(2, QStringLiteral("x"));
    const QString path = writeBackup(
            QStringLiteral("2010-05-14_09-03-27"),
            utf16le(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\PeakPaceRestore\\Before]\r\n"
                                   "\"a\"=\"1\"\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\Run]\r\n"
                                   "\"Gone\"=\"C:\\\\gone.exe\"\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\PeakPaceRestore\\After]\r\n"
                                   "\"b\"=\"2\"\r\n")),
            &info);
    Settings().setValue(QLatin1String(SettingsKey::notFixedErrors), 5);
    Settings().setValue(QLatin1String(SettingsKey::lastPCStatus), 3);
    QVERIFY(Tidy::storeRepairedTotal(9));
    // `setAccessDenied` returns 0 here when the flag was set; the denied Run key then keeps its
    // fixture contents.
    QCOMPARE(m_target->memoryRegistry()->setAccessDenied(
                     platform::HKeyCurrentUser, u"Software\\PeakPaceRestore\\Run", true),
             0);
    const QStringList before = dump();

    QString error;
    QVERIFY(!Tidy::restoreBackup(path, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("could not be restored completely")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("PeakPaceRestore\\Run")), qPrintable(error));
    // `dump` after the restore must equal the old tree plus the Before and After keys with their
    // values, each shown as a type 1 string with a terminating NUL.
    QStringList expected = before;
    expected << QStringLiteral("SOFTWARE\\PeakPaceRestore\\Before")
             << QStringLiteral("SOFTWARE\\PeakPaceRestore\\Before|a|1|") + utf16Hex("1")
             << QStringLiteral("Software\\PeakPaceRestore\\After")
             << QStringLiteral("Software\\PeakPaceRestore\\After|b|1|") + utf16Hex("2");
    expected.sort();
    QCOMPARE(dump(), expected);
    // What was put back is still saved, once.
    QCOMPARE(m_target->saves.load(), 1);
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(Tidy::backupInfoPath(path)));
    QCOMPARE(setting(SettingsKey::notFixedErrors), 5);
    QCOMPARE(setting(SettingsKey::lastPCStatus), 3);
    QCOMPARE(Tidy::readRepairedTotal(), 9);

    // Once the key may be written, the same backup goes through.
    QCOMPARE(m_target->memoryRegistry()->setAccessDenied(
                     platform::HKeyCurrentUser, u"Software\\PeakPaceRestore\\Run", false),
             0);
    // The second attempt must also write the values that the first attempt already restored,
    // without failing on them.
    QVERIFY2(Tidy::restoreBackup(path, nullptr, &error), qPrintable(error));
    QVERIFY(dump().contains(QStringLiteral("Software\\PeakPaceRestore\\Run|Gone|1|")
                            + utf16Hex("C:\\gone.exe")));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(setting(SettingsKey::notFixedErrors), 7);
    // notFixed is 5 + 2 = 7 and the total is 9 - 2 = 7; both move only now.
    QCOMPARE(Tidy::readRepairedTotal(), 7);
}

void TestRestore::statistics_data()
{
    // In every row the expected not-fixed figure is notFixed + count and the expected total is
    // total - count, floored at 0: 100 - 40 = 60, 10 - 40 gives 0, 41 - 40 = 1.
    QTest::addColumn<int>("notFixed");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("count"); // -1: no ".info"
    QTest::addColumn<bool>("withConsumer");
    QTest::addColumn<int>("expectedNotFixed");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<int>("expectedTotal");

    // With these starting values, expected status 3 goes with not-fixed figures of 3 and 14,
    // status 2 with 15, 20 and 40, and status 1 with 50 and 60.
    QTest::newRow("20 + 40") << 20 << 100 << 40 << false << 60 << 1 << 60;
    QTest::newRow("20 + 40, controller") << 20 << 100 << 40 << true << 60 << 1 << 60;
    QTest::newRow("count above the total") << 0 << 10 << 40 << true << 40 << 2 << 0;
    QTest::newRow("count equal to the total") << 0 << 40 << 40 << false << 40 << 2 << 0;
    QTest::newRow("total one above the count") << 0 << 41 << 40 << false << 40 << 2 << 1;
    QTest::newRow("to 14") << 0 << 20 << 14 << false << 14 << 3 << 6;
    QTest::newRow("to 15") << 1 << 20 << 14 << true << 15 << 2 << 6;
    QTest::newRow("to 50") << 10 << 50 << 40 << false << 50 << 1 << 10;
    // Only the status is computed anew.
    QTest::newRow("no .info") << 20 << 7 << -1 << false << 20 << 2 << 7;
    QTest::newRow("no .info, controller") << 3 << 7 << -1 << true << 3 << 3 << 7;
}

void TestRestore::statistics()
{
    QFETCH(int, notFixed);
    QFETCH(int, total);
    QFETCH(int, count);
    QFETCH(bool, withConsumer);
    QFETCH(int, expectedNotFixed);
    QFETCH(int, expectedStatus);
    QFETCH(int, expectedTotal);

    Settings().setValue(QLatin1String(SettingsKey::notFixedErrors), notFixed);
    Settings().setValue(QLatin1String(SettingsKey::lastPCStatus), 0);
    QVERIFY(Tidy::storeRepairedTotal(total));
    const QByteArray info = infoBytes(count, QStringLiteral("x"));
    const QString path = writeBackup(
            QStringLiteral("2010-05-14_09-03-27"),
            utf16le(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n")),
            count < 0 ? nullptr : &info);
    // The consumer is optional; when one is passed, it must report the same repaired total as the
    // stored one.
    std::unique_ptr<ScanConsumer> consumer;
    if (withConsumer)
        consumer = std::make_unique<ScanConsumer>();
    QString error;
    QVERIFY2(Tidy::restoreBackup(path, consumer.get(), &error), qPrintable(error));
    QCOMPARE(setting(SettingsKey::notFixedErrors), expectedNotFixed);
    QCOMPARE(setting(SettingsKey::lastPCStatus), expectedStatus);
    QCOMPARE(Tidy::readRepairedTotal(), expectedTotal);
    if (consumer)
        QCOMPARE(consumer->repairedTotal(), expectedTotal);
    // Even a backup with nothing to restore removes its pair once it has been applied.
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(Tidy::backupInfoPath(path)));
}

// Removal deletes the `.reg` and its `.info`, works without an `.info`, and fails for a file that
// is already gone. It neither saves the registry nor changes the figures.
void TestRestore::remove()
{
    const QByteArray info = infoBytes(2, QStringLiteral("x"));
    const QByteArray reg = utf16le(QStringLiteral("Windows Registry Editor Version 5.00\r\n"));
    const QString a = writeBackup(QStringLiteral("2010-05-14_09-03-27"), reg, &info);
    const QString b = writeBackup(QStringLiteral("2010-05-14_09-03-28"), reg, nullptr);
    Settings().setValue(QLatin1String(SettingsKey::notFixedErrors), 5);
    QVERIFY(Tidy::removeBackup(a));
    QVERIFY(!QFile::exists(a));
    QVERIFY(!QFile::exists(Tidy::backupInfoPath(a)));
    QVERIFY(Tidy::removeBackup(b)); // without ".info"
    QVERIFY(!Tidy::removeBackup(b)); // gone already
    QCOMPARE(setting(SettingsKey::notFixedErrors), 5);
    QCOMPARE(m_target->saves.load(), 0);
}

// Runs the tests without a GUI application. The `.moc` include is needed because the `Q_OBJECT`
// class is declared in this `.cpp` file.
QTEST_GUILESS_MAIN(TestRestore)
#include "test_restore.moc"
