// Registry keys on an in-memory registry: opening by path, enumeration,
// value conversion, writes, deletes and the backup export.
#include "engine/rkey.h"

#include "platform/regfile.h"
#include "platform/strings.h"
#include "support/testsupport.h"

#include <QTest>
#include <QTextStream>

using Tidy::RKey;
using Tidy::RKeyValue;

namespace {

// Every fixture and every round-trip text begins with this header; reg() prepends it so that
// fixture bodies hold only key blocks and value lines.
const char kHeader[] = "Windows Registry Editor Version 5.00\n\n";

// Builds the full fixture text from a UTF-8 body, e.g. reg("[K]\n") gives the header, a blank
// line, then "[K]\n".
QString reg(const char *body)
{
    return QLatin1String(kHeader) + QString::fromUtf8(body);
}

// Exports one key into a string through a fresh RKey opened by path; the flush is needed so that
// everything the stream holds has reached the string before it is returned.
QString exportKeyText(const QString &path)
{
    QString text;
    QTextStream stream(&text);
    RKey(path).exportKey(stream);
    stream.flush();
    return text;
}

// Same as exportKeyText but for a single value, so tests see exactly what exportValue writes for
// that name, including the case where the value is absent.
QString exportValueText(const QString &path, const QString &value)
{
    QString text;
    QTextStream stream(&text);
    RKey(path).exportValue(stream, value);
    stream.flush();
    return text;
}

// Ends every entry with CRLF, the last one included, to match the export's line endings; a list
// ending in "" adds a blank line, e.g. {"[K]", "x", ""} gives "[K]\r\nx\r\n\r\n".
QString lines(const QStringList &list)
{
    QString out;
    for (const QString &line : list)
        out += line + QLatin1String("\r\n");
    return out;
}

// Raw bytes of a value straight from the platform registry.
QByteArray rawValue(const QString &keyPath, const QString &name, quint32 *type = nullptr)
{
    // Reads through the platform registry rather than through RKey, so a write by RKey::setValue
    // is checked against the bytes actually stored, not against RKey's own conversion.
    auto registry = platform::currentTarget()->registry();
    platform::ScopedKey handle(*registry);
    // Everything after the first backslash, e.g. "HKEY_CURRENT_USER\\Software\\Set" gives
    // "Software\\Set"; section 0..0 below gives the root name handed to rootFromName.
    const QString relative = keyPath.section(QLatin1Char('\\'), 1);
    if (registry->openKey(RKey::rootFromName(keyPath.section(QLatin1Char('\\'), 0, 0)),
                          Tidy::toU16View(relative), platform::KeyRead, handle.out())
        != platform::err::Success)
        return QByteArray("<no key>");
    std::uint32_t t = 0;
    std::vector<std::uint8_t> data;
    if (registry->queryValue(handle.get(), Tidy::toU16View(name), &t, &data) != platform::err::Success)
        return QByteArray("<no value>");
    // The type is reported only when the caller passes a pointer; otherwise it is read and
    // dropped.
    if (type)
        *type = t;
    return QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
}

// Opening by path is the existence check: an RKey that cannot open its path reports isOpen()
// false.
bool keyExists(const QString &path)
{
    return RKey(path).isOpen();
}

} // namespace

// Each slot loads its own registry with PP_LOAD_REGISTRY, so no slot depends on what an earlier
// one wrote or deleted; the _data slots feed one row at a time into the slot of the same name.
class TestRKey : public QObject
{
    Q_OBJECT

private slots:
    void fullPath_data();
    void fullPath();
    void rootAndChildConstructors();
    void rootNames();
    void enumeration();
    void readValue_data();
    void readValue();
    void readMissingValue();
    void hasNoValues_data();
    void hasNoValues();
    void deleteValue_data();
    void deleteValue();
    void setValue_data();
    void setValue();
    void createSubKey();
    void deleteKeySubtree();
    void deleteKeyDeniedChild();
    void deleteKeyRefusesHiveRoot();
    void longNamesAreEnumerated();
    void exportValueLine_data();
    void exportValueLine();
    void exportKeyBlocks();
    void exportValueBlocks();
    void exportRoundTrip();
    void deepChain();
    void badFixtureIsRejected();
};

// The expected path is the canonical upper-case root name plus the rest exactly as passed, and
// name is that rest alone. Only the first component may name a root; it must match a root name
// whole, case aside, and a root name deeper in the path is an ordinary component. A closed key
// gives empty path and name.
void TestRKey::fullPath_data()
{
    QTest::addColumn<QString>("fullPath");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    QTest::newRow("root alone") << "HKEY_CURRENT_USER" << true << "HKEY_CURRENT_USER" << "";
    QTest::newRow("root, trailing backslash")
            << "HKEY_CURRENT_USER\\" << true << "HKEY_CURRENT_USER" << "";
    QTest::newRow("root name in any case, path kept as passed")
            << "hkey_current_user\\software\\FOO" << true << "HKEY_CURRENT_USER\\software\\FOO"
            << "software\\FOO";
    QTest::newRow("classes root") << "HKEY_CLASSES_ROOT\\.txt" << true
                                  << "HKEY_CLASSES_ROOT\\.txt" << ".txt";
    QTest::newRow("missing key") << "HKEY_CURRENT_USER\\Software\\Missing" << false << "" << "";
    QTest::newRow("first component not a root")
            << "Software\\HKEY_CURRENT_USER" << false << "" << "";
    QTest::newRow("another root's name further in the path")
            << "HKEY_CURRENT_USER\\Software\\Foo\\HKEY_LOCAL_MACHINE" << true
            << "HKEY_CURRENT_USER\\Software\\Foo\\HKEY_LOCAL_MACHINE"
            << "Software\\Foo\\HKEY_LOCAL_MACHINE";
    QTest::newRow("root name prefix only") << "HKEY_CURRENT_USERX\\Software" << false << "" << "";
    QTest::newRow("empty") << "" << false << "" << "";
}

void TestRKey::fullPath()
{
    // The same key also exists under the other root, so opening the wrong
    // hive would succeed too.
    PP_LOAD_REGISTRY(reg(R"(
[HKEY_CURRENT_USER\Software\Foo\HKEY_LOCAL_MACHINE]
[HKEY_LOCAL_MACHINE\Software\Foo\HKEY_LOCAL_MACHINE]
"marker"="machine"
[HKEY_CLASSES_ROOT\.txt]
)"));
    QFETCH(QString, fullPath);
    QFETCH(bool, open);
    QFETCH(QString, path);

    // The path is opened on construction; isOpen, path and name describe the result of that one
    // attempt.
    const RKey key(fullPath);
    QCOMPARE(key.isOpen(), open);
    QCOMPARE(key.path(), path);
    if (open) {
        QTEST(key.name(), "name");
        QCOMPARE(key.lastError(), 0);
        // "marker" exists only in the HKEY_LOCAL_MACHINE copy, so a failed read shows the key was
        // opened under the hive named in the path and not under another hive with the same
        // subpath.
        RKeyValue marker{QStringLiteral("marker"), {}, 0};
        QVERIFY(!key.readValue(marker));
    } else {
        // A closed key reports a non-zero error, enumerates nothing, and is not counted as having
        // no values, so code that removes empty keys leaves a missing key alone.
        QVERIFY(key.lastError() != 0);
        QCOMPARE(key.firstSubKey(), QString());
        QCOMPARE(key.firstValue().name, QString());
        QVERIFY(!key.hasNoValues());
    }
}

// Both constructors are checked: root handle plus subpath, and parent plus child name. Here name()
// is the subpath for the first and only the child name for the second. The child keeps the case it
// was given ("app") in its path, while a failed open leaves the path empty and FileNotFound in
// lastError.
void TestRKey::rootAndChildConstructors()
{
    PP_LOAD_REGISTRY(reg(R"(
[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\App]
)"));
    const RKey parent(platform::HKeyLocalMachine, QStringLiteral("SOFTWARE\\Vendor"));
    QVERIFY(parent.isOpen());
    QCOMPARE(parent.path(), QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor"));
    QCOMPARE(parent.name(), QStringLiteral("SOFTWARE\\Vendor"));

    const RKey child(parent, QStringLiteral("app"));
    QVERIFY(child.isOpen());
    QCOMPARE(child.path(), QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\app"));
    QCOMPARE(child.name(), QStringLiteral("app"));

    const RKey missing(parent, QStringLiteral("Nothing"));
    QVERIFY(!missing.isOpen());
    QCOMPARE(missing.path(), QString());
    QCOMPARE(missing.lastError(), platform::err::FileNotFound);

    // A child of a closed parent stays closed instead of falling back to opening from a root.
    const RKey ofClosed(missing, QStringLiteral("App"));
    QVERIFY(!ofClosed.isOpen());

    // An empty subpath opens the root itself, whose path is just the root's name.
    const RKey root(platform::HKeyCurrentUser, QString());
    QVERIFY(root.isOpen());
    QCOMPARE(root.path(), QStringLiteral("HKEY_CURRENT_USER"));

    // A root handle outside the recognised set does not open, even with an empty subpath.
    const RKey unknownRoot(platform::RegHandle(0x80000099u), QString());
    QVERIFY(!unknownRoot.isOpen());
}

// For each of the eight roots, rootName gives the canonical upper-case name and rootFromName maps
// that name back, here from its lower-case form, to show that the lookup ignores case.
void TestRKey::rootNames()
{
    const struct {
        platform::RegHandle handle;
        const char *name;
    } table[] = {
        {platform::HKeyClassesRoot, "HKEY_CLASSES_ROOT"},
        {platform::HKeyCurrentUser, "HKEY_CURRENT_USER"},
        {platform::HKeyLocalMachine, "HKEY_LOCAL_MACHINE"},
        {platform::HKeyUsers, "HKEY_USERS"},
        {platform::HKeyPerformanceData, "HKEY_PERFORMANCE_DATA"},
        {platform::HKeyCurrentConfig, "HKEY_CURRENT_CONFIG"},
        {platform::HKeyPerformanceText, "HKEY_PERFORMANCE_TEXT"},
        {platform::HKeyPerformanceNlsText, "HKEY_PERFORMANCE_NLSTEXT"},
    };
    for (const auto &row : table) {
        QCOMPARE(RKey::rootName(row.handle), QLatin1String(row.name));
        QCOMPARE(RKey::rootFromName(QString::fromLatin1(row.name).toLower()), row.handle);
    }
    // Handles outside the table give an empty name instead of a made-up one.
    QCOMPARE(RKey::rootName(0), QString());
    QCOMPARE(RKey::rootName(0x1000), QString());
}

// Values come back in the order they were stored (first, default, last) and not sorted, and the
// unnamed default value is reported as "(default)". Its name is therefore never empty, so the
// loop, which stops on an empty name, does not end early at the default value. Types follow the
// fixture syntax: quoted strings are type 1 and dword: is type 4.
void TestRKey::enumeration()
{
    PP_LOAD_REGISTRY(reg(R"(
[HKEY_CURRENT_USER\Software\Enum]
"first"="1"
@="default"
"last"=dword:00000002
[HKEY_CURRENT_USER\Software\Enum\beta]
[HKEY_CURRENT_USER\Software\Enum\Alpha]
)"));
    const RKey key(QStringLiteral("HKEY_CURRENT_USER\\Software\\Enum"));
    QStringList names;
    QList<quint32> types;
    for (RKeyValue v = key.firstValue(); !v.name.isEmpty(); v = key.nextValue()) {
        names << v.name;
        types << v.type;
        // Enumeration through firstValue/nextValue leaves data null; only valueAt with its data
        // flag fills it.
        QVERIFY(v.data.isNull());
    }
    QCOMPARE(names, QStringList({"first", "(default)", "last"}));
    QCOMPARE(types, QList<quint32>({1, 1, 4}));
    // Once past the end, further next calls keep returning the empty result instead of wrapping
    // round.
    QCOMPARE(key.nextValue().name, QString());

    QStringList subKeys;
    for (QString n = key.firstSubKey(); !n.isEmpty(); n = key.nextSubKey())
        subKeys << n;
    // Subkeys come back as Alpha then beta although beta was written first.
    QCOMPARE(subKeys, QStringList({"Alpha", "beta"}));
    QCOMPARE(key.nextSubKey(), QString());

    // Copies share the position.
    const RKey copy = key;
    // firstSubKey on the original resets the shared cursor, and the copy's nextSubKey continues
    // from it; so a loop over one copy moves the position seen by every other copy.
    QCOMPARE(key.firstSubKey(), QStringLiteral("Alpha"));
    QCOMPARE(copy.nextSubKey(), QStringLiteral("beta"));
}

// Each row is a .reg value line, the type that readValue should report, and the QVariant it should
// build. Strings keep a trailing NUL when stored with one, and an odd last byte is dropped
// (61,00,62 gives "a"). Short dword and qword data is padded with zero (01 gives 1; 01,02 as qword
// gives 0x0201). Type 5 is read little-endian like a dword, and types 0 and 8 give an invalid
// QVariant.
void TestRKey::readValue_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QVariant>("data");

    const QChar nul(0);
    QTest::newRow("sz keeps its terminator")
            << R"("v"="abc")" << 1u << QVariant(QString(QStringLiteral("abc") + nul));
    QTest::newRow("sz without terminator") << R"("v"=hex(1):61,00,62,00)" << 1u
                                           << QVariant(QStringLiteral("ab"));
    QTest::newRow("sz odd size") << R"("v"=hex(1):61,00,62)" << 1u << QVariant(QStringLiteral("a"));
    QTest::newRow("expand sz") << R"("v"=hex(2):25,00,41,00,25,00,00,00)" << 2u
                               << QVariant(QString(QStringLiteral("%A%") + nul));
    QTest::newRow("binary") << R"("v"=hex:00,ff,10)" << 3u
                            << QVariant(QByteArray("\x00\xff\x10", 3));
    QTest::newRow("empty binary") << R"("v"=hex:)" << 3u << QVariant(QByteArray());
    QTest::newRow("dword") << R"("v"=dword:89abcdef)" << 4u << QVariant(0x89abcdefu);
    QTest::newRow("dword short data") << R"("v"=hex(4):01)" << 4u << QVariant(1u);
    QTest::newRow("dword empty data") << R"("v"=hex(4):)" << 4u << QVariant(0u);
    QTest::newRow("big endian dword read unswapped")
            << R"("v"=hex(5):01,02,03,04)" << 5u << QVariant(0x04030201u);
    QTest::newRow("qword") << R"("v"=hex(b):01,02,03,04,05,06,07,88)" << 11u
                           << QVariant::fromValue(qulonglong(0x8807060504030201ull));
    QTest::newRow("qword short data") << R"("v"=hex(b):01,02)" << 11u
                                      << QVariant::fromValue(qulonglong(0x0201));
    // A multi-string ending in a double NUL yields a final empty entry ("a","b",""); without it
    // the list is just "a","b", while 00,00 alone gives one empty string and no bytes give an
    // empty list.
    QTest::newRow("multi sz a b") << R"("v"=hex(7):61,00,00,00,62,00,00,00,00,00)" << 7u
                                  << QVariant(QStringList({"a", "b", ""}));
    QTest::newRow("multi sz unterminated") << R"("v"=hex(7):61,00,00,00,62,00)" << 7u
                                           << QVariant(QStringList({"a", "b"}));
    QTest::newRow("multi sz single empty") << R"("v"=hex(7):00,00)" << 7u
                                           << QVariant(QStringList({""}));
    QTest::newRow("multi sz empty") << R"("v"=hex(7):)" << 7u << QVariant(QStringList());
    QTest::newRow("none") << R"("v"=hex(0):01,02)" << 0u << QVariant();
    QTest::newRow("resource list") << R"("v"=hex(8):01)" << 8u << QVariant();
}

void TestRKey::readValue()
{
    QFETCH(QString, line);
    // The fixture has only the row's value named "v", which is why valueAt(0) below reaches the
    // same value.
    PP_LOAD_REGISTRY(reg("[HKEY_CURRENT_USER\\Software\\Values]\n") + line + QLatin1Char('\n'));
    QFETCH(quint32, type);
    QFETCH(QVariant, data);

    const RKey key(QStringLiteral("HKEY_CURRENT_USER\\Software\\Values"));
    RKeyValue value{QStringLiteral("v"), {}, 0};
    QVERIFY(key.readValue(value));
    QCOMPARE(value.type, type);
    QCOMPARE(value.data, data);
    // QVariant comparison alone can pass after converting types, so the type ids are compared as
    // well, e.g. QString against QByteArray or uint against qulonglong.
    QCOMPARE(value.data.typeId(), data.typeId());

    // Enumeration with data gives the same.
    RKeyValue enumerated;
    // The last argument asks for data, and the conversion must match readValue's for every row.
    QVERIFY(key.valueAt(0, enumerated, true));
    QCOMPARE(enumerated.data, data);
}

void TestRKey::readMissingValue()
{
    PP_LOAD_REGISTRY(reg(R"(
[HKEY_CURRENT_USER\Software\Values]
"named"="x"
[HKEY_CURRENT_USER\Software\Default]
@="the default"
)"));
    const RKey key(QStringLiteral("HKEY_CURRENT_USER\\Software\\Values"));
    // Non-default data and type show that a failed read leaves the caller's value untouched: 42
    // and 99 stay.
    RKeyValue value{QStringLiteral("missing"), QVariant(42), 99};
    QVERIFY(!key.readValue(value));
    QCOMPARE(value.data, QVariant(42));
    QCOMPARE(value.type, 99u);
    RKeyValue def{QStringLiteral("(default)"), {}, 0};
    // "(default)" reads the unnamed value, so it fails in a key that has only named values.
    QVERIFY(!key.readValue(def));

    const RKey withDefault(QStringLiteral("HKEY_CURRENT_USER\\Software\\Default"));
    QVERIFY(withDefault.readValue(def));
    // The default value, written as a quoted string, keeps its terminator as a trailing NUL
    // character.
    QCOMPARE(def.data.toString(), QString(QStringLiteral("the default") + QChar(0)));
}

// Only values matter: a key with subkeys but no values counts as empty, while a value with zero
// data bytes or an empty default value makes the key non-empty. Parent exists only because Leaf
// was declared below it.
void TestRKey::hasNoValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("empty");
    QTest::newRow("subkeys, no values") << "Parent" << true;
    QTest::newRow("no subkeys, no values") << "Parent\\Leaf" << true;
    QTest::newRow("one value") << "Valued" << false;
    QTest::newRow("one value without data") << "EmptyData" << false;
    QTest::newRow("default value only") << "DefaultOnly" << false;
}

void TestRKey::hasNoValues()
{
    PP_LOAD_REGISTRY(reg(R"(
[HKEY_CURRENT_USER\Software\T\Parent\Leaf]
[HKEY_CURRENT_USER\Software\T\Valued]
"v"=dword:00000000
[HKEY_CURRENT_USER\Software\T\EmptyData]
"v"=hex:
[HKEY_CURRENT_USER\Software\T\DefaultOnly]
@=""
)"));
    QFETCH(QString, key);
    // The row's key is appended to the shared fixture root, so "Parent\\Leaf" opens the nested
    // key.
    QTEST(RKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\T\\") + key).hasNoValues(), "empty");
}

// Each row deletes one name and lists what should remain, in stored order. "(default)" deletes the
// unnamed value, names match regardless of case ("A" removes "a"), and deleting a name that is not
// there still returns true with nothing changed.
void TestRKey::deleteValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("named") << "WithDefault" << "a" << QStringList({"(default)", "b"});
    QTest::newRow("(default)") << "WithDefault" << "(default)" << QStringList({"a", "b"});
    QTest::newRow("(default) when there is none")
            << "NoDefault" << "(default)" << QStringList({"a"});
    QTest::newRow("missing value") << "NoDefault" << "zzz" << QStringList({"a"});
    QTest::newRow("name in other case") << "NoDefault" << "A" << QStringList();
}

void TestRKey::deleteValue()
{
    PP_LOAD_REGISTRY(reg(R"(
[HKEY_CURRENT_USER\Software\WithDefault]
"a"="1"
@="d"
"b"="2"
[HKEY_CURRENT_USER\Software\NoDefault]
"a"="1"
)"));
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QStringList, remaining);

    RKey k(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + key);
    // Success is required for every row, including those where no value of that name exists.
    QVERIFY(k.deleteValue(name));
    QStringList names;
    for (RKeyValue v = k.firstValue(); !v.name.isEmpty(); v = k.nextValue())
        names << v.name;
    QCOMPARE(names, remaining);

    // A default-constructed RKey is closed, and deleting from it fails.
    RKey closed;
    QVERIFY(!closed.deleteValue(name));
}

// Each row gives the type to write, the data, whether setValue should succeed, and the raw bytes
// expected in the registry. Strings are stored as UTF-16LE without a terminator, and an empty
// string stores zero bytes. Integers are stored little-endian whatever the type, with an int
// sign-extended to 64 bits for qword (-2 gives fe,ff,...,ff). Binary and multi-string writes are
// refused, so nothing is stored.
void TestRKey::setValue_data()
{
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("sz, no terminator written")
            << 1u << QVariant(QStringLiteral("ab")) << true << QByteArray("a\0b\0", 4);
    QTest::newRow("expand sz") << 2u << QVariant(QStringLiteral("%X%")) << true
                               << QByteArray("%\0X\0%\0", 6);
    QTest::newRow("empty sz") << 1u << QVariant(QString()) << true << QByteArray();
    QTest::newRow("dword") << 4u << QVariant(0x01020304) << true << QByteArray("\4\3\2\1", 4);
    QTest::newRow("dword -1") << 4u << QVariant(-1) << true << QByteArray("\xff\xff\xff\xff", 4);
    QTest::newRow("dword big endian stored as given")
            << 5u << QVariant(1) << true << QByteArray("\1\0\0\0", 4);
    QTest::newRow("qword from a negative int is sign-extended")
            << 11u << QVariant(-2) << true << QByteArray("\xfe\xff\xff\xff\xff\xff\xff\xff", 8);
    QTest::newRow("qword keeps 64 bits")
            << 11u << QVariant::fromValue(qulonglong(0x8000000000000001ull)) << true
            << QByteArray("\1\0\0\0\0\0\0\x80", 8);
    QTest::newRow("binary is not written") << 3u << QVariant(QByteArray("x")) << false
                                           << QByteArray("<no value>");
    QTest::newRow("multi sz is not written") << 7u << QVariant(QStringList({"a"})) << false
                                             << QByteArray("<no value>");
}

void TestRKey::setValue()
{
    PP_LOAD_REGISTRY(reg("[HKEY_CURRENT_USER\\Software\\Set]\n"));
    QFETCH(quint32, type);
    QFETCH(QVariant, data);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);

    RKey key(QStringLiteral("HKEY_CURRENT_USER\\Software\\Set"));
    QCOMPARE(key.setValue(QStringLiteral("v"), type, data), ok);
    // A refused write leaves lastError at 13 and a successful one clears it to 0.
    QCOMPARE(key.lastError(), ok ? 0 : 13);
    quint32 storedType = 0;
    // The value is read back through the platform registry; when nothing was written this returns
    // the "<no value>" marker that the row expects.
    QCOMPARE(rawValue(key.path(), QStringLiteral("v"), &storedType), bytes);
    if (ok)
        QCOMPARE(storedType, type);
}

// createSubKey returns the opened child while the parent stays usable with lastError 0. The
// child's name() is its whole path below the root ("Software\\Parent\\New"), unlike the child
// constructor, which gives only the last component. A closed parent yields a closed key with an
// empty path and creates nothing, not even the missing parent.
void TestRKey::createSubKey()
{
    PP_LOAD_REGISTRY(reg("[HKEY_CURRENT_USER\\Software\\Parent]\n"));
    RKey parent(QStringLiteral("HKEY_CURRENT_USER\\Software\\Parent"));

    const RKey created = parent.createSubKey(QStringLiteral("New"));
    QVERIFY(created.isOpen());
    QCOMPARE(parent.lastError(), 0);
    QCOMPARE(created.path(), QStringLiteral("HKEY_CURRENT_USER\\Software\\Parent\\New"));
    QCOMPARE(created.name(), QStringLiteral("Software\\Parent\\New"));
    QVERIFY(keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Parent\\New")));

    // An existing child is opened.
    QVERIFY(parent.createSubKey(QStringLiteral("new")).isOpen());

    // Creating directly under a root joins the root name and the child with a single backslash.
    RKey root(QStringLiteral("HKEY_CURRENT_USER"));
    QCOMPARE(root.createSubKey(QStringLiteral("Top")).path(),
             QStringLiteral("HKEY_CURRENT_USER\\Top"));

    RKey closed(QStringLiteral("HKEY_CURRENT_USER\\Software\\Missing"));
    const RKey none = closed.createSubKey(QStringLiteral("X"));
    QVERIFY(!none.isOpen());
    QCOMPARE(none.path(), QString());
    QVERIFY(!keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Missing")));
}

// The whole subtree goes, nested keys and their values included, while "VictimSibling", whose name
// starts with the same text, is left in place. The copy reports closed too, because copies share
// the key's state. A second delete on the now-closed key fails.
void TestRKey::deleteKeySubtree()
{
    PP_LOAD_REGISTRY(reg(R"(
[HKEY_LOCAL_MACHINE\SOFTWARE\Victim]
"v"="1"
[HKEY_LOCAL_MACHINE\SOFTWARE\Victim\A\A1\A2]
"x"=dword:00000001
[HKEY_LOCAL_MACHINE\SOFTWARE\Victim\B]
[HKEY_LOCAL_MACHINE\SOFTWARE\VictimSibling]
"keep"="1"
)"));
    RKey key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Victim"));
    const RKey copy = key;
    QVERIFY(key.deleteKey());
    QVERIFY(!key.isOpen());
    QVERIFY(!copy.isOpen());
    QVERIFY(!keyExists(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Victim")));
    QVERIFY(keyExists(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\VictimSibling")));
    QVERIFY(!key.deleteKey());

    // A key opened from its parent.
    const RKey software(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE"));
    // Deleting a key opened through its parent removes it and leaves the parent open.
    RKey child(software, QStringLiteral("VictimSibling"));
    QVERIFY(child.deleteKey());
    QVERIFY(!keyExists(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\VictimSibling")));
    QVERIFY(software.isOpen());
}

// Access is denied on one child of the start key. The delete then fails, the start key is still
// there, and once access is restored the denied child's own subkey is still there as well.
void TestRKey::deleteKeyDeniedChild()
{
    PP_LOAD_REGISTRY(reg(R"(
[HKEY_LOCAL_MACHINE\SOFTWARE\Victim\A]
[HKEY_LOCAL_MACHINE\SOFTWARE\Victim\Locked\Inner]
[HKEY_LOCAL_MACHINE\SOFTWARE\Victim\Z]
)"));
    // The denial is set on the in-memory registry by path and must be lifted before the denied
    // key's contents can be checked.
    QCOMPARE(TestSupport::memoryRegistry()->setAccessDenied(platform::HKeyLocalMachine,
                                                            u"SOFTWARE\\Victim\\Locked", true),
             platform::err::Success);
    RKey key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Victim"));
    QVERIFY(!key.deleteKey());
    QVERIFY(keyExists(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Victim")));
    QCOMPARE(TestSupport::memoryRegistry()->setAccessDenied(platform::HKeyLocalMachine,
                                                            u"SOFTWARE\\Victim\\Locked", false),
             platform::err::Success);
    QVERIFY(keyExists(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Victim\\Locked\\Inner")));
}

// A hive root is never deleted: deleteKey on it returns false and keys below it stay.
void TestRKey::deleteKeyRefusesHiveRoot()
{
    PP_LOAD_REGISTRY(reg("[HKEY_CURRENT_USER\\Software\\Keep]\n"));
    RKey root(QStringLiteral("HKEY_CURRENT_USER"));
    QVERIFY(!root.deleteKey());
    QVERIFY(keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Keep")));
}

// The value name is 300 characters and the key name 255. Both come back whole, in stored order
// between their neighbours. The "z" after each shows that enumeration goes on past the long name
// rather than stopping there.
void TestRKey::longNamesAreEnumerated()
{
    const QString longValue(300, QLatin1Char('v'));
    const QString longKey(255, QLatin1Char('k'));
    PP_LOAD_REGISTRY(reg("[HKEY_CURRENT_USER\\Software\\Long]\n\"a\"=\"1\"\n\"") + longValue
                     + QLatin1String("\"=\"2\"\n\"z\"=\"3\"\n[HKEY_CURRENT_USER\\Software\\Long\\")
                     + longKey + QLatin1String("]\n[HKEY_CURRENT_USER\\Software\\Long\\z]\n"));
    const RKey key(QStringLiteral("HKEY_CURRENT_USER\\Software\\Long"));
    QStringList values;
    for (RKeyValue v = key.firstValue(); !v.name.isEmpty(); v = key.nextValue())
        values << v.name;
    QCOMPARE(values, QStringList({"a", longValue, "z"}));
    QStringList keys;
    for (QString n = key.firstSubKey(); !n.isEmpty(); n = key.nextSubKey())
        keys << n;
    QCOMPARE(keys, QStringList({longKey, "z"}));
}

// Every row must export unchanged. Only values that read back identically as quoted text or dword:
// keep that form. Everything else is written as hex bytes with its type: strings with no
// terminator, text after a NUL, two terminators, an odd size, a line break or no bytes at all;
// dwords not exactly four bytes; any qword; any type above 11.
void TestRKey::exportValueLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("exported");

    auto row = [](const char *name, const char *line, const char *exported) {
        QTest::newRow(name) << QString::fromUtf8(line) << QString::fromUtf8(exported);
    };
    row("sz", R"("v"="text")", R"("v"="text")");
    row("sz escaping", R"("a\\b\"c"="x\\y\"z")", R"("a\\b\"c"="x\\y\"z")");
    // Written as their bytes, so that the restore gives them back exactly.
    row("sz without terminator", R"("v"=hex(1):61,00,62,00)", R"("v"=hex(1):61,00,62,00)");
    row("sz with text after NUL kept as bytes", R"("v"=hex(1):61,00,00,00,62,00,00,00)",
        R"("v"=hex(1):61,00,00,00,62,00,00,00)");
    row("sz with two terminators kept as bytes", R"("v"=hex(1):61,00,00,00,00,00)",
        R"("v"=hex(1):61,00,00,00,00,00)");
    row("sz of odd size kept as bytes", R"("v"=hex(1):61,00,62)", R"("v"=hex(1):61,00,62)");
    row("sz empty", R"("v"="")", R"("v"="")");
    row("sz without any bytes kept as bytes", R"("v"=hex(1):)", R"("v"=hex(1):)");
    row("multi sz without any bytes", R"("v"=hex(7):)", R"("v"=hex(7):)");
    row("multi sz without the final terminator", R"("v"=hex(7):61,00,00,00,62,00,00,00)",
        R"("v"=hex(7):61,00,00,00,62,00,00,00)");
    row("sz with line break kept as bytes", R"("v"=hex(1):61,00,0a,00,00,00)",
        R"("v"=hex(1):61,00,0a,00,00,00)");
    // "@" is the unnamed value, while a value whose name is literally "(default)" keeps that name
    // in quotes, so the two stay distinct after a restore.
    row("default value", R"(@="d")", R"(@="d")");
    row("value literally named (default)", R"x("(default)"="lit")x", R"x("(default)"="lit")x");
    row("expand sz with terminator", R"("v"=hex(2):25,00,41,00,00,00)",
        R"("v"=hex(2):25,00,41,00,00,00)");
    row("expand sz of odd size kept as bytes", R"("v"=hex(2):25,00,41)", R"("v"=hex(2):25,00,41)");
    row("expand sz non-ASCII", "\"v\"=hex(2):e9,00,ac,20,00,00", "\"v\"=hex(2):e9,00,ac,20,00,00");
    row("binary", R"("v"=hex:00,7f,80,ff)", R"("v"=hex:00,7f,80,ff)");
    row("empty binary", R"("v"=hex:)", R"("v"=hex:)");
    row("dword", R"("v"=dword:0000abcd)", R"("v"=dword:0000abcd)");
    row("dword high bit", R"("v"=dword:ffffffff)", R"("v"=dword:ffffffff)");
    row("big endian dword kept as bytes", R"("v"=hex(5):01,02,03,04)", R"("v"=hex(5):01,02,03,04)");
    row("big endian dword of odd size", R"("v"=hex(5):01,02)", R"("v"=hex(5):01,02)");
    row("dword of odd size kept as bytes", R"("v"=hex(4):01,02)", R"("v"=hex(4):01,02)");
    row("multi sz", R"("v"=hex(7):61,00,00,00,62,00,00,00,00,00)",
        R"("v"=hex(7):61,00,00,00,62,00,00,00,00,00)");
    row("multi sz non-ASCII", R"("v"=hex(7):e9,00,00,00,00,00)", R"("v"=hex(7):e9,00,00,00,00,00)");
    row("multi sz single empty string", R"("v"=hex(7):00,00)", R"("v"=hex(7):00,00)");
    row("multi sz of odd size kept as bytes", R"("v"=hex(7):61,00,00,00,41)",
        R"("v"=hex(7):61,00,00,00,41)");
    row("multi sz unterminated", R"("v"=hex(7):61,00)", R"("v"=hex(7):61,00)");
    row("qword even digits", R"("v"=hex(b):34,12,00,00,00,00,00,00)",
        R"("v"=hex(b):34,12,00,00,00,00,00,00)");
    row("qword odd digits", R"("v"=hex(b):12,00,00,00,00,00,00,00)",
        R"("v"=hex(b):12,00,00,00,00,00,00,00)");
    row("qword zero", R"("v"=hex(b):00,00,00,00,00,00,00,00)",
        R"("v"=hex(b):00,00,00,00,00,00,00,00)");
    row("qword high half", R"("v"=hex(b):01,00,00,00,00,00,00,f0)",
        R"("v"=hex(b):01,00,00,00,00,00,00,f0)");
    row("none kept as bytes", R"("v"=hex(0):01,02)", R"("v"=hex(0):01,02)");
    row("resource list kept as bytes", R"("v"=hex(8):ab)", R"("v"=hex(8):ab)");
    row("type above 11 kept as bytes", R"("v"=hex(20):)", R"("v"=hex(20):)");
}

void TestRKey::exportValueLine()
{
    QFETCH(QString, line);
    QFETCH(QString, exported);
    // The key holds only this row's value, so the export is exactly its header, the one value line
    // and a blank line.
    PP_LOAD_REGISTRY(reg("[HKEY_CURRENT_USER\\Software\\E]\n") + line + QLatin1Char('\n'));
    QCOMPARE(exportKeyText(QStringLiteral("HKEY_CURRENT_USER\\Software\\E")),
             lines({"[HKEY_CURRENT_USER\\Software\\E]", exported, ""}));
}

// Each key's block holds its header and values in stored order, followed by a blank line. Subkeys
// follow their parent depth-first: A, then A\Deep, then b, although b was written first. The
// locked subkey and everything below it are left out, and the rest of the export goes on without
// them. A key that does not open exports nothing.
void TestRKey::exportKeyBlocks()
{
    PP_LOAD_REGISTRY(reg(R"(
[HKEY_LOCAL_MACHINE\SOFTWARE\Exp]
"z"="last"
@="def"
[HKEY_LOCAL_MACHINE\SOFTWARE\Exp\b]
"n"=dword:00000001
[HKEY_LOCAL_MACHINE\SOFTWARE\Exp\A]
[HKEY_LOCAL_MACHINE\SOFTWARE\Exp\A\Deep]
"d"=hex:01
[HKEY_LOCAL_MACHINE\SOFTWARE\Exp\Locked]
"secret"="s"
[HKEY_LOCAL_MACHINE\SOFTWARE\Exp\Locked\Below]
)"));
    // The denial is on the subkey only, so the export must skip that one branch rather than fail
    // as a whole.
    TestSupport::memoryRegistry()->setAccessDenied(platform::HKeyLocalMachine,
                                                   u"SOFTWARE\\Exp\\Locked", true);
    QCOMPARE(exportKeyText(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp")),
             lines({
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp]",
                     "\"z\"=\"last\"",
                     "@=\"def\"",
                     "",
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp\\A]",
                     "",
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp\\A\\Deep]",
                     "\"d\"=hex:01",
                     "",
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp\\b]",
                     "\"n\"=dword:00000001",
                     "",
             }));
    QCOMPARE(exportKeyText(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Missing")), QString());
}

// A single-value export writes the key header and the value line with no blank line after it.
// "(default)" selects the unnamed value even when a value literally named "(default)" exists, and
// quotes in a name are escaped. A missing value still writes the header.
void TestRKey::exportValueBlocks()
{
    PP_LOAD_REGISTRY(reg(R"x(
[HKEY_CURRENT_USER\Software\V]
@="def"
"name \"q\""="x"
"(default)"="literal"
)x"));
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\V");
    QCOMPARE(exportValueText(key, QStringLiteral("name \"q\"")),
             lines({"[HKEY_CURRENT_USER\\Software\\V]", R"("name \"q\""="x")"}));
    QCOMPARE(exportValueText(key, QStringLiteral("(default)")),
             lines({"[HKEY_CURRENT_USER\\Software\\V]", R"(@="def")"}));
    QCOMPARE(exportValueText(key, QStringLiteral("gone")),
             lines({"[HKEY_CURRENT_USER\\Software\\V]"}));

    // Two value blocks stand directly one under the other.
    QString text;
    QTextStream stream(&text);
    const RKey k(key);
    k.exportValue(stream, QStringLiteral("gone"));
    k.exportValue(stream, QStringLiteral("(default)"));
    stream.flush();
    QCOMPARE(text, lines({"[HKEY_CURRENT_USER\\Software\\V]", "[HKEY_CURRENT_USER\\Software\\V]",
                          R"(@="def")"}));
}

// The export text gets the header prepended, because exportKey writes only key blocks. The text is
// parsed, and the two key blocks are applied to a fresh MemoryRegistry. Then each value of the
// original keys is looked up by name in the restored registry and must match in type and bytes.
// The fixture covers escaped quotes and backslashes, non-ASCII text, big-endian dwords, qwords
// with high bits, type 0, strings that must stay as bytes, and both kinds of "(default)".
void TestRKey::exportRoundTrip()
{
    // What the export writes, read back by the ".reg" reader, gives the
    // stored bytes again, with the same types.
    const QString fixture = reg(R"x(
[HKEY_LOCAL_MACHINE\SOFTWARE\Round]
@="default \\ \"quoted\""
"back\\slash \"name\""="C:\\Program Files\\\"x\""
"expand"=hex(2):25,00,e9,00,25,00,00,00
"bin"=hex:00,ff
"dw"=dword:80000001
"be"=hex(5):01,02,03,04
"qw"=hex(b):ff,ee,dd,cc,bb,aa,99,88
"multi"=hex(7):e9,00,00,00,00,00,00,00
"none"=hex(0):05
"after nul"=hex(1):61,00,00,00,62,00,00,00
"odd"=hex(1):61,00,62
"(default)"="literal"
[HKEY_LOCAL_MACHINE\SOFTWARE\Round\Sub]
"x"=hex(1):41,00,0d,00,0a,00,42,00,00,00
)x");
    PP_LOAD_REGISTRY(fixture);
    // The registry loaded by the fixture is kept so that its values can be enumerated and compared
    // against the restored copy.
    auto original = TestSupport::memoryRegistry();
    const QString text = QLatin1String(kHeader)
            + exportKeyText(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Round"));

    platform::RegFile file;
    std::string error;
    QVERIFY2(platform::parseRegText(Tidy::toU16View(text), file, error), error.c_str());
    QCOMPARE(int(file.keys.size()), 2);
    platform::MemoryRegistry restored;
    QVERIFY2(platform::applyRegFile(restored, file, error), error.c_str());

    for (const char *keyPath : {"SOFTWARE\\Round", "SOFTWARE\\Round\\Sub"}) {
        const std::u16string path = platform::fromUtf8(keyPath);
        platform::ScopedKey a(*original), b(restored);
        QCOMPARE(original->openKey(platform::HKeyLocalMachine, path, platform::KeyRead, a.out()), 0);
        QCOMPARE(restored.openKey(platform::HKeyLocalMachine, path, platform::KeyRead, b.out()), 0);
        // Enumeration of the original runs until enumValue returns non-zero, so every stored
        // value, the unnamed one included, is looked up in the restored registry.
        for (std::uint32_t i = 0;; ++i) {
            std::u16string name;
            std::uint32_t type = 0;
            std::vector<std::uint8_t> data;
            if (original->enumValue(a.get(), i, name, &type, &data) != 0)
                break;
            std::uint32_t type2 = 0;
            std::vector<std::uint8_t> data2;
            QVERIFY2(restored.queryValue(b.get(), name, &type2, &data2) == 0,
                     platform::toUtf8(name).c_str());
            QCOMPARE(type2, type);
            QVERIFY2(data2 == data, platform::toUtf8(name).c_str());
        }
    }
}

void TestRKey::deepChain()
{
    // 300 levels below the start key: export and delete keep their own
    // stacks.
    PP_LOAD_REGISTRY(reg("[HKEY_CURRENT_USER\\Software\\Chain]\n"));
    // The chain is built through the raw registry API with one handle held at a time: each new
    // child handle replaces its parent's in the ScopedKey.
    auto registry = TestSupport::memoryRegistry();
    platform::ScopedKey parent(*registry);
    QCOMPARE(registry->openKey(platform::HKeyCurrentUser, u"Software\\Chain", platform::KeyAllAccess,
                               parent.out()),
             0);
    const int levels = 300;
    for (int i = 0; i < levels; ++i) {
        platform::RegHandle child = 0;
        QCOMPARE(registry->createKey(parent.get(), u"k", platform::KeyAllAccess, child), 0);
        parent.reset(child);
    }
    // The value sits at the bottom of the chain, so the export must reach the deepest key to
    // contain it.
    QCOMPARE(registry->setValue(parent.get(), u"leaf", platform::regtype::Dword, "\1\0\0\0", 4), 0);
    // The last handle is released here so that the handle count checked at the end reflects only
    // what export and delete leave open.
    parent.reset();

    const QString text = exportKeyText(QStringLiteral("HKEY_CURRENT_USER\\Software\\Chain"));
    // Each key block writes one '[' in its header and no name or value here contains one, so 300
    // levels plus the start key give 301.
    QCOMPARE(text.count(QLatin1Char('[')), levels + 1);
    QVERIFY(text.contains(QLatin1String("\"leaf\"=dword:00000001")));

    RKey chain(QStringLiteral("HKEY_CURRENT_USER\\Software\\Chain"));
    QVERIFY(chain.deleteKey());
    QVERIFY(!keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Chain")));
    // No handle stays open after the export and the recursive delete; deleteKey also leaves chain
    // closed, so its own handle is not counted either.
    QCOMPARE(registry->openHandleCount(), std::size_t(0));
}

// A fixture with bad hex data is rejected with a message that mentions a line. The current target
// registry is left as it was, so the registry loaded before, with its key, stays in effect.
void TestRKey::badFixtureIsRejected()
{
    PP_LOAD_REGISTRY(reg("[HKEY_CURRENT_USER\\Software\\Kept]\n"));
    const auto before = platform::currentTarget();
    QString error;
    QVERIFY(!TestSupport::makeRegistry(reg("[HKEY_CURRENT_USER\\Software\\X]\n\"v\"=hex:zz\n"),
                                       &error));
    QVERIFY2(error.contains(QLatin1String("line")), qPrintable(error));
    QCOMPARE(platform::currentTarget(), before);
    QVERIFY(keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Kept")));
}

// The test runs without a GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRKey)
#include "test_rkey.moc"
