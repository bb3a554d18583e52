// Backup files: the exact bytes of the ".reg" and ".info", lines reaching
// the file as they end, two runs of the same second (each its own pair),
// the user name, and reading damaged ".info" files.
#include "repair/backupfiles.h"

#include "engine/rproblem.h"
#include "platform/memory_target.h"
#include "support/testsupport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTest>

using Tidy::BackupInfo;
using Tidy::BackupWriter;
using Tidy::RProblem;

// Declared before the fixtures: moc misreads escaped quotes in raw strings.
class TestBackupFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void names();
    void regLayout();
    void linesReachTheFileAsTheyEnd();
    void sameSecondTakesTheNextName();
    void infoUser_data();
    void infoUser();
    void readInfo_data();
    void readInfo();
    void openFailsWhenTheFolderCannotBeMade();
    void discardTakesBackOnlyThisRun();

private:
    // Recreated by init() and released in cleanup(), so each test works under fresh data folders;
    // names() shows the backup folder is the "Backups" folder inside the common one.
    std::unique_ptr<TestSupport::TempDataFolders> m_folders;
};

namespace {

// Covers every value type the backup writes, along with names and data that need escaping. init()
// denies access to the Denied key, and kExpectedBlocks holds neither Denied nor Below, so keys
// that cannot be read drop out of the backup with their subkeys.
const char kFixture[] = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceTest\App]
@="C:\\Program Files\\App \"x\"\\app.exe"
"Nämé\\with \"quote\""="wért"
"exp"=hex(2):25,00,e9,00,25,00,00,00
"multi"=hex(7):61,00,00,00,0a,01,00,00,00,00
"q"=hex(b):12,00,00,00,00,00,00,00
"big"=hex(b):ef,cd,ab,89,67,45,23,01
"dw"=dword:0000abcd
"bin"=hex:e9,00,ff
"cut"=hex(1):41,00,00,00,42,00,00,00
[HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceTest\App\Denied]
"x"=dword:00000001
[HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceTest\App\Denied\Below]
[HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceTest\App\Sub]
"s"="1"
[HKEY_CURRENT_USER\Software\Run]
"Stale"="C:\\old.exe"
)";

// What the three problems of regLayout() put after the header.
const char kExpectedBlocks[] = R"([HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceTest\App]
@="C:\\Program Files\\App \"x\"\\app.exe"
"Nämé\\with \"quote\""="wért"
"exp"=hex(2):25,00,e9,00,25,00,00,00
"multi"=hex(7):61,00,00,00,0a,01,00,00,00,00
"q"=hex(b):12,00,00,00,00,00,00,00
"big"=hex(b):ef,cd,ab,89,67,45,23,01
"dw"=dword:0000abcd
"bin"=hex:e9,00,ff
"cut"=hex(1):41,00,00,00,42,00,00,00

[HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceTest\App\Sub]
"s"="1"

[HKEY_CURRENT_USER\Software\Run]
[HKEY_CURRENT_USER\Software\Run]
"Stale"="C:\\old.exe"
)";

// Goes after the FF FE byte-order mark, written in UTF-16LE like every line of the ".reg". With no
// problems backed up, the file is 2 + 80 = 82 bytes, because the header is 40 characters.
const char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// Writes each UTF-16 unit low byte first, with no byte-order mark. Tests prepend the mark
// themselves where the file has one.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// The fixtures are written with "\n", but the backup file ends every line with "\r\n".
QString crlf(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes written as hexadecimal pairs, blanks between them ignored.
QByteArray hex(const char *text)
{
    // QByteArray::fromHex skips characters that are not hexadecimal digits, which lets the rows
    // group their bytes with spaces.
    return QByteArray::fromHex(QByteArray(text));
}

// An ".info"; regSize -1: the two fields of older files only.
QByteArray infoBytes(qint32 count, const QString &user, qint64 regSize = -1)
{
    // QDataStream writes big-endian by default: a qint32 count, then the QString as a 32-bit byte
    // length followed by UTF-16BE units, then the qint64 size.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << count << user;
    if (regSize >= 0)
        out << regSize;
    return bytes;
}

// backupBaseName() formats this as year-month-day_hour-minute-second, so all tests expect the same
// base name unless they add seconds.
const QDateTime kTime(QDate(2010, 5, 14), QTime(9, 3, 27));

// An environment with chosen user names.
class NamedEnvironment : public platform::NullEnvironment
{
public:
    NamedEnvironment(QString display, QString logon)
        : m_display(std::move(display)), m_logon(std::move(logon))
    {
    }
    bool userDisplayName(std::u16string &name) override { return give(m_display, name); }
    bool userLogonName(std::u16string &name) override { return give(m_logon, name); }

private:
    // A null value means the name is unavailable and the call fails. An empty value succeeds with
    // an empty name, and infoUser_data relies on this difference.
    static bool give(const QString &value, std::u16string &name)
    {
        if (value.isNull())
            return false;
        name = value.toStdU16String();
        return true;
    }
    QString m_display, m_logon;
};

} // namespace


// Each test starts from an empty data folder and a registry built from kFixture. setAccessDenied
// returns 0 on success.
void TestBackupFiles::init()
{
    m_folders = std::make_unique<TestSupport::TempDataFolders>();
    QVERIFY(m_folders->isValid());
    const auto target = TestSupport::makeRegistry(QString::fromUtf8(kFixture));
    QVERIFY(target);
    QCOMPARE(target->memoryRegistry()->setAccessDenied(
                     platform::HKeyLocalMachine, u"SOFTWARE\\PeakPaceTest\\App\\Denied", true),
             0);
}

void TestBackupFiles::cleanup()
{
    m_folders.reset();
}

// backupInfoPath swaps only the final ".reg" suffix. Dots in folder or base names stay as they
// are.
void TestBackupFiles::names()
{
    QCOMPARE(Tidy::backupFolder(), m_folders->common() + QDir::separator() + "Backups");
    QCOMPARE(Tidy::backupBaseName(kTime), QStringLiteral("2010-05-14_09-03-27"));
    QCOMPARE(Tidy::backupInfoPath(QStringLiteral("/a.b/2010-05-14_09-03-27.reg")),
             QStringLiteral("/a.b/2010-05-14_09-03-27.info"));
    QCOMPARE(Tidy::backupInfoPath(QStringLiteral("/a/x.y.reg")), QStringLiteral("/a/x.y.info"));
}

void TestBackupFiles::regLayout()
{
    BackupWriter writer;
    QVERIFY2(writer.open(kTime), qPrintable(writer.errorString()));
    QCOMPARE(writer.regPath(),
             Tidy::backupFolder() + QDir::separator() + "2010-05-14_09-03-27.reg");

    const RProblem key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\PeakPaceTest\\App"), {},
                       Tidy::BrokenComEntries, RProblem::KeyProblem);
    const RProblem value(QStringLiteral("HKEY_CURRENT_USER\\Software\\Run@->Stale"), {},
                         Tidy::BrokenStartupEntries, RProblem::ValueProblem);
    const RProblem gone(QStringLiteral("HKEY_CURRENT_USER\\Software\\Run@->Gone"), {},
                        Tidy::BrokenStartupEntries, RProblem::ValueProblem);
    // The problems are backed up in the order key, gone, value. "Gone" names a missing value, yet
    // it succeeds and still writes its key line, which is why the Run key heads two blocks. Key
    // problems close with a blank line; value problems do not.
    QVERIFY(key.backup(writer.stream()));
    QVERIFY(gone.backup(writer.stream()));
    QVERIFY(value.backup(writer.stream()));
    QVERIFY(writer.commit());
    // The count passed to close() is the number stored in the ".info". It is independent of how
    // many problems were actually backed up.
    QVERIFY(writer.close(3));

    const QByteArray reg = readAll(writer.regPath());
    const QByteArray expected =
            QByteArray("\xff\xfe", 2) + utf16le(QLatin1String(kHeader) + crlf(kExpectedBlocks));
    // On a mismatch, the decoded text is compared first so the failure shows a readable
    // difference. The byte comparison after it still catches differences in the mark or encoding.
    if (reg != expected) {
        QString actual = QString::fromUtf16(reinterpret_cast<const char16_t *>(reg.constData() + 2),
                                            (reg.size() - 2) / 2);
        QCOMPARE(actual, QLatin1String(kHeader) + crlf(kExpectedBlocks));
    }
    QCOMPARE(reg, expected);
    // Characters above U+007F are plain UTF-16LE units.
    QVERIFY(reg.contains(QByteArray("w\0\xe9\0r\0t\0", 8)));

    // The ".info" ends with the size of the ".reg" in bytes, after the count and user of older
    // files.
    QCOMPARE(readAll(writer.infoPath()), infoBytes(3, Tidy::backupUserName(), reg.size()));
}

// The writer flushes each line as it finishes, so a process killed mid-run leaves a ".reg" holding
// whatever it had already finished writing.
void TestBackupFiles::linesReachTheFileAsTheyEnd()
{
    BackupWriter writer;
    QVERIFY(writer.open(kTime));
    // The header is in the file before any problem is handled.
    QCOMPARE(readAll(writer.regPath()), QByteArray("\xff\xfe", 2) + utf16le(QLatin1String(kHeader)));
    const RProblem value(QStringLiteral("HKEY_CURRENT_USER\\Software\\Run@->Stale"), {},
                         Tidy::BrokenStartupEntries, RProblem::ValueProblem);
    QVERIFY(value.backup(writer.stream()));
    // No commit yet: the lines are in the file all the same.
    QVERIFY(readAll(writer.regPath()).endsWith(utf16le(QStringLiteral("\"Stale\"=\"C:\\\\old.exe\"\r\n"))));
}

void TestBackupFiles::sameSecondTakesTheNextName()
{
    const RProblem first(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\PeakPaceTest\\App\\Sub"), {},
                         Tidy::BrokenComEntries, RProblem::KeyProblem);
    const RProblem second(QStringLiteral("HKEY_CURRENT_USER\\Software\\Run@->Stale"), {},
                          Tidy::BrokenStartupEntries, RProblem::ValueProblem);
    BackupWriter a;
    QVERIFY(a.open(kTime));
    QVERIFY(first.backup(a.stream()));

    // A second run of the same second, while the first still writes, never
    // writes into the first run's files: it takes the next free name for
    // both files of its pair.
    BackupWriter b;
    // Writer a is still open here. Its files already exist, so b picks the "-2" suffix rather than
    // sharing them.
    QVERIFY(b.open(kTime));
    const QString base = Tidy::backupFolder() + QDir::separator() + "2010-05-14_09-03-27";
    QCOMPARE(b.regPath(), base + "-2.reg");
    QCOMPARE(b.infoPath(), base + "-2.info");
    QVERIFY(second.backup(b.stream()));
    QVERIFY(b.close(2));
    QVERIFY(a.close(4));

    const QByteArray header = QByteArray("\xff\xfe", 2) + utf16le(QLatin1String(kHeader));
    // Each pair holds only its own run's blocks. Only a's file has the trailing blank line,
    // because that line belongs to its key problem.
    QCOMPARE(readAll(a.regPath()),
             header + utf16le(crlf("[HKEY_LOCAL_MACHINE\\SOFTWARE\\PeakPaceTest\\App\\Sub]\n"
                                   "\"s\"=\"1\"\n\n")));
    QCOMPARE(readAll(b.regPath()),
             header + utf16le(crlf("[HKEY_CURRENT_USER\\Software\\Run]\n"
                                   "\"Stale\"=\"C:\\\\old.exe\"\n")));
    BackupInfo info;
    QVERIFY(Tidy::readBackupInfo(a.infoPath(), info));
    QCOMPARE(info.count, 4);
    QVERIFY(Tidy::readBackupInfo(b.infoPath(), info));
    QCOMPARE(info.count, 2);

    // A stray ".info" takes its name as well: the pair stays together.
    QFile stray(base + "-3.info");
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.write("x");
    stray.close();
    BackupWriter c;
    // A name counts as taken when either file of the pair exists. The stray "-3.info" therefore
    // pushes c to "-4", and the stray file is left untouched.
    QVERIFY(c.open(kTime));
    QCOMPARE(c.regPath(), base + "-4.reg");
    QCOMPARE(c.infoPath(), base + "-4.info");
    QVERIFY(!QFile::exists(base + "-3.reg"));
    QCOMPARE(readAll(base + "-3.info"), QByteArray("x"));
}

// An empty display name falls back to the logon name, just as a missing one does. With neither
// name, the null string is stored.
void TestBackupFiles::infoUser_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("logon");
    QTest::addColumn<QString>("stored");
    // Count 7, then the byte length and the UTF-16BE units of the user.
    QTest::addColumn<QByteArray>("bytes");
    // A length of 0x10 is 16 bytes, which is eight UTF-16 units for the eight characters.
    QTest::newRow("display name")
            << "Jane Doe" << "jane" << "Jane Doe"
            << hex("00 00 00 07  00 00 00 10  00 4a 00 61 00 6e 00 65 00 20 00 44 00 6f 00 65");
    QTest::newRow("no display name: logon name")
            << QString() << "jane" << "jane" << hex("00 00 00 07  00 00 00 08  00 6a 00 61 00 6e 00 65");
    QTest::newRow("empty display name: logon name")
            << "" << "jane" << "jane" << hex("00 00 00 07  00 00 00 08  00 6a 00 61 00 6e 00 65");
    // QDataStream writes a null QString as the length FFFFFFFF, with no units after it.
    QTest::newRow("neither: null string")
            << QString() << QString() << QString() << hex("00 00 00 07  ff ff ff ff");
    // Both accented letters are single units below U+0100. Nine characters make 0x12 = 18 bytes.
    QTest::newRow("non-ASCII")
            << "Zoë Çelik" << "zoe" << "Zoë Çelik"
            << hex("00 00 00 07  00 00 00 12  00 5a 00 6f 00 eb 00 20 00 c7 00 65 00 6c 00 69 00 6b");
}

void TestBackupFiles::infoUser()
{
    QFETCH(QString, display);
    QFETCH(QString, logon);
    QFETCH(QString, stored);
    QFETCH(QByteArray, bytes);
    // Only the environment matters for the user name. The registry and file system are left null
    // because close() writes nothing but the header.
    platform::setCurrentTarget(std::make_shared<platform::MemoryTarget>(
            nullptr, nullptr, std::make_shared<NamedEnvironment>(display, logon)));
    BackupWriter writer;
    QVERIFY(writer.open(kTime));
    QVERIFY(writer.close(7));
    // Count and user as written by hand, then the size of the .reg as a
    // big-endian 64-bit number.
    const qint64 regSize = readAll(writer.regPath()).size();
    // Byte i of the size, counted from the low end, goes to position 7 - i. For an 82-byte ".reg",
    // this gives seven zero bytes followed by 52.
    QByteArray sizeBytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        sizeBytes[7 - i] = char((regSize >> (8 * i)) & 0xff);
    // The bytes are compared as spaced hexadecimal so that a mismatch shows where the fields
    // diverge.
    QCOMPARE(readAll(writer.infoPath()).toHex(' '), QByteArray(bytes + sizeBytes).toHex(' '));

    BackupInfo info;
    QVERIFY(Tidy::readBackupInfo(writer.infoPath(), info));
    QCOMPARE(info.count, 7);
    QCOMPARE(info.user, stored);
}

// A file is accepted only when it holds exactly a non-negative count and a user, optionally
// followed by a non-negative size. Anything missing, cut short, negative, of odd byte length or
// with trailing bytes is rejected.
void TestBackupFiles::readInfo_data()
{
    QTest::addColumn<QByteArray>("content"); // "missing": no file
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("user");

    QTest::newRow("valid") << infoBytes(12, QStringLiteral("Jané")) << true << 12 << "Jané";
    QTest::newRow("written by hand")
            << hex("00 00 00 0c  00 00 00 08  00 4a 00 61 00 6e 00 e9") << true << 12 << "Jané";
    QTest::newRow("null user") << infoBytes(3, QString()) << true << 3 << QString();
    QTest::newRow("missing") << QByteArray("missing") << false << 0 << QString();
    QTest::newRow("empty") << QByteArray() << false << 0 << QString();
    QTest::newRow("short count") << QByteArray("\0\0\0", 3) << false << 0 << QString();
    QTest::newRow("count without user") << infoBytes(5, {}).left(4) << false << 0 << QString();
    QTest::newRow("cut in the user") << infoBytes(5, QStringLiteral("abcdef")).left(12) << false
                                     << 0 << QString();
    // A byte length of 3 cannot hold whole UTF-16 units.
    QTest::newRow("odd string length") << QByteArray("\0\0\0\x05\0\0\0\x03\0a\0", 11) << false
                                       << 0 << QString();
    // The declared length is far larger than the bytes that follow it.
    QTest::newRow("huge string length") << QByteArray("\0\0\0\x05\x7f\xff\xff\xfe\0a", 10)
                                        << false << 0 << QString();
    QTest::newRow("negative count") << infoBytes(-4, QStringLiteral("x")) << false << 0 << QString();
    QTest::newRow("with the size of the .reg") << infoBytes(2, QStringLiteral("x"), 80) << true
                                               << 2 << "x";
    QTest::newRow("negative size")
            << infoBytes(2, QStringLiteral("x")) + QByteArray("\xff\xff\xff\xff\xff\xff\xff\xfe", 8)
            << false << 0 << QString();
    QTest::newRow("cut in the size") << infoBytes(2, QStringLiteral("x"), 80).chopped(1) << false
                                     << 0 << QString();
    QTest::newRow("bytes after the size") << infoBytes(2, QStringLiteral("x"), 80) + "!" << false
                                          << 0 << QString();
}

// The fields are pre-filled with stale values to check two things: a failed read resets them to 0
// and a null user, and a successful read overwrites both.
void TestBackupFiles::readInfo()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QFETCH(int, count);
    QFETCH(QString, user);
    const QString path = m_folders->root() + "/x.info";
    // The "missing" sentinel leaves the path without a file.
    if (content != "missing") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    BackupInfo info;
    info.count = 99;
    info.user = QStringLiteral("stale");
    QCOMPARE(Tidy::readBackupInfo(path, info), readable);
    QCOMPARE(info.count, count);
    QCOMPARE(info.user, user);
}

void TestBackupFiles::openFailsWhenTheFolderCannotBeMade()
{
    // A plain file stands where the backup folder should go, so open() cannot create the folder.
    QVERIFY(QDir().mkpath(m_folders->common()));
    QFile blocker(Tidy::backupFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();

    BackupWriter writer;
    QVERIFY(!writer.open(kTime));
    QVERIFY(!writer.isOpen());
    // The path is still derived even though open() failed, and the failure is reported through
    // errorString() and commit().
    QCOMPARE(writer.regPath(),
             Tidy::backupFolder() + QDir::separator() + "2010-05-14_09-03-27.reg");
    QVERIFY(!writer.errorString().isEmpty());
    QVERIFY(!writer.commit());
}

void TestBackupFiles::discardTakesBackOnlyThisRun()
{
    BackupWriter a;
    QVERIFY(a.open(kTime));
    QVERIFY(a.close(5));
    const QByteArray reg = readAll(a.regPath());
    const QByteArray info = readAll(a.infoPath());

    // A second run of the same second that handled nothing leaves the
    // first run's pair as it was.
    BackupWriter b;
    QVERIFY(b.open(kTime));
    // Discard removes only the pair this writer created. The other writer's pair from the same
    // second keeps its exact bytes.
    b.discard();
    QCOMPARE(readAll(a.regPath()), reg);
    QCOMPARE(readAll(a.infoPath()), info);
    QVERIFY(!QFile::exists(b.regPath()));
    QVERIFY(!QFile::exists(b.infoPath()));

    // A run of its own leaves nothing.
    BackupWriter c;
    // One second later gives a name of its own, so nothing is left behind after the discard.
    QVERIFY(c.open(kTime.addSecs(1)));
    c.discard();
    QVERIFY(!QFile::exists(c.regPath()));
    QVERIFY(!QFile::exists(c.infoPath()));
}

// Runs the tests with a QCoreApplication instead of a GUI application.
QTEST_GUILESS_MAIN(TestBackupFiles)
#include "test_backupfiles.moc"
