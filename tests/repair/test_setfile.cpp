// Set files (ignore list, failed repairs): round trips through the
// text-mode translation, files written by the Windows program, and damaged
// files.
#include "repair/setfile.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using StringSet = QSet<QString>;

// The serialisation without any line-end translation.
QByteArray rawSerialisation(qint32 count, const QStringList &strings)
{
    // QDataStream writes big-endian by default, and each QString goes out as a byte length
    // followed by UTF-16 units; the count is passed separately so that damaged inputs can claim
    // more or fewer entries than follow.
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    out << count;
    for (const QString &s : strings)
        out << s;
    return raw;
}

// What the Windows program writes in text mode: every 0A as 0D 0A.
QByteArray windowsTextMode(const QByteArray &raw)
{
    QByteArray out;
    // A 0D is inserted before every 0A whatever precedes it, so an existing 0D 0A becomes 0D 0D
    // 0A; readers must undo exactly this to recover the raw bytes.
    for (const char c : raw) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Bytes written as hexadecimal pairs, blanks between them ignored.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Distinct suffixes make n calls give a set of exactly n entries, so n alone decides the count
// bytes.
StringSet numbered(int n, const QString &prefix = QStringLiteral("HKEY_CURRENT_USER\\Software\\K"))
{
    StringSet set;
    for (int i = 0; i < n; ++i)
        set.insert(prefix + QString::number(i));
    return set;
}

} // namespace

// The rows of each data-driven test reuse one file name inside the single temporary folder m_dir.
class TestSetFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void storedBytes_data();
    void storedBytes();
    void readsWindowsFiles_data();
    void readsWindowsFiles();
    void damagedFiles_data();
    void damagedFiles();
    void missingAndUnwritable();

private:
    QTemporaryDir m_dir;
};

void TestSetFile::roundTrip_data()
{
    QTest::addColumn<StringSet>("set");
    QTest::newRow("empty") << StringSet();
    QTest::newRow("key and value paths")
            << StringSet{QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\A"),
                         QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\A@->(default)")};
    // UTF-16BE units 01 0A, 0D 0A, 0A 0D and 0D 0D hold the bytes the
    // translation acts on.
    QTest::newRow("line-end bytes in the text")
            << StringSet{QString(QChar(0x010A)), QString(QChar(0x0D0A)), QString(QChar(0x0A0D)),
                         QStringLiteral("x") + QChar(0x0D0D) + QChar(0x0A0A) + QChar('\r')
                                 + QChar('\n'),
                         QStringLiteral("\r\n"), QStringLiteral("\n\r")};
    // 10 is 0x0A, so the count's last byte is itself translated; 13 is 0x0D, which must stay one
    // byte; 266 is 0x010A, putting 01 0A into the count.
    QTest::newRow("10 entries (count byte 0A)") << numbered(10);
    QTest::newRow("13 entries (count byte 0D)") << numbered(13);
    QTest::newRow("266 entries (count bytes 01 0A)") << numbered(266);
    QTest::newRow("non-ASCII, empty and null strings")
            << StringSet{QStringLiteral("HKEY_CURRENT_USER\\Software\\Zoë\\ünï@->né"), QString()};
}

void TestSetFile::roundTrip()
{
    QFETCH(StringSet, set);
    const QString path = m_dir.filePath(QStringLiteral("set"));
    QVERIFY(Tidy::writeSetFile(path, set));
    // The byte comparison below serialises set.values() in the set's own iteration order, so it
    // holds only when writeSetFile writes the entries in that same order.
    QCOMPARE(Tidy::readSetFile(path), set);

    // The stored bytes are the Windows program's text-mode bytes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QCOMPARE(stored, windowsTextMode(rawSerialisation(qint32(set.size()), set.values())));
}

// The layout written out by hand: big-endian count, then each string as
// its big-endian byte length (FFFFFFFF: null) and UTF-16BE units, every
// byte 0A stored as 0D 0A.
void TestSetFile::storedBytes_data()
{
    QTest::addColumn<StringSet>("set");
    QTest::addColumn<QByteArray>("bytes"); // the whole file, or its start for several strings

    QTest::newRow("empty set") << StringSet() << hex("00 00 00 00");
    QTest::newRow("one string") << StringSet{QStringLiteral("a")}
                                << hex("00 00 00 01  00 00 00 02  00 61");
    QTest::newRow("null string") << StringSet{QString()} << hex("00 00 00 01  ff ff ff ff");
    QTest::newRow("non-ASCII") << StringSet{QStringLiteral("é€")}
                               << hex("00 00 00 01  00 00 00 04  00 e9 20 ac");
    // "abcde" is five UTF-16 units, 10 bytes, so its length 00 00 00 0A is stored as 00 00 00 0D
    // 0A.
    QTest::newRow("byte length 10")
            << StringSet{QStringLiteral("abcde")}
            << hex("00 00 00 01  00 00 00 0d 0a  00 61 00 62 00 63 00 64 00 65");
    // U+010A encodes as 01 0A and is stored as 01 0D 0A; U+0D0A's 0D 0A becomes 0D 0D 0A because
    // the existing 0D is ignored; U+0A0D's 0A 0D becomes 0D 0A 0D.
    QTest::newRow("U+010A") << StringSet{QString(QChar(0x010A))}
                            << hex("00 00 00 01  00 00 00 02  01 0d 0a");
    QTest::newRow("U+0D0A") << StringSet{QString(QChar(0x0D0A))}
                            << hex("00 00 00 01  00 00 00 02  0d 0d 0a");
    QTest::newRow("U+0A0D") << StringSet{QString(QChar(0x0A0D))}
                            << hex("00 00 00 01  00 00 00 02  0d 0a 0d");
    // With several entries the string order follows the set, so only the count and the zero top
    // bytes of the first length are fixed: count 10 is stored as 00 00 00 0D 0A, count 13 as 00 00
    // 00 0D.
    QTest::newRow("count 10") << numbered(10) << hex("00 00 00 0d 0a  00 00 00");
    QTest::newRow("count 13") << numbered(13) << hex("00 00 00 0d  00 00 00");
}

void TestSetFile::storedBytes()
{
    QFETCH(StringSet, set);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("bytes"));
    QVERIFY(Tidy::writeSetFile(path, set));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // For at most one entry the whole file is known, so the expected translated bytes are also fed
    // to decodeSet, which must undo the translation; larger sets are checked on their prefix only.
    if (set.size() <= 1) {
        QCOMPARE(stored.toHex(' '), bytes.toHex(' '));
        QCOMPARE(Tidy::decodeSet(bytes), set);
    } else {
        QCOMPARE(stored.left(bytes.size()).toHex(' '), bytes.toHex(' '));
    }
}

void TestSetFile::readsWindowsFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<StringSet>("expected");

    // U+010A and U+0D0A put a 01 0A and a 0D 0A into the string data; after translation both gain
    // a 0D, and the reader must restore exactly the original units.
    const QString tricky = QStringLiteral("HKEY_CURRENT_USER\\Software\\") + QChar(0x010A)
            + QChar(0x0D0A) + QStringLiteral("@->v");
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("HKEY_CURRENT_USER\\Software\\K") + QString::number(i);
    QTest::newRow("translated line ends")
            << windowsTextMode(rawSerialisation(2, {tricky, QStringLiteral("plain")}))
            << StringSet{tricky, QStringLiteral("plain")};
    QTest::newRow("10 entries") << windowsTextMode(rawSerialisation(10, ten))
                                << StringSet(ten.cbegin(), ten.cend());
    // A 0D not followed by 0A is data.
    QTest::newRow("lone 0D stays") << windowsTextMode(rawSerialisation(1, {QString(QChar(0x0D00))}))
                                   << StringSet{QString(QChar(0x0D00))};
}

void TestSetFile::readsWindowsFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(StringSet, expected);
    const QString path = m_dir.filePath(QStringLiteral("windows"));
    QFile file(path);
    // QFile writes in binary mode here, so the file holds the translated bytes exactly as given.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QCOMPARE(Tidy::readSetFile(path), expected);
}

void TestSetFile::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<StringSet>("expected");

    const QByteArray two = rawSerialisation(2, {QStringLiteral("a"), QStringLiteral("bc")});
    QTest::newRow("empty file") << QByteArray() << StringSet();
    // Two bytes cannot hold the four-byte count, so nothing is read.
    QTest::newRow("short count") << QByteArray("\0\0", 2) << StringSet();
    QTest::newRow("count 0 with data") << rawSerialisation(0, {QStringLiteral("x")}) << StringSet();
    // A negative count gives an empty set even though a string follows.
    QTest::newRow("negative count") << rawSerialisation(-3, {QStringLiteral("x")}) << StringSet();
    // A count above what is stored yields the strings that could be read, not an error.
    QTest::newRow("count larger than stored")
            << rawSerialisation(5, {QStringLiteral("a"), QStringLiteral("b")})
            << StringSet{QStringLiteral("a"), QStringLiteral("b")};
    // Here "a" takes bytes 4 to 9 and "bc" needs 4 length bytes plus 4 data bytes; dropping the
    // final byte leaves "bc" incomplete, so only "a" is kept.
    QTest::newRow("cut inside the last string") << two.left(two.size() - 1)
                                                << StringSet{QStringLiteral("a")};
    // A byte length of 3 cannot hold whole UTF-16 units; decoding stops there and keeps the
    // earlier "a".
    QTest::newRow("odd string length")
            << rawSerialisation(2, {QStringLiteral("a")}) + QByteArray("\0\0\0\x03xyz", 7)
            << StringSet{QStringLiteral("a")};
    // The second string claims 0x7FFFFFFE bytes but only 2 follow, so again only "a" comes back.
    QTest::newRow("huge string length")
            << rawSerialisation(2, {QStringLiteral("a")}) + QByteArray("\x7f\xff\xff\xfe\0b", 6)
            << StringSet{QStringLiteral("a")};
    QTest::newRow("huge count") << rawSerialisation(0x7fffffff, {QStringLiteral("a")})
                                << StringSet{QStringLiteral("a")};
}

void TestSetFile::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(StringSet, expected);
    QCOMPARE(Tidy::decodeSet(bytes), expected);
}

void TestSetFile::missingAndUnwritable()
{
    // A missing file reads as an empty set.
    QCOMPARE(Tidy::readSetFile(m_dir.filePath(QStringLiteral("absent"))), StringSet());
    // A folder where the file belongs: reading gives nothing, writing fails
    // and leaves the folder alone.
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(Tidy::readSetFile(folder), StringSet());
    QVERIFY(!Tidy::writeSetFile(folder, {QStringLiteral("x")}));
    QVERIFY(QFileInfo(folder).isDir());
    // Missing parent folders are not created, so writing there fails too.
    QVERIFY(!Tidy::writeSetFile(m_dir.filePath(QStringLiteral("no/such/folder/set")),
                                {QStringLiteral("x")}));
}

QTEST_GUILESS_MAIN(TestSetFile)
#include "test_setfile.moc"
