// The Wine registry file format on synthetic prefixes: reading every kind of
// line, writing values and keys the way Wine writes them, bad files, and the
// rules of save() (only changed files, atomic, refusals).
#include "platform/wine/wine_registry.h"
#include "wine_registry_format.h"
#include "winetestutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace winetest;

namespace {

// A header is the version line, the line naming the branch the keys are relative to, a blank line
// and the #arch line, four lines in all. The line numbers expected in rejectsBadFiles are counted
// from it. Doubled backslashes in the C++ literal give one escaped backslash in the file.
const QByteArray SystemHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
const QByteArray UserHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
const QByteArray UserDefHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\.Default\n\n#arch=win64\n";
// One section for key "Test" with fixed times. Its leading newline gives the blank line that
// separates sections. Tests check that untouched keys keep these exact times.
const QByteArray KeyLine = "\n[Test] 1797081428\n#time=1dd8a3b16e8e328\n";
// Every system.reg has this key (HKEY_CLASSES_ROOT).
const QByteArray SystemBase = SystemHeader + "\n[Software\\\\Classes] 1797081428\n#time=1dd8a3b16e8e328\n" + KeyLine;

// A prefix folder holding only the three registry files.
class SyntheticPrefix {
public:
    // The default arguments make a loadable prefix: system.reg holds the Classes and Test keys,
    // while user.reg and userdef.reg hold only headers. A failed write records a failure, and
    // QVERIFY returns early from the constructor, so later files are then left unwritten.
    explicit SyntheticPrefix(const QByteArray &system = SystemBase,
                             const QByteArray &user = UserHeader,
                             const QByteArray &userdef = UserDefHeader)
    {
        write("system.reg", system);
        write("user.reg", user);
        write("userdef.reg", userdef);
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    void write(const QString &name, const QByteArray &data) const { QVERIFY(writeFile(file(name), data)); }
    QByteArray read(const QString &name) const { return readFile(file(name)); }
    // The folder path is passed to WineRegistry::load. The error text is copied out only when the
    // caller asks for it.
    std::unique_ptr<WineRegistry> load(std::string *error = nullptr) const
    {
        std::string e;
        auto reg = WineRegistry::load(path().toStdString(), e);
        if (error)
            *error = e;
        return reg;
    }
    // Hidden files are listed too, so stray temporary files from a save cannot escape the
    // folder-content comparisons.
    QStringList entries() const { return QDir(path()).entryList(QDir::Files | QDir::Hidden); }

private:
    QTemporaryDir m_dir;
};

// Only the permission bits, including setuid, setgid and sticky, are kept. The result is 0 when
// stat fails.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file replaced by rename gets a new inode, while one rewritten in place keeps its inode. The
// save tests tell the two apart this way. The result is 0 when stat fails.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The lines of the section of key path (as written, escaped) after its
// "#time" line, up to the next section.
QByteArray sectionBody(const QByteArray &text, const QByteArray &path)
{
    // The trailing space after "]" keeps a path from matching a longer path that starts with it.
    // After the match, the scan skips the "#time" line. The body ends at the next "\n\n[" and
    // keeps its last newline through ++end. Example: "\n[W] 1\n#time=2\n\"n\"=\"x\"\n\n[X] …"
    // gives "\"n\"=\"x\"\n".
    const QByteArray head = "\n[" + path + "] ";
    qsizetype at = text.indexOf(head);
    if (at < 0)
        return "<no section>";
    at = text.indexOf("\n#time=", at + 1);
    at = text.indexOf('\n', at + 1) + 1;
    qsizetype end = text.indexOf("\n\n[", at);
    if (end < 0)
        end = text.size();
    else
        ++end;
    return text.mid(at, end - at);
}

// Key lines and times replaced by placeholders.
QByteArray withoutTimes(QByteArray text)
{
    // Every "] <digits>\n#time=<hex>\n" becomes "] T\n#time=T\n", so expected texts can be written
    // without knowing the clock. The Latin-1 round trip keeps every byte as it was.
    static const QRegularExpression times(QStringLiteral("\\] \\d+\\n#time=[0-9a-f]+\\n"));
    return QString::fromLatin1(text).replace(times, QStringLiteral("] T\n#time=T\n")).toLatin1();
}

// Dividing nanoseconds by 100 gives 100 ns ticks since the Unix epoch. Adding UnixEpochFileTime
// puts the value on the same scale as the "#time" values checked in writesKeysAsWine.
std::uint64_t fileTimeNow()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100)
        + winereg::UnixEpochFileTime;
}

// A child process that holds a write lock on path, as a running wineserver
// holds one on its "lock" file; killed when this object goes.
class LockHolder {
public:
    // The child takes a whole-file write lock, since a zero l_start and l_len cover the file. It
    // reports '1' or '0' over the pipe and then waits for ever. The parent blocks on that byte, so
    // the lock is already in place when the constructor returns. A failed pipe or fork leaves
    // m_pid at -1 and locked() false.
    explicit LockHolder(const QByteArray &path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(path.constData(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const bool locked = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
            const char byte = locked ? '1' : '0';
            if (::write(ready[1], &byte, 1) != 1 || !locked)
                ::_exit(1);
            // A fcntl lock lasts only as long as its process, so the child stays alive until
            // release() kills it.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        m_locked = m_pid > 0 && ::read(ready[0], &byte, 1) == 1 && byte == '1';
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    bool locked() const { return m_locked; }
    pid_t pid() const { return m_pid; }
    // Killing and then reaping the child makes sure the lock is gone before this returns.
    // Resetting m_pid makes a second call, such as the one from the destructor, do nothing.
    void release()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        m_locked = false;
    }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

// Sets an environment variable (or removes it, for a null value) and puts
// the old value back when it goes.
class ScopedEnv {
public:
    // The state is recorded before anything changes. A null value unsets the variable, while an
    // empty but non-null one sets it to empty.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Restores exactly what was there before, and unsets the variable if it was not set then.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name has to outlive this object. String literals are passed
    // here.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// Each *_data slot supplies the rows for the slot of the same name without the suffix.
class TestWineRegistryFormat : public QObject {
    Q_OBJECT

private slots:
    void readsValues_data();
    void readsValues();
    void writesValuesAsWine_data();
    void writesValuesAsWine();
    void writesKeysAsWine();
    void wineWrittenFileRoundTrips();
    void rejectsBadFiles_data();
    void rejectsBadFiles();
    void parserSurvivesDamagedText();
    void savesOnlyChangedFilesAtomically();
    void refusesFilesChangedOnDisk();
    void refusesWhileServerLockIsHeld();
    void findsServerWhereWineKeepsIt_data();
    void findsServerWhereWineKeepsIt();
    void refusesRegistryFilesThatAreNoFiles_data();
    void refusesRegistryFilesThatAreNoFiles();
    void createsMissingUserFiles();
};

void TestWineRegistryFormat::readsValues_data()
{
    // line is the value text placed under [Test]; name, type and data are what a query for it must
    // return.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("string") << QByteArray("\"a\"=\"xyz\"") << "a" << 1u << utf16Bytes("xyz");
    QTest::newRow("default value") << QByteArray("@=\"d\"") << "" << 1u << utf16Bytes("d");
    QTest::newRow("empty name is default") << QByteArray("\"\"=\"d\"") << "" << 1u << utf16Bytes("d");
    QTest::newRow("C escapes") << QByteArray(R"("e"="\\ \" \a\b\t\n\v\f\r\e")") << "e" << 1u
                               << utf16Bytes(QString::fromUtf16(u"\\ \" \a\b\t\n\v\f\r\x1b"));
    // An octal escape takes at most three octal digits. So "\0015" is 0x01 then '5', "\28" is 0x02
    // then '8', since 8 is not octal, and "\0377" is 0x1f then '7'.
    QTest::newRow("octal") << QByteArray(R"("o"="\0015\28\101\0377")") << "o" << 1u
                           << utf16Bytes(QString::fromUtf16(u"\x01" u"5\x02" u"8A\x1f" u"7"));
    // A \x escape takes up to four hex digits: "\x00e9a" is U+00E9 then 'a', "\xe9g" stops at 'g',
    // and "\x4e2d1" is U+4E2D then '1'. The two escaped surrogate halves read as one code point.
    QTest::newRow("hex escapes and surrogates")
        << QByteArray(R"("x"="\x00e9a\xe9g\x4e2d1\xd83c\xdf0e\x100")") << "x" << 1u
        << utf16Bytes(QString::fromUtf16(u"\u00e9a\u00e9g\u4e2d" u"1\U0001F30E\u0100"));
    QTest::newRow("unknown escapes stand for the character")
        << QByteArray(R"("u"="\q\[\]\xz")") << "u" << 1u << utf16Bytes("q[]xz");
    QTest::newRow("escaped name") << QByteArray(R"("q\"n\\a[m]e="="v")") << "q\"n\\a[m]e=" << 1u
                                  << utf16Bytes("v");
    QTest::newRow("non-ASCII name") << QByteArray(R"("\xe9t\xe9"="v")") << QString::fromUtf16(u"\u00e9t\u00e9")
                                    << 1u << utf16Bytes("v");
    QTest::newRow("UTF-8 text") << QByteArray("\"u\"=\"caf\xc3\xa9 \xf0\x9f\x8c\x8e\"") << "u" << 1u
                                << utf16Bytes(QString::fromUtf16(u"caf\u00e9 \U0001F30E"));
    QTest::newRow("str:") << QByteArray(R"("s"=str:"x")") << "s" << 1u << utf16Bytes("x");
    QTest::newRow("expand string") << QByteArray(R"("p"=str(2):"%PATH%")") << "p" << 2u << utf16Bytes("%PATH%");
    // The two "\0" escapes plus the string's closing NUL give 'a',0,'b',0,0 in UTF-16, ten bytes.
    QTest::newRow("multi string") << QByteArray(R"("m"=str(7):"a\0b\0")") << "m" << 7u
                                  << QByteArray::fromHex("61000000620000000000");
    // The dword text is read as a number and stored little-endian, so 0000002a becomes 2a 00 00
    // 00.
    QTest::newRow("dword") << QByteArray("\"d\"=dword:0000002a") << "d" << 4u << QByteArray::fromHex("2a000000");
    QTest::newRow("binary") << QByteArray("\"b\"=hex:01,02,ff") << "b" << 3u << QByteArray::fromHex("0102ff");
    QTest::newRow("empty binary") << QByteArray("\"b\"=hex:") << "b" << 3u << QByteArray();
    QTest::newRow("qword") << QByteArray("\"q\"=hex(b):88,77,66,55,44,33,22,11") << "q" << 11u
                           << QByteArray::fromHex("8877665544332211");
    QTest::newRow("large type") << QByteArray("@=hex(ffff0007):03,00,00,00") << "" << 0xffff0007u
                                << QByteArray::fromHex("03000000");
    // A backslash before the line end continues the hex list, and the spaces that open the next
    // line are skipped.
    QTest::newRow("wrapped hex") << QByteArray("\"w\"=hex:01,02,\\\n  03,04,\\\n  05") << "w" << 3u
                                 << QByteArray::fromHex("0102030405");
    // The type comes from the hex in parentheses, so type 1 data can be given as raw bytes without
    // a terminator.
    QTest::newRow("unterminated string as hex") << QByteArray("\"h\"=hex(1):41,00,42,00") << "h" << 1u
                                                << QByteArray::fromHex("41004200");
    QTest::newRow("CRLF line ends") << QByteArray("\"c\"=hex:01,\\\r\n  02\r") << "c" << 3u
                                    << QByteArray::fromHex("0102");
    // Names match without regard to case, so the dword line replaces the string of the same name.
    QTest::newRow("later value of the same name wins")
        << QByteArray("\"dup\"=\"one\"\n\"DUP\"=dword:00000002") << "dup" << 4u << QByteArray::fromHex("02000000");
}

void TestWineRegistryFormat::readsValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(uint, type);
    QFETCH(QByteArray, data);

    // The line is appended right after SystemBase's "Test" section, so the value lands in
    // HKLM\Test.
    SyntheticPrefix prefix(SystemBase + line + "\n");
    std::string error;
    auto reg = prefix.load(&error);
    QVERIFY2(reg, error.c_str());
    std::uint32_t gotType = 0;
    QByteArray got;
    QVERIFY(query(*reg, HKeyLocalMachine, "Test", name, gotType, got));
    QCOMPARE(gotType, std::uint32_t(type));
    QCOMPARE(got.toHex(), data.toHex());
}

void TestWineRegistryFormat::writesValuesAsWine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    // hundred holds bytes 0..99. threeHundred holds 0..255 and then 0..43, through i & 0xFF.
    QByteArray hundred, threeHundred;
    for (int i = 0; i < 300; ++i) {
        if (i < 100)
            hundred.append(char(i));
        threeHundred.append(char(i & 0xFF));
    }

    QTest::newRow("terminated string") << "n" << 1u << utf16Bytes("xyz") << QByteArray(R"("n"="xyz")");
    QTest::newRow("default value") << "" << 1u << utf16Bytes("d") << QByteArray(R"(@="d")");
    // Two bytes, just the terminator, still give a quoted empty string.
    QTest::newRow("NUL only") << "n" << 1u << utf16Bytes("") << QByteArray(R"("n"="")");
    // Data that cannot round-trip as a quoted string is written as hex(1), whether it lacks a
    // terminator, has an odd length or is empty.
    QTest::newRow("unterminated string") << "n" << 1u << utf16Bytes("AB", false)
                                         << QByteArray("\"n\"=hex(1):41,00,42,00");
    QTest::newRow("odd length string") << "n" << 1u << QByteArray::fromHex("410042")
                                       << QByteArray("\"n\"=hex(1):41,00,42");
    QTest::newRow("empty string data") << "n" << 1u << QByteArray() << QByteArray("\"n\"=hex(1):");
    QTest::newRow("expand string") << "n" << 2u << utf16Bytes("%a%") << QByteArray(R"("n"=str(2):"%a%")");
    QTest::newRow("multi string") << "n" << 7u << QByteArray::fromHex("61000000620000000000")
                                  << QByteArray(R"("n"=str(7):"a\0b\0")");
    // After a NUL comes '1', a digit the reader would take into the escape, so the NUL is written
    // as "\000". Before '8', which is not octal, "\0" is enough.
    QTest::newRow("NUL before a digit") << "n" << 7u << QByteArray::fromHex("6100000031000000380000000000")
                                        << QByteArray(R"("n"=str(7):"a\0001\08\0")");
    QTest::newRow("unterminated multi string") << "n" << 7u << QByteArray::fromHex("610000006200")
                                               << QByteArray("\"n\"=hex(7):61,00,00,00,62,00");
    // 0x01 before '5' needs "\001", while 0x1f before '8' fits in "\37". DEL and brackets are
    // written as they are.
    QTest::newRow("escapes")
        << "n" << 1u << utf16Bytes(QString::fromUtf16(u"\\\"\a\b\t\n\v\f\r\x1b\x01" u"5\x1f" u"8\x7f[]"))
        << QByteArray("\"n\"=\"\\\\\\\"\\a\\b\\t\\n\\v\\f\\r\\e\\0015\\378\x7f[]\"");
    QTest::newRow("non-ASCII") << "n" << 1u << utf16Bytes(QString::fromUtf16(u"\u00e9a\u00e9g\u4e2d" u"1\U0001F30E\u0100"))
                               << QByteArray(R"("n"="\x00e9a\xe9g\x4e2d1\xd83c\xdf0e\x100")");
    QTest::newRow("name with quote, backslash, brackets") << "q\"n\\a[m]e=" << 1u << utf16Bytes("v")
                                                        << QByteArray(R"("q\"n\\a[m]e="="v")");
    // Only exactly four bytes of type 4 become dword:. Three bytes, or type 5 even with four
    // bytes, fall back to hex(n).
    QTest::newRow("dword") << "n" << 4u << QByteArray::fromHex("78563412") << QByteArray("\"n\"=dword:12345678");
    QTest::newRow("short dword") << "n" << 4u << QByteArray::fromHex("785634") << QByteArray("\"n\"=hex(4):78,56,34");
    QTest::newRow("big endian dword") << "n" << 5u << QByteArray::fromHex("78563412")
                                      << QByteArray("\"n\"=hex(5):78,56,34,12");
    QTest::newRow("qword") << "n" << 11u << QByteArray::fromHex("8877665544332211")
                           << QByteArray("\"n\"=hex(b):88,77,66,55,44,33,22,11");
    QTest::newRow("none, empty") << "n" << 0u << QByteArray() << QByteArray("\"n\"=hex(0):");
    QTest::newRow("empty binary") << "n" << 3u << QByteArray() << QByteArray("\"n\"=hex:");
    QTest::newRow("large type") << "n" << 0x100u << QByteArray("ab") << QByteArray("\"n\"=hex(100):61,62");
    // Both as Wine 8 wrote them.
    QTest::newRow("wrapped binary") << "big" << 3u << threeHundred
        << QByteArray("\"big\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\n"
                      "  17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,\\\n"
                      "  30,31,32,33,34,35,36,37,38,39,3a,3b,3c,3d,3e,3f,40,41,42,43,44,45,46,47,48,\\\n"
                      "  49,4a,4b,4c,4d,4e,4f,50,51,52,53,54,55,56,57,58,59,5a,5b,5c,5d,5e,5f,60,61,\\\n"
                      "  62,63,64,65,66,67,68,69,6a,6b,6c,6d,6e,6f,70,71,72,73,74,75,76,77,78,79,7a,\\\n"
                      "  7b,7c,7d,7e,7f,80,81,82,83,84,85,86,87,88,89,8a,8b,8c,8d,8e,8f,90,91,92,93,\\\n"
                      "  94,95,96,97,98,99,9a,9b,9c,9d,9e,9f,a0,a1,a2,a3,a4,a5,a6,a7,a8,a9,aa,ab,ac,\\\n"
                      "  ad,ae,af,b0,b1,b2,b3,b4,b5,b6,b7,b8,b9,ba,bb,bc,bd,be,bf,c0,c1,c2,c3,c4,c5,\\\n"
                      "  c6,c7,c8,c9,ca,cb,cc,cd,ce,cf,d0,d1,d2,d3,d4,d5,d6,d7,d8,d9,da,db,dc,dd,de,\\\n"
                      "  df,e0,e1,e2,e3,e4,e5,e6,e7,e8,e9,ea,eb,ec,ed,ee,ef,f0,f1,f2,f3,f4,f5,f6,f7,\\\n"
                      "  f8,f9,fa,fb,fc,fd,fe,ff,00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,\\\n"
                      "  11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,\\\n"
                      "  2a,2b");
    // The tenth é is written "\x00e9" because the next character, 'b', is a hex digit. The first
    // line counts the escaped name: 1+36+12+1+5 characters plus 8 bytes of 3 characters is 79, the
    // same as the 10+23×3 of the row above, before the backslash.
    QTest::newRow("wrapping counts escaped name")
        << QString::fromUtf16(u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9" u"bignon") << 3u << hundred
        << QByteArray("\"\\xe9\\xe9\\xe9\\xe9\\xe9\\xe9\\xe9\\xe9\\xe9\\x00e9bignon\"=hex:00,01,02,03,04,05,06,07,\\\n"
                      "  08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,\\\n"
                      "  21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,30,31,32,33,34,35,36,37,38,39,\\\n"
                      "  3a,3b,3c,3d,3e,3f,40,41,42,43,44,45,46,47,48,49,4a,4b,4c,4d,4e,4f,50,51,52,\\\n"
                      "  53,54,55,56,57,58,59,5a,5b,5c,5d,5e,5f,60,61,62,63");
}

void TestWineRegistryFormat::writesValuesAsWine()
{
    QFETCH(QString, name);
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);

    // Each row writes one value into a new key W of the machine hive, compares its section text,
    // and then checks that a save and reload give the same value back.
    SyntheticPrefix prefix;
    auto reg = prefix.load();
    QVERIFY(reg);
    QCOMPARE(set(*reg, HKeyLocalMachine, "W", name, type, data), err::Success);
    const QByteArray text = QByteArray::fromStdString(reg->hiveText(WineRegistry::Hive::System));
    QCOMPARE(sectionBody(text, "W"), expected + "\n");

    // What was written reads back unchanged.
    std::string error;
    QVERIFY2(reg->save(error), error.c_str());
    auto again = prefix.load(&error);
    QVERIFY2(again, error.c_str());
    std::uint32_t gotType = 0;
    QByteArray got;
    QVERIFY(query(*again, HKeyLocalMachine, "W", name, gotType, got));
    QCOMPARE(gotType, std::uint32_t(type));
    QCOMPARE(got.toHex(), data.toHex());
}

void TestWineRegistryFormat::writesKeysAsWine()
{
    SyntheticPrefix prefix;
    auto reg = prefix.load();
    QVERIFY(reg);
    // before and after bracket every key creation, so each new key's time has to fall between
    // them.
    const std::uint64_t before = fileTimeNow();
    for (const char *path : {"Lay\\a\\b", "Lay\\Zed", "Lay\\_u", "Lay\\br[a]ck\"et", "Lay\\x"}) {
        ScopedKey key(*reg);
        QCOMPARE(reg->createKey(HKeyLocalMachine, u16(QString::fromLatin1(path)), KeyAllAccess, key.out()),
                 err::Success);
    }
    {
        ScopedKey key(*reg);
        QCOMPARE(reg->createKey(HKeyLocalMachine, u"Lay\\\u00e9" u"1", KeyAllAccess, key.out()), err::Success);
    }
    // Values are written sorted by lower-cased name whatever their order of
    // creation ('_' sorts before letters there, unlike in enumeration).
    for (const char *name : {"Zeta", "alpha", "_u"})
        QCOMPARE(set(*reg, HKeyLocalMachine, "Lay", name, 4, QByteArray(4, '\0')), err::Success);
    const std::uint64_t after = fileTimeNow();

    const QByteArray text = QByteArray::fromStdString(reg->hiveText(WineRegistry::Hive::System));
    // Sections come sorted without regard to case, with "_" first and the escaped é last among
    // Lay's subkeys. In key names, backslashes and brackets are escaped but the quote is not, and
    // é before '1' takes four hex digits.
    const QByteArray expected = SystemHeader + "\n[Lay] T\n#time=T\n"
                                               "\"_u\"=dword:00000000\n"
                                               "\"alpha\"=dword:00000000\n"
                                               "\"Zeta\"=dword:00000000\n"
                                               "\n[Lay\\\\_u] T\n#time=T\n"
                                               "\n[Lay\\\\a\\\\b] T\n#time=T\n" // Lay\a is implied
                                               "\n[Lay\\\\br\\[a\\]ck\"et] T\n#time=T\n"
                                               "\n[Lay\\\\x] T\n#time=T\n"
                                               "\n[Lay\\\\Zed] T\n#time=T\n"
                                               "\n[Lay\\\\\\x00e91] T\n#time=T\n"
                                               "\n[Software\\\\Classes] T\n#time=T\n"
                                               "\n[Test] T\n#time=T\n";
    QCOMPARE(withoutTimes(text), expected);

    // New keys carry the time of their change; the untouched key keeps its own.
    const QRegularExpression section(QStringLiteral("\\[((?:[^\\]\\\\]|\\\\.)*)\\] (\\d+)\\n#time=([0-9a-f]+)"));
    auto it = section.globalMatch(QString::fromLatin1(text));
    int checked = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        const std::uint64_t time = m.captured(3).toULongLong(nullptr, 16);
        QCOMPARE(m.captured(2).toULongLong(),
                 (time - winereg::UnixEpochFileTime) / winereg::FileTimeTicksPerSecond);
        if (!m.captured(1).startsWith(QLatin1String("Lay"))) {
            QCOMPARE(m.captured(3), QStringLiteral("1dd8a3b16e8e328"));
        } else {
            QVERIFY(time >= before && time <= after);
            ++checked;
        }
    }
    // That is seven sections under Lay: Lay itself and the six created leaves. Lay\a has no
    // section of its own while it has a subkey and no values.
    QCOMPARE(checked, 7);

    // A key whose last subkey goes away gets a section of its own.
    QCOMPARE(reg->deleteKey(HKeyLocalMachine, u"Lay\\a\\b"), err::Success);
    const QByteArray later = withoutTimes(QByteArray::fromStdString(reg->hiveText(WineRegistry::Hive::System)));
    QVERIFY(later.contains("\n[Lay\\\\_u] T\n#time=T\n\n[Lay\\\\a] T\n#time=T\n\n[Lay\\\\br"));
}

void TestWineRegistryFormat::wineWrittenFileRoundTrips()
{
    // user.reg as Wine 8 wrote it after a program had set odd values, a key
    // with a class and a link key.
    const QByteArray fixture = readFile(QFINDTESTDATA("data/user-wine-written.reg"));
    QVERIFY(!fixture.isEmpty());
    // The fixture becomes user.reg. Parsing it and writing it out again must give the same bytes.
    SyntheticPrefix prefix(SystemBase, fixture);
    std::string error;
    auto reg = prefix.load(&error);
    QVERIFY2(reg, error.c_str());
    QCOMPARE(QByteArray::fromStdString(reg->hiveText(WineRegistry::Hive::User)), fixture);

    // Forced rewrite of every file gives the same bytes.
    const QByteArray system = prefix.read("system.reg");
    const QByteArray userdef = prefix.read("userdef.reg");
    // SaveScope::All writes every file even without changes. Unchanged content must then come out
    // byte for byte as before.
    QVERIFY2(reg->save(error, WineRegistry::SaveScope::All), error.c_str());
    QCOMPARE(prefix.read("user.reg"), fixture);
    QCOMPARE(prefix.read("system.reg"), system);
    QCOMPARE(prefix.read("userdef.reg"), userdef);

    std::uint32_t type = 0;
    QByteArray data;
    QVERIFY(query(*reg, HKeyCurrentUser, "PPExp", "ctl", type, data));
    QCOMPARE(data.size(), 66);
    QVERIFY(query(*reg, HKeyCurrentUser, "PPExp", "sznul", type, data));
    QCOMPARE(data.toHex(), QByteArray("4100000042000000"));
    // The link key leads to its target.
    QCOMPARE(set(*reg, HKeyCurrentUser, "PPExp\\lnk", "via link", 4, QByteArray(4, '\1')), err::Success);
    QVERIFY(query(*reg, HKeyCurrentUser, "PPExp\\akey", "via link", type, data));
    {
        // The nodes are read directly, so the registry's lock is held shared for as long as the
        // node pointers are used.
        std::shared_lock<std::shared_mutex> guard(reg->lock());
        const RegNode *node = reg->findNode(u"\\Registry\\User\\S-1-5-21-0-0-0-1000\\PPExp\\withclass");
        QVERIFY(node);
        QCOMPARE(qs(node->className), QString::fromUtf16(u"My\"Class\\\u00e9"));
        const RegNode *link = reg->findNode(u"\\Registry\\User\\S-1-5-21-0-0-0-1000\\PPExp\\lnk");
        QVERIFY(link && (link->flags & RegNode::Link));
        QCOMPARE(qs(link->className), QStringLiteral("cls"));
    }
}

void TestWineRegistryFormat::rejectsBadFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("where");

    const QByteArray key = "\n[K] 1\n";
    QTest::newRow("empty file") << "system.reg" << QByteArray() << "system.reg:1: ";
    QTest::newRow("other version") << "system.reg" << QByteArray("WINE REGISTRY Version 1\n") << "system.reg:1: ";
    QTest::newRow("binary junk") << "user.reg" << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10) << "user.reg:1: ";
    QTest::newRow("last line cut off") << "system.reg" << SystemHeader + key + "\"a\"=\"abc\"" << "system.reg:7: ";
    QTest::newRow("unterminated string") << "system.reg" << SystemHeader + key + "\"a\"=\"abc\n" << "system.reg:7: ";
    QTest::newRow("hex continued past the end") << "system.reg" << SystemHeader + key + "\"b\"=hex:01,\\\n"
                                                << "system.reg:7: ";
    QTest::newRow("bad hex") << "userdef.reg" << UserDefHeader + key + "\"b\"=hex:01,0g\n" << "userdef.reg:7: ";
    QTest::newRow("bad hex type") << "system.reg" << SystemHeader + key + "\"b\"=hex(zz):01\n" << "system.reg:7: ";
    QTest::newRow("bad dword") << "system.reg" << SystemHeader + key + "\"d\"=dword:xyz\n" << "system.reg:7: ";
    QTest::newRow("unknown data") << "system.reg" << SystemHeader + key + "\"d\"=foo\n" << "system.reg:7: ";
    QTest::newRow("value before any key") << "system.reg" << SystemHeader + "\"d\"=\"x\"\n" << "system.reg:5: ";
    QTest::newRow("key without ]") << "system.reg" << SystemHeader + "\n[Software\\\\x 1\n" << "system.reg:6: ";
    // The file holds two escaped backslashes in a row, which gives an empty component between "a"
    // and "b".
    QTest::newRow("empty key name") << "system.reg" << SystemHeader + "\n[a\\\\\\\\b] 1\n" << "system.reg:6: ";
    QTest::newRow("junk after key") << "system.reg" << SystemHeader + "\n[a] 1 x\n" << "system.reg:6: ";
    QTest::newRow("junk line") << "system.reg" << SystemHeader + key + "garbage\n" << "system.reg:7: ";
    QTest::newRow("bad UTF-8") << "system.reg" << SystemHeader + key + "\"u\"=\"\xc3\x28\"\n" << "system.reg:7: ";
    QTest::newRow("time before any key") << "system.reg" << SystemHeader + "#time=1\n" << "system.reg:5: ";
    QByteArray deep = SystemHeader + "\n[k";
    for (int i = 0; i < 600; ++i)
        deep += "\\\\k";
    QTest::newRow("nested too deep") << "system.reg" << deep + "] 1\n" << "system.reg:6: ";
    // One level deeper than a key can be created at (512 below \Registry;
    // the machine hive is level 1, a user's hive level 2), so that no key
    // loads that a restore could not put back.
    auto chain = [](int levels) -> QByteArray {
        QByteArray path = "k";
        for (int i = 1; i < levels; ++i)
            path += "\\\\k";
        return "\n[" + path + "] 1\n";
    };
    // chain(512) puts 512 components under the machine hive at level 1, reaching level 513. The
    // user hive starts at level 2, so chain(511) reaches the same level.
    QTest::newRow("system key at level 513") << "system.reg" << SystemHeader + chain(512)
                                             << "system.reg:6: ";
    QTest::newRow("user key at level 513") << "user.reg" << UserHeader + chain(511) << "user.reg:6: ";
    QTest::newRow("key name of 256 characters")
        << "system.reg" << SystemHeader + "\n[a\\\\" + QByteArray(256, 'n') + "] 1\n" << "system.reg:6: ";
    QTest::newRow("user file of another branch")
        << "user.reg" << QByteArray("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n")
        << "user.reg:2: ";
}

void TestWineRegistryFormat::rejectsBadFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, where);

    // Only one file is replaced. The rest of the prefix stays valid, so the refusal comes from
    // that file alone.
    SyntheticPrefix prefix;
    prefix.write(file, content);
    const QStringList before = prefix.entries();
    std::string error;
    QVERIFY(!prefix.load(&error));
    // The error has to name the file's full path and the line, in the "path:line: " form.
    QVERIFY2(QString::fromStdString(error).contains(QDir(prefix.path()).filePath(where)), error.c_str());
    // A refused load must neither create files in the folder nor change the bad file.
    QCOMPARE(prefix.entries(), before);
    QCOMPARE(prefix.read(file), content);
}

void TestWineRegistryFormat::parserSurvivesDamagedText()
{
    // One text with escapes of both kinds, a multi string, a dword, wrapped hex, an escaped key
    // name, a class and a link, so that damage at any offset hits every part of the grammar.
    const QByteArray valid = SystemBase
        + "\"a\"=\"x\\\\y \\\"q\\\" \\x00e9a\\0015\"\n@=str(7):\"a\\0b\\0\"\n"
          "\"d\"=dword:0000002a\n\"h\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,\\\n"
          "  14,15,16\n\n[Test\\\\sub\\[1\\]] 1797081428\n#time=1dd8a3b16e8e328\n#class=\"c\"\n#link\n"
          "\"SymbolicLinkValue\"=hex(6):5c,00\n";
    const std::string validText = valid.toStdString();
    const int lines = int(valid.count('\n'));

    auto check = [&](std::string_view text, const char *what, int at) {
        RegNode root;
        winereg::HiveHeader header;
        winereg::ParseError error;
        // A refusal must give a message and a line from 1 to lines + 2. The slack covers one
        // newline added by an insertion and a last line without a newline.
        if (!winereg::parseHive(text, root, header, error)) {
            if (error.line < 1 || error.line > lines + 2 || error.what.empty())
                QFAIL(qPrintable(QStringLiteral("%1 at %2: bad error line %3").arg(QLatin1String(what)).arg(at).arg(error.line)));
            return;
        }
        // Whatever was accepted writes out and reads back to the same text.
        std::string once;
        // A second write must equal the first, so whatever the parser accepts writes out in a form
        // that stays the same from then on.
        winereg::writeHive(root, header, once);
        RegNode again;
        winereg::HiveHeader header2;
        if (!winereg::parseHive(once, again, header2, error))
            QFAIL(qPrintable(QStringLiteral("%1 at %2: own output rejected: %3").arg(QLatin1String(what)).arg(at).arg(QString::fromStdString(error.what))));
        std::string twice;
        winereg::writeHive(again, header2, twice);
        if (once != twice)
            QFAIL(qPrintable(QStringLiteral("%1 at %2: output not stable").arg(QLatin1String(what)).arg(at)));
    };

    // Every prefix is tried, including the empty text. A cut right after a newline may be accepted
    // or refused, so only the run through check() applies to it.
    for (std::size_t cut = 0; cut < validText.size(); ++cut) {
        const std::string_view text(validText.data(), cut);
        check(text, "cut", int(cut));
        // A file cut inside a line is always refused.
        if (cut > 0 && validText[cut - 1] != '\n') {
            RegNode root;
            winereg::HiveHeader header;
            winereg::ParseError error;
            QVERIFY2(!winereg::parseHive(text, root, header, error), qPrintable(QString::number(cut)));
        }
    }
    // Each byte is tried once overwritten and once with a character inserted before it. The
    // characters are the format's syntax characters, a newline, a NUL, a byte that is not valid
    // UTF-8 and a plain letter.
    const char replacements[] = {'"', '\\', '[', ']', '\n', '\0', '\xff', ',', 'x', '#'};
    for (std::size_t at = 0; at < validText.size(); ++at) {
        for (char c : replacements) {
            std::string text = validText;
            text[at] = c;
            check(text, "replaced", int(at));
            text.insert(at, 1, c);
            check(text, "inserted", int(at));
        }
    }
}

void TestWineRegistryFormat::savesOnlyChangedFilesAtomically()
{
    // user.reg gets a key and then mode 0640, so the test can show that a rewrite keeps the mode.
    SyntheticPrefix prefix(SystemBase, UserHeader + KeyLine, UserDefHeader);
    QFile::setPermissions(prefix.file("user.reg"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    auto reg = prefix.load();
    QVERIFY(reg);
    QVERIFY(!reg->hasUnsavedChanges());
    const ino_t system = inodeOf(prefix.file("system.reg"));
    const ino_t user = inodeOf(prefix.file("user.reg"));
    const ino_t userdef = inodeOf(prefix.file("userdef.reg"));

    std::string error;
    QVERIFY2(reg->save(error), error.c_str());
    // With nothing changed, a save writes nothing, and the file keeps its inode.
    QCOMPARE(inodeOf(prefix.file("user.reg")), user); // nothing to write

    QCOMPARE(set(*reg, HKeyCurrentUser, "Test", "v", 1, utf16Bytes("x")), err::Success);
    QVERIFY(reg->hasUnsavedChanges());
    QVERIFY2(reg->save(error), error.c_str());
    QVERIFY(!reg->hasUnsavedChanges());
    // Only the changed hive is replaced: user.reg gets a new inode from the rename, while the
    // other two keep theirs.
    QVERIFY(inodeOf(prefix.file("user.reg")) != user); // replaced by rename
    QCOMPARE(inodeOf(prefix.file("system.reg")), system);
    QCOMPARE(inodeOf(prefix.file("userdef.reg")), userdef);
    QCOMPARE(modeOf(prefix.file("user.reg")), mode_t(0640));
    QCOMPARE(prefix.entries(), QStringList({"system.reg", "user.reg", "userdef.reg"}));
    QVERIFY(prefix.read("user.reg").contains("\n\"v\"=\"x\"\n"));

    // Deleting a key counts as a change of its file; the key that held it
    // gets a new time.
    const QByteArray system0 = prefix.read("system.reg");
    QCOMPARE(set(*reg, HKeyLocalMachine, "Test\\Sub", "v", 4, QByteArray(4, '\0')), err::Success);
    QVERIFY2(reg->save(error), error.c_str());
    // A failed delete changes nothing and leaves no unsaved changes.
    QCOMPARE(reg->deleteKey(HKeyUsers, u".Default\\Nothing"), err::FileNotFound);
    QVERIFY(!reg->hasUnsavedChanges());
    QCOMPARE(reg->deleteKey(HKeyLocalMachine, u"Test\\Sub"), err::Success);
    QVERIFY(reg->hasUnsavedChanges());
    QVERIFY2(reg->save(error), error.c_str());
    // After the delete, the text equals the earlier save except for times: Test, which held Sub,
    // has a new time.
    QCOMPARE(withoutTimes(prefix.read("system.reg")), withoutTimes(system0));
    QVERIFY(prefix.read("system.reg") != system0);

    // Temporary files of a save that was killed before its rename go with
    // the next successful save; other files stay.
    prefix.write("system.reg.new-a1B2c3", "partial");
    prefix.write("user.reg.new-zzzzzz", "");
    prefix.write("user.reg.new-kept", "not ours");
    QCOMPARE(set(*reg, HKeyCurrentUser, "Test", "w", 1, utf16Bytes("y")), err::Success);
    QVERIFY2(reg->save(error), error.c_str());
    QCOMPARE(prefix.entries(), QStringList({"system.reg", "user.reg", "user.reg.new-kept", "userdef.reg"}));
}

void TestWineRegistryFormat::refusesFilesChangedOnDisk()
{
    SyntheticPrefix prefix;
    auto reg = prefix.load();
    QVERIFY(reg);
    std::string error;

    // Same content with a new time is no change.
    const QByteArray user = prefix.read("user.reg");
    QTest::qSleep(10);
    prefix.write("user.reg", user);
    QCOMPARE(set(*reg, HKeyCurrentUser, "Mine", "v", 4, QByteArray(4, '\0')), err::Success);
    QVERIFY2(reg->save(error), error.c_str());

    // Another writer's change to system.reg: a change of ours there is refused,
    // one to another file is not.
    const QByteArray theirs = SystemBase + "\"theirs\"=\"1\"\n";
    prefix.write("system.reg", theirs);
    QCOMPARE(set(*reg, HKeyLocalMachine, "Mine", "v", 4, QByteArray(4, '\0')), err::Success);
    QCOMPARE(set(*reg, HKeyUsers, ".Default\\Mine", "v", 4, QByteArray(4, '\0')), err::Success);
    // When one changed hive's file was changed by another writer, the whole save is refused.
    // userdef.reg is not written either, and the changes stay pending.
    QVERIFY(!reg->save(error));
    QVERIFY2(QString::fromStdString(error).contains(prefix.file("system.reg") + " changed on disk"), error.c_str());
    QCOMPARE(prefix.read("system.reg"), theirs);
    QCOMPARE(prefix.read("userdef.reg"), UserDefHeader); // nothing written at all
    QVERIFY(reg->hasUnsavedChanges());

    // Removed files count as changed too.
    QVERIFY(QFile::remove(prefix.file("system.reg")));
    QVERIFY(!reg->save(error));
    QVERIFY(!QFile::exists(prefix.file("system.reg")));
    QCOMPARE(prefix.entries(), QStringList({"user.reg", "userdef.reg"}));
}

void TestWineRegistryFormat::refusesWhileServerLockIsHeld()
{
    SyntheticPrefix prefix;
    auto reg = prefix.load();
    QVERIFY(reg);
    // The pending change makes the save below try to write, so the refusal can be seen.
    QCOMPARE(set(*reg, HKeyCurrentUser, "Mine", "v", 4, QByteArray(4, '\0')), err::Success);
    const QByteArray userBefore = prefix.read("user.reg");

    // A server folder as some Wine builds make it, and a process that holds
    // the lock the way a running wineserver does.
    char parent[] = "/tmp/wine-pptestXXXXXX";
    QVERIFY(::mkdtemp(parent));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(prefix.path()).constData(), &st), 0);
    // The server folder is named server-<dev>-<inode> of the prefix folder, both in hex, inside a
    // /tmp/wine-* parent.
    const QString serverDir = QStringLiteral("%1/server-%2-%3")
                                  .arg(QLatin1String(parent))
                                  .arg(qulonglong(st.st_dev), 0, 16)
                                  .arg(qulonglong(st.st_ino), 0, 16);
    QVERIFY(QDir().mkpath(serverDir));
    const QByteArray lockPath = QFile::encodeName(serverDir + "/lock");
    QVERIFY(writeFile(QString::fromLocal8Bit(lockPath), QByteArray()));
    // A lock file that no process holds does not count as a running server.
    QVERIFY(!wineServerRunning(prefix.path().toStdString()));

    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    // The child locks the file the same way LockHolder does, and the pipe byte tells the parent
    // that the lock is held.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(lockPath.constData(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool locked = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
        const char byte = locked ? '1' : '0';
        if (::write(ready[1], &byte, 1) != 1 || !locked)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    QVERIFY(child > 0);
    ::close(ready[1]);
    char byte = 0;
    const bool childLocked = ::read(ready[0], &byte, 1) == 1 && byte == '1';
    ::close(ready[0]);

    std::string detail;
    const bool running = wineServerRunning(prefix.path().toStdString(), &detail);
    std::string error;
    // The save is tried while the child holds the lock. The child is killed before any QVERIFY,
    // since a failing check returns at once and would leave it running.
    const bool saved = reg->save(error);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    QVERIFY(childLocked);
    QVERIFY(running);
    // The detail must name the process that holds the lock, by its pid.
    QVERIFY2(detail.find(std::to_string(child)) != std::string::npos, detail.c_str());
    QVERIFY(!saved);
    const std::string dir = prefix.path().toStdString();
    QCOMPARE(QString::fromStdString(error),
             QString::fromStdString("Wine is running in the prefix " + dir
                                    + "; close its programs or run `wineserver -k` (WINEPREFIX=" + dir
                                    + "), then try again."));
    QCOMPARE(prefix.read("user.reg"), userBefore);

    // Once the child is gone the lock is free, and the same pending change now saves.
    QVERIFY(!wineServerRunning(prefix.path().toStdString()));
    QVERIFY2(reg->save(error), error.c_str());
    QVERIFY(prefix.read("user.reg").contains("[Mine]"));
    QDir(QString::fromLatin1(parent)).removeRecursively();
}

void TestWineRegistryFormat::findsServerWhereWineKeepsIt_data()
{
    // parent: the folder that holds server-<dev>-<inode>; "$TMPDIR" is a
    // private temporary folder, "$UID" this user; XXXXXX is filled by
    // mkdtemp. recorded: the prefix's "wineserver" file names the parent.
    QTest::addColumn<bool>("tmpdirSet");
    // parent is a path pattern. "$TMPDIR", "$UID" and XXXXXX are filled in by the test.
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("recorded");

    QTest::newRow("Debian, TMPDIR") << true << "$TMPDIR/wine-XXXXXX" << true;
    QTest::newRow("Debian, TMPDIR, no record") << true << "$TMPDIR/wine-XXXXXX" << false;
    QTest::newRow("recorded name only") << true << "$TMPDIR/pp-odd-XXXXXX" << true;
    QTest::newRow("recorded name in /tmp") << false << "/tmp/pp-odd-XXXXXX" << true;
    QTest::newRow("pam_tmpdir folder, TMPDIR unset") << false << "/tmp/user/$UID/wine-XXXXXX" << true;
    QTest::newRow("Debian, /tmp") << false << "/tmp/wine-XXXXXX" << false;
    QTest::newRow("upstream, uid folder") << true << "/tmp/.wine-$UID" << false;
}

void TestWineRegistryFormat::findsServerWhereWineKeepsIt()
{
    QFETCH(bool, tmpdirSet);
    QFETCH(QString, parent);
    QFETCH(bool, recorded);

    SyntheticPrefix prefix;
    QTemporaryDir tmpdir;
    QVERIFY(tmpdir.isValid());
    // TMPDIR is set to the private folder or unset for this row, and is put back when the test
    // ends.
    const ScopedEnv env("TMPDIR", tmpdirSet ? QFile::encodeName(tmpdir.path()) : QByteArray());

    parent.replace(QLatin1String("$TMPDIR"), tmpdir.path());
    parent.replace(QLatin1String("$UID"), QString::number(::getuid()));
    // Folders made here are removed again, from the deepest up.
    QStringList made;
    // Every missing folder above parent is recorded, top first, so the cleanup removes only what
    // this test made.
    const QString above = QFileInfo(parent).path();
    for (QString dir = above; !QFileInfo::exists(dir); dir = QFileInfo(dir).path())
        made.prepend(dir);
    QVERIFY(QDir().mkpath(above));
    if (parent.endsWith(QLatin1String("XXXXXX"))) {
        QByteArray name = QFile::encodeName(parent);
        QVERIFY(::mkdtemp(name.data()));
        parent = QFile::decodeName(name);
        made.append(parent);
    } else if (!QFileInfo::exists(parent)) {
        QVERIFY(QDir().mkpath(parent));
        made.append(parent);
    }
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(prefix.path()).constData(), &st), 0);
    const QString serverDir = QStringLiteral("%1/server-%2-%3")
                                  .arg(parent)
                                  .arg(qulonglong(st.st_dev), 0, 16)
                                  .arg(qulonglong(st.st_ino), 0, 16);
    QVERIFY(QDir().mkpath(serverDir));
    made.append(serverDir);
    if (recorded)
        prefix.write(QStringLiteral("wineserver"), QFile::encodeName(QFileInfo(parent).fileName()));
    const QByteArray lockPath = QFile::encodeName(serverDir + "/lock");
    QVERIFY(writeFile(QString::fromLocal8Bit(lockPath), QByteArray()));

    const std::string dir = prefix.path().toStdString();
    // Three checks: a lock file nobody holds, the file held by the child, and the file after the
    // child is gone.
    const bool idleBefore = !wineServerRunning(dir);
    LockHolder holder(lockPath);
    std::string detail;
    const bool running = wineServerRunning(dir, &detail);
    holder.release();
    const bool idleAfter = !wineServerRunning(dir);

    // Cleanup runs before the checks so that a failure does not leave folders behind. Reverse
    // order empties each folder before rmdir reaches it.
    QFile::remove(QString::fromLocal8Bit(lockPath));
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        QDir().rmdir(*it);

    QVERIFY(idleBefore);
    QVERIFY(running);
    QVERIFY2(QString::fromStdString(detail).startsWith(QString::fromLocal8Bit(lockPath)), detail.c_str());
    QVERIFY(idleAfter);
}

void TestWineRegistryFormat::refusesRegistryFilesThatAreNoFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind"); // fifo, folder, device

    QTest::newRow("system.reg a FIFO") << "system.reg" << "fifo";
    QTest::newRow("user.reg a FIFO") << "user.reg" << "fifo";
    QTest::newRow("userdef.reg a device") << "userdef.reg" << "device";
    QTest::newRow("system.reg a folder") << "system.reg" << "folder";
}

void TestWineRegistryFormat::refusesRegistryFilesThatAreNoFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);

    SyntheticPrefix prefix;
    const QString path = prefix.file(file);
    QVERIFY(QFile::remove(path));
    // "device" is a symbolic link to /dev/zero, so the check has to look at what the link leads
    // to.
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else
        QCOMPARE(::symlink("/dev/zero", native.constData()), 0);

    // A FIFO without a writer would block a plain open for ever: the load
    // runs in a child that is killed when it hangs.
    int out[2];
    QCOMPARE(::pipe(out), 0);
    // The child writes "loaded" or "refused: <error>" to the pipe and exits.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string error;
        const bool loaded = WineRegistry::load(prefix.path().toStdString(), error) != nullptr;
        const std::string report = (loaded ? "loaded" : "refused: ") + error;
        const bool written = ::write(out[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(written ? 0 : 1);
    }
    QVERIFY(child > 0);
    ::close(out[1]);
    QByteArray report;
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    bool ended = false;
    // waitpid is polled every 20 ms for up to 20 s, and a child still running then is killed. The
    // report is read only after the child ends, so it has to fit in the pipe's buffer.
    while (!(ended = ::waitpid(child, &status, WNOHANG) == child) && timer.elapsed() < 20000)
        QTest::qSleep(20);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(out[0]);

    QVERIFY2(ended, "the load hangs");
    // The message names the .reg path itself, even for the link, followed by the kind of file.
    const QString expected = QStringLiteral("refused: %1 is %2, not a regular file").arg(path);
    QVERIFY2(QString::fromLocal8Bit(report).startsWith(expected.arg(kind == QLatin1String("fifo")
                                                                         ? QStringLiteral("a FIFO")
                                                                     : kind == QLatin1String("folder")
                                                                         ? QStringLiteral("a folder")
                                                                         : QStringLiteral("a device"))),
             report.constData());
}

void TestWineRegistryFormat::createsMissingUserFiles()
{
    SyntheticPrefix prefix;
    // Both user files are removed. The load must still succeed and still report the user SID.
    QVERIFY(QFile::remove(prefix.file("user.reg")));
    QVERIFY(QFile::remove(prefix.file("userdef.reg")));
    auto reg = prefix.load();
    QVERIFY(reg);
    QCOMPARE(qs(reg->userSid()), QStringLiteral("S-1-5-21-0-0-0-1000"));
    QCOMPARE(set(*reg, HKeyUsers, ".Default\\Mine", "v", 4, QByteArray(4, '\0')), err::Success);
    std::string error;
    QVERIFY2(reg->save(error), error.c_str());
    // The save writes only the changed hive. user.reg stays absent, and userdef.reg is written
    // with the default header and the new key.
    QVERIFY(!QFile::exists(prefix.file("user.reg")));
    QCOMPARE(withoutTimes(prefix.read("userdef.reg")),
             UserDefHeader + "\n[Mine] T\n#time=T\n\"v\"=dword:00000000\n");

    // Without system.reg the folder is no prefix.
    QVERIFY(QFile::remove(prefix.file("system.reg")));
    QVERIFY(!prefix.load(&error));
    QVERIFY2(error.find("system.reg") != std::string::npos, error.c_str());
}

QTEST_GUILESS_MAIN(TestWineRegistryFormat)
#include "test_wine_registry_format.moc"
