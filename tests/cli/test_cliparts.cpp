// Pieces of the peakpace program that the process tests cannot pin down
// exactly: JSON text of unusual strings, and the argument forms.
#include "cli/args.h"
#include "cli/format.h"
#include "cli/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Qt Test case for the helpers in the Cli namespace, run without a GUI. Qt calls each slot ending
// in _data first, and every row it adds runs the slot of the same name once, with the columns
// fetched by QFETCH.
class TestCliParts : public QObject
{
    Q_OBJECT

private slots:
    void jsonString_data();
    void jsonString();
    void writerNesting();
    void shownText_data();
    void shownText();
    void argumentForms();
};

void TestCliParts::jsonString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("json");
    // A backslash becomes two backslashes and a quote becomes backslash-quote, and the result is
    // wrapped in quotes: \"x\" in the text ends up as \\\"x\\\" in the JSON.
    QTest::newRow("registry path") << QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\\"x\"")
                                   << QStringLiteral("\"HKEY_CLASSES_ROOT\\\\CLSID\\\\\\\"x\\\"\"");
    QTest::newRow("controls and NUL") << QString::fromUtf16(u"a\0b\tc\x1f\x7f", 7)
                                      << QStringLiteral("\"a\\u0000b\\tc\\u001f\\u007f\"");
    // Letters above ASCII, and a surrogate pair outside the BMP, go into the JSON unescaped.
    QTest::newRow("non-ASCII kept") << QString::fromUtf16(u"Gr\u00fc\u00dfe \U0001F30E")
                                    << QString::fromUtf16(u"\"Gr\u00fc\u00dfe \U0001F30E\"");
    // Registry names may hold lone surrogates: escaped, not replaced.
    QTest::newRow("lone surrogates") << QString::fromUtf16(u"\xd83c-\xdf0e", 3)
                                     << QStringLiteral("\"\\ud83c-\\udf0e\"");
}

void TestCliParts::jsonString()
{
    QFETCH(QString, text);
    QFETCH(QString, json);
    // First the exact text, then whether a JSON parser accepts it.
    QCOMPARE(Cli::jsonString(text), json);
    // Valid JSON that reads back as the same text.
    const QByteArray doc = "[" + Cli::jsonString(text).toUtf8() + "]";
    // The string goes inside an array because a QJsonDocument holds only an object or an array at
    // the top level.
    QJsonParseError error{};
    const QJsonArray array = QJsonDocument::fromJson(doc, &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The parsed value must equal the input, so lone surrogates and NUL have to survive the round
    // trip.
    QCOMPARE(array.at(0).toString(), text);
}

void TestCliParts::writerNesting()
{
    Cli::JsonWriter w;
    w.beginObject();
    w.key("b");
    w.beginArray();
    // Commas go between the values of each level, and an object with no members is written as {}.
    w.value(1);
    w.beginObject();
    w.endObject();
    w.null();
    w.endArray();
    w.key("a");
    w.value(false);
    w.endObject();
    // "b" comes before "a": the writer keeps the order of the calls, unlike QJsonObject, which
    // sorts its keys.
    QCOMPARE(w.text(), QStringLiteral("{\"b\":[1,{},null],\"a\":false}"));
}

void TestCliParts::shownText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Unlike jsonString, quotes, backslashes and spaces stay as they are.
    QTest::newRow("plain path kept") << QStringLiteral("HKEY_CURRENT_USER\\Run@->\"a\" b")
                                     << QStringLiteral("HKEY_CURRENT_USER\\Run@->\"a\" b");
    QTest::newRow("non-ASCII kept") << QString::fromUtf16(u"Gr\u00fc\u00dfe \U0001F30E")
                                    << QString::fromUtf16(u"Gr\u00fc\u00dfe \U0001F30E");
    // ESC and BEL are shown as \x plus two lowercase hex digits, so a terminal gets no control
    // sequence to act on.
    QTest::newRow("terminal escape") << QStringLiteral("Run@->x\x1b[2J\x1b]0;title\x07")
                                     << QStringLiteral("Run@->x\\x1b[2J\\x1b]0;title\\x07");
    QTest::newRow("line breaks and tab") << QStringLiteral("a\nb\rc\td")
                                         << QStringLiteral("a\\x0ab\\x0dc\\x09d");
    // The C1 control U+009B is escaped the same way as the C0 controls and DEL.
    QTest::newRow("NUL, DEL and C1") << QString::fromUtf16(u"a\0b\x7f\x9b", 5)
                                     << QStringLiteral("a\\x00b\\x7f\\x9b");
    QTest::newRow("direction and line separators")
        << QString::fromUtf16(u"exe.\u202etxt\u2028x\u2066")
        << QStringLiteral("exe.\\u202etxt\\u2028x\\u2066");
}

void TestCliParts::shownText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Cli::shownText(text), shown);
}

void TestCliParts::argumentForms()
{
    // Global options anywhere, inline values, "--" before a path that
    // begins with "-", categories once each in ascending order.
    Cli::ParseResult r = Cli::parseArguments(
        {"ignore", "--wineprefix=/p", "add", "--", "-odd-path"});
    // On failure the parser's own message is printed.
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.invocation.wineprefix, QStringLiteral("/p"));
    QCOMPARE(r.invocation.argument, QStringLiteral("-odd-path"));
    // "ignore add" is not counted as changing the registry.
    QVERIFY(!r.invocation.changesRegistry());

    // Category 14 comes once by number and once by name, given in mixed case and in a comma list
    // with 2. The result has each number once, ascending: {2, 14}.
    r = Cli::parseArguments({"scan", "--category=14", "-c", "unused registry ENTRIES,2",
                             "--repair", "--wineprefix", "/q"});
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.invocation.categories, QList<int>({2, 14}));
    QVERIFY(r.invocation.changesRegistry());
    // With no category option, all 15 are selected.
    QCOMPARE(Cli::parseArguments({"scan"}).invocation.categories.size(), 15);

    // --help takes precedence over an unknown command.
    QCOMPARE(Cli::parseArguments({"bogus", "--help"}).invocation.action,
             Cli::Invocation::Action::Help);
    // --json takes no inline value, so "=yes" is an error.
    QVERIFY(!Cli::parseArguments({"--json=yes", "status"}).error.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliParts)
#include "test_cliparts.moc"
