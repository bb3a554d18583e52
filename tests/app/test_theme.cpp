/*
 * Tests the theme loader and its styles. Each case writes a theme XML file into a temporary
 * folder, loads it into a Theme for a screen class, and inspects the resulting contexts, text
 * settings and graphics. A Recorder writer, added to the log once in initTestCase and emptied
 * before every test, collects each logged message so a test can require a specific error or none.
 * Rejected files are checked through Theme::load and, for errors the handler itself raises, by
 * driving ThemeXmlHandler with a QXmlSimpleReader. The apply tests check which font and palette
 * roles a style sets on labels, list views and push buttons.
 */
#include "app/log.h"
#include "app/theme.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

using CH::GUI::TextSettings;
using CH::GUI::Theme;
using CH::GUI::ThemeContext;
using CH::GUI::ThemeXmlHandler;

namespace {

// At Debug level the writer receives every message. It drops the level and keeps only the text, in
// order.
class Recorder : public CH::Log::Writer
{
public:
    Recorder()
        : Writer(CH::Log::Debug)
    {
    }
    void write(int, const QString &message) override { lines << message; }
    QStringList lines;
};

// Set once in initTestCase and shared by all tests; init clears its lines.
Recorder *recorder = nullptr;

QString themeXml(const QString &body)
{
    // Wraps a body in a version 1.0 theme root, the only form the rejectsFiles rows accept.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<theme version=\"1.0\">\n%1\n</theme>\n")
        .arg(body);
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rejectsFiles_data();
    void rejectsFiles();
    void failedLoadKeepsTheme();
    void missingFileLogsOpenError();
    void fontsInheritOmittedValues();
    void coloursAndStyleWords();
    void screenClass_data();
    void screenClass();
    void fontSizeScaledByScreenClass_data();
    void fontSizeScaledByScreenClass();
    void images();
    void applyText();
    void applyButton();
    void applyIgnoresUnknownStyleAndNullWidget();

private:
    bool write(const QString &name, const QString &text);
    // Every test writes its files into the same temporary folder. Files with the same name are
    // overwritten.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The trailing slash matters: graphicPath is this prefix followed directly by the file name,
    // as in resourceDir() + "a.png".
    QString resourceDir() const { return m_dir.path() + QLatin1Char('/'); }
    // Loads themeXml(body) into a fresh theme.
    bool loadBody(Theme &theme, const QString &body, int screenClass = 1);

    // Lives for the whole test case, so files written by one test remain for later ones.
    QTemporaryDir m_dir;
};

void TestTheme::initTestCase()
{
    QVERIFY(m_dir.isValid());
    recorder = new Recorder;
    CH::Log::addWriter(recorder);
}

void TestTheme::init()
{
    recorder->lines.clear();
}

bool TestTheme::write(const QString &name, const QString &text)
{
    QFile file(path(name));
    // Truncate ensures a shorter text fully replaces a longer file of the same name.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(text.toUtf8()) == text.toUtf8().size();
}

bool TestTheme::loadBody(Theme &theme, const QString &body, int screenClass)
{
    if (!write(QStringLiteral("test.theme"), themeXml(body)))
        return false;
    // Screen class 1 unless a test asks otherwise. It selects how font sizes are scaled.
    return theme.load(path(QStringLiteral("test.theme")), resourceDir(), screenClass);
}

void TestTheme::rejectsFiles_data()
{
    QTest::addColumn<QString>("xml");
    // An empty handlerError means the row is checked only as a load failure, not for a handler
    // message.
    QTest::addColumn<QString>("handlerError"); // empty: only a parse failure

    const QString context = QStringLiteral("<context name=\"home\"><font name=\"text\" "
                                           "type=\"text\"><size>9</size></font></context>");
    // A root other than theme, a version other than 1.0 and a missing version are all refused by
    // the handler with the same message.
    QTest::newRow("root skin") << QStringLiteral("<skin version=\"1.0\">%1</skin>").arg(context)
                               << QStringLiteral("The file is not a theme file.");
    QTest::newRow("version 2.0")
        << QStringLiteral("<theme version=\"2.0\">%1</theme>").arg(context)
        << QStringLiteral("The file is not a theme file.");
    QTest::newRow("no version") << QStringLiteral("<theme>%1</theme>").arg(context)
                                << QStringLiteral("The file is not a theme file.");
    QTest::newRow("unclosed element")
        << QStringLiteral("<theme version=\"1.0\"><context name=\"home\"></theme>") << QString();
    // The first 60 characters stop partway through the document, leaving elements open.
    QTest::newRow("cut off") << themeXml(context).left(60) << QString();
    // Control bytes and text that is not XML at all.
    QTest::newRow("not xml") << QStringLiteral("\x01\x02 binary {}") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestTheme::rejectsFiles()
{
    QFETCH(QString, xml);
    QFETCH(QString, handlerError);
    QVERIFY(write(QStringLiteral("bad.theme"), xml));

    Theme theme;
    QVERIFY(!theme.load(path(QStringLiteral("bad.theme")), resourceDir(), 1));
    // Every rejected file logs exactly one "Theme file corrupted" line and leaves the theme with
    // no contexts and no graphics.
    QCOMPARE(recorder->lines, QStringList{QStringLiteral("Theme file corrupted")});
    QVERIFY(theme.contextNames().isEmpty());
    QVERIFY(theme.context(QStringLiteral("home")).isEmpty());
    QVERIFY(theme.pixmap(QStringLiteral("main")).isNull());

    if (!handlerError.isEmpty()) {
        Theme scratch;
        // The handler is both content and error handler, so its errorString holds the reason the
        // parse stopped.
        ThemeXmlHandler handler(&scratch, resourceDir(), 1);
        QXmlSimpleReader reader;
        reader.setContentHandler(&handler);
        reader.setErrorHandler(&handler);
        QXmlInputSource source;
        source.setData(xml);
        QVERIFY(!reader.parse(&source));
        QCOMPARE(handler.errorString(), handlerError);
    }
}

void TestTheme::failedLoadKeepsTheme()
{
    Theme theme;
    QVERIFY(loadBody(theme, QStringLiteral("<context name=\"home\"><font name=\"text\" type=\"text\">"
                                           "<size>9</size></font></context>"
                                           "<graphics><main>a.png</main></graphics>")));
    // Fails half-way, after a context of its own was read.
    QVERIFY(write(QStringLiteral("half.theme"),
                  QStringLiteral("<theme version=\"1.0\"><context name=\"scan\"><font name=\"x\" "
                                 "type=\"text\"/></context><context name=\"home\">")));
    // The half file read a "scan" context before failing, yet the theme keeps only its earlier
    // "home" context and graphic. A failed load changes nothing.
    QVERIFY(!theme.load(path(QStringLiteral("half.theme")), resourceDir(), 1));
    QCOMPARE(theme.contextNames(), QStringList{QStringLiteral("home")});
    QVERIFY(theme.context(QStringLiteral("home")).contains(QStringLiteral("text")));
    QCOMPARE(theme.graphicPath(QStringLiteral("main")), resourceDir() + QLatin1String("a.png"));
}

void TestTheme::missingFileLogsOpenError()
{
    Theme theme;
    QVERIFY(!theme.load(path(QStringLiteral("absent.theme")), resourceDir(), 1));
    QCOMPARE(recorder->lines.size(), 1);
    // The prefix is 35 characters long, so a length above 35 proves a reason follows it.
    QVERIFY2(recorder->lines.at(0).startsWith(QLatin1String("Theme file open for reading error: "))
                 && recorder->lines.at(0).size() > 35,
             qPrintable(recorder->lines.at(0)));
}

void TestTheme::fontsInheritOmittedValues()
{
    Theme theme;
    // Each font starts from the values of the font element before it, across contexts. first is
    // Serif Test 14 bold; second takes size 9; third takes style italic, which replaces bold;
    // "only" and fourth inherit Serif Test or Other at 9 italic.
    QVERIFY(loadBody(theme, QStringLiteral(
                                "<context name=\"home\">"
                                "<font name=\"first\" type=\"text\"><family>Serif Test</family>"
                                "<size>14</size><style>bold</style></font>"
                                "<font name=\"second\" type=\"text\"><size>9</size></font>"
                                "<font name=\"third\" type=\"text\"><style>italic</style></font>"
                                "</context>"
                                "<context name=\"home\"><font name=\"only\" type=\"text\"/></context>"
                                "<context name=\"main\">"
                                "<font name=\"fourth\" type=\"text\"><family>Other</family></font>"
                                "</context>")));
    // The second "home" replaced the first; its style keeps the values of
    // the font elements before it.
    QCOMPARE(theme.context(QStringLiteral("home")).styleNames(),
             QStringList{QStringLiteral("only")});
    // The second "home" replaced the first, so only "only" is present. It carries first's family,
    // second's size and third's italic style.
    const QFont only = theme.context(QStringLiteral("home")).textSettings(QStringLiteral("only")).font();
    QCOMPARE(only.family(), QStringLiteral("Serif Test"));
    QCOMPARE(only.pointSizeF(), 9.0);
    QVERIFY(only.italic());
    QVERIFY(!only.bold());

    // Family comes from its own element; size 9 and italic carry over from the fonts read before
    // it in the other context.
    const QFont fourth = theme.context(QStringLiteral("main")).textSettings(QStringLiteral("fourth")).font();
    QCOMPARE(fourth.family(), QStringLiteral("Other"));
    QCOMPARE(fourth.pointSizeF(), 9.0);
    QVERIFY(fourth.italic());

    QCOMPARE(theme.context(QStringLiteral("main")).name(), QStringLiteral("main"));
    // An unknown context has no name and no styles. Its styles give a default QFont and an invalid
    // colour.
    const ThemeContext unknown = theme.context(QStringLiteral("nothing"));
    QVERIFY(unknown.name().isEmpty());
    QVERIFY(unknown.isEmpty());
    QCOMPARE(unknown.textSettings(QStringLiteral("text")).font(), QFont());
    QVERIFY(!unknown.textSettings(QStringLiteral("text")).normalColor().isValid());
}

void TestTheme::coloursAndStyleWords()
{
    Theme theme;
    // Sizes are trimmed (" 10 " gives 10), colours accept names and surrounding whitespace, and
    // colour text that cannot be parsed gives an invalid colour.
    QVERIFY(loadBody(theme, QStringLiteral(
                                "<context name=\"home\">"
                                "<font name=\"button\" type=\"button\"><family>Sans</family>"
                                "<size> 10 </size><style>Bold underline italic</style>"
                                "<normal_color>#102030</normal_color>"
                                "<active_color>red</active_color>"
                                "<disabled_color>not a colour</disabled_color>"
                                "<selected_color>\n  #aabbcc\n</selected_color></font>"
                                "<font name=\"plain\" type=\"text\"><size>ten</size>"
                                "<style>BOLD</style></font>"
                                "</context>")));
    const ThemeContext home = theme.context(QStringLiteral("home"));
    const TextSettings button = home.textSettings(QStringLiteral("button"));
    // type="button" turns on button colours; type="text" does not.
    QVERIFY(button.buttonColors());
    QCOMPARE(button.normalColor(), QColor(0x10, 0x20, 0x30));
    QCOMPARE(button.activeColor(), QColor(Qt::red));
    QVERIFY(!button.disabledColor().isValid());
    QCOMPARE(button.selectedColor(), QColor(0xaa, 0xbb, 0xcc));
    // "Bold" is not "bold": the words are matched case-sensitively.
    QVERIFY(!button.font().bold());
    QVERIFY(button.font().italic());
    QVERIFY(button.font().underline());
    QCOMPARE(button.font().pointSizeF(), 10.0);

    const TextSettings plain = home.textSettings(QStringLiteral("plain"));
    QVERIFY(!plain.buttonColors());
    QVERIFY(!plain.font().bold());
    // "ten" is not a number, so the font keeps a default size. "BOLD" is not matched either.
    QVERIFY(plain.font().pointSizeF() > 0); // not a number: default size
}

void TestTheme::screenClass_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("screenClass");
    // The rows show 110 dpi and below giving class 1, exactly 120 giving 2, and 121 and above
    // giving 3. Zero falls to class 1.
    QTest::newRow("96") << 96 << 1;
    QTest::newRow("120") << 120 << 2;
    QTest::newRow("121") << 121 << 3;
    QTest::newRow("144") << 144 << 3;
    QTest::newRow("110") << 110 << 1;
    QTest::newRow("72") << 72 << 1;
    QTest::newRow("0") << 0 << 1;
}

void TestTheme::screenClass()
{
    QFETCH(int, dpi);
    QFETCH(int, screenClass);
    QCOMPARE(Theme::screenClassForDpi(dpi), screenClass);
    // The class detected for the running display always lies between 1 and 3.
    QVERIFY(Theme::screenClass() >= 1 && Theme::screenClass() <= 3);
}

void TestTheme::fontSizeScaledByScreenClass_data()
{
    QTest::addColumn<int>("screenClass");
    QTest::addColumn<qreal>("pointSize");
    // Size 10 becomes 10, 8.5 and 6.0, that is, scaled by 1, 0.85 and 0.6 for classes 1 to 3.
    QTest::newRow("96 DPI") << 1 << 10.0;
    QTest::newRow("120 DPI") << 2 << 8.5;
    QTest::newRow("144 DPI") << 3 << 6.0;
}

void TestTheme::fontSizeScaledByScreenClass()
{
    QFETCH(int, screenClass);
    QFETCH(qreal, pointSize);
    Theme theme;
    QVERIFY(loadBody(theme,
                     QStringLiteral("<context name=\"home\"><font name=\"text\" type=\"text\">"
                                    "<size>10</size></font></context>"),
                     screenClass));
    QCOMPARE(theme.context(QStringLiteral("home")).textSettings(QStringLiteral("text")).font().pointSizeF(),
             pointSize);
}

void TestTheme::images()
{
    // A 4 by 3 PNG, an 8 by 6 SVG and a .png file holding text, so one image of each kind loads
    // and one fails.
    QImage red(4, 3, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(path(QStringLiteral("red.png"))));
    QVERIFY(write(QStringLiteral("arrow.svg"),
                  QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                                 "height=\"6\"><rect width=\"8\" height=\"6\" fill=\"#0f0\"/></svg>")));
    QVERIFY(write(QStringLiteral("broken.png"), QStringLiteral("no image")));

    Theme theme;
    QVERIFY(loadBody(theme, QStringLiteral("<graphics><main>red.png</main>"
                                           "<up_scroll_arrow>arrow.svg</up_scroll_arrow>"
                                           "<down_scroll_btn>broken.png</down_scroll_btn>"
                                           "<gone>missing.png</gone></graphics>")));
    QCOMPARE(theme.graphicPath(QStringLiteral("main")), path(QStringLiteral("red.png")));
    QCOMPARE(theme.pixmap(QStringLiteral("main")).size(), QSize(4, 3));
    // The SVG is drawn at its own 8 by 6 size.
    QCOMPARE(theme.upScrollArrow().size(), QSize(8, 6));
    // No element names the down arrow, yet it has arrow.svg's 8 by 6 size.
    QCOMPARE(theme.downScrollArrow().size(), QSize(8, 6));
    // down_scroll_btn points to text that is not an image, so it yields a null pixmap.
    QVERIFY(theme.downScrollButton().isNull());
    QVERIFY(theme.pixmap(QStringLiteral("gone")).isNull());

    // Loaded images stay cached; unknown names give null every time.
    QVERIFY(QFile::remove(path(QStringLiteral("red.png"))));
    QCOMPARE(theme.pixmap(QStringLiteral("main")).size(), QSize(4, 3));
    QVERIFY(theme.pixmap(QStringLiteral("undefined")).isNull());
    QVERIFY(theme.pixmap(QStringLiteral("undefined")).isNull());
    QVERIFY(theme.graphicPath(QStringLiteral("undefined")).isEmpty());
    // A missing or broken image is not logged.
    QVERIFY(recorder->lines.isEmpty());
}

void TestTheme::applyText()
{
    Theme theme;
    QVERIFY(loadBody(theme, QStringLiteral(
                                "<context name=\"home\"><font name=\"text\" type=\"text\">"
                                "<family>Sans</family><size>13</size><style>bold</style>"
                                "<normal_color>#123456</normal_color>"
                                "<disabled_color>#654321</disabled_color>"
                                "<active_color>#ff0000</active_color></font>"
                                "<font name=\"half\" type=\"text\"><size>8</size>"
                                "<normal_color>bogus</normal_color></font></context>")));
    const ThemeContext home = theme.context(QStringLiteral("home"));
    const QColor normal(0x12, 0x34, 0x56);
    const QColor disabled(0x65, 0x43, 0x21);

    QLabel label;
    const QPalette before = label.palette();
    // A text style on a label sets WindowText: Active and Inactive take the normal colour,
    // Disabled takes the disabled colour. Text and ButtonText keep their old values.
    home.apply(QStringLiteral("text"), &label);
    QCOMPARE(label.font().pointSizeF(), 13.0);
    QVERIFY(label.font().bold());
    QCOMPARE(label.palette().color(QPalette::Active, QPalette::WindowText), normal);
    QCOMPARE(label.palette().color(QPalette::Inactive, QPalette::WindowText), normal);
    QCOMPARE(label.palette().color(QPalette::Disabled, QPalette::WindowText), disabled);
    QCOMPARE(label.palette().color(QPalette::Active, QPalette::Text),
             before.color(QPalette::Active, QPalette::Text));
    QCOMPARE(label.palette().color(QPalette::Active, QPalette::ButtonText),
             before.color(QPalette::Active, QPalette::ButtonText));

    QListView list;
    const QPalette listBefore = list.palette();
    // On a list view the same style sets the Text role instead and leaves WindowText alone.
    home.apply(QStringLiteral("text"), &list);
    QCOMPARE(list.palette().color(QPalette::Active, QPalette::Text), normal);
    QCOMPARE(list.palette().color(QPalette::Inactive, QPalette::Text), normal);
    QCOMPARE(list.palette().color(QPalette::Disabled, QPalette::Text), disabled);
    QCOMPARE(list.palette().color(QPalette::Active, QPalette::WindowText),
             listBefore.color(QPalette::Active, QPalette::WindowText));

    // An invalid colour leaves the palette entry alone; the font still applies.
    home.apply(QStringLiteral("half"), &label);
    // "half" has a bogus colour, so its font (8 pt) applies while the label's WindowText keeps the
    // normal colour set before.
    QCOMPARE(label.font().pointSizeF(), 8.0);
    QCOMPARE(label.palette().color(QPalette::Active, QPalette::WindowText), normal);
}

void TestTheme::applyButton()
{
    Theme theme;
    QVERIFY(loadBody(theme, QStringLiteral(
                                "<context name=\"main\"><font name=\"nav\" type=\"button\">"
                                "<size>11</size><normal_color>#010203</normal_color>"
                                "<active_color>#040506</active_color>"
                                "<disabled_color>#070809</disabled_color>"
                                "<selected_color>#0a0b0c</selected_color></font></context>")));
    QPushButton button;
    const QPalette before = button.palette();
    theme.context(QStringLiteral("main")).apply(QStringLiteral("nav"), &button);
    const QPalette after = button.palette();
    // Button styles map normal to Active and Inactive ButtonText, active to Active WindowText,
    // disabled to Disabled ButtonText and selected to Active BrightText. Inactive WindowText is
    // left unchanged.
    QCOMPARE(after.color(QPalette::Active, QPalette::ButtonText), QColor(1, 2, 3));
    QCOMPARE(after.color(QPalette::Inactive, QPalette::ButtonText), QColor(1, 2, 3));
    QCOMPARE(after.color(QPalette::Active, QPalette::WindowText), QColor(4, 5, 6));
    QCOMPARE(after.color(QPalette::Disabled, QPalette::ButtonText), QColor(7, 8, 9));
    QCOMPARE(after.color(QPalette::Active, QPalette::BrightText), QColor(10, 11, 12));
    QCOMPARE(after.color(QPalette::Inactive, QPalette::WindowText),
             before.color(QPalette::Inactive, QPalette::WindowText));
    QCOMPARE(button.font().pointSizeF(), 11.0);
}

void TestTheme::applyIgnoresUnknownStyleAndNullWidget()
{
    ThemeContext context(QStringLiteral("home"));
    TextSettings settings;
    QFont font(QStringLiteral("Sans"));
    font.setPointSize(31);
    settings.setFont(font);
    settings.setNormalColor(Qt::green);
    context.insert(QStringLiteral("text"), settings);

    QLabel label;
    const QFont fontBefore = label.font();
    const QPalette paletteBefore = label.palette();
    // An unknown style name and a null widget are both no-ops. The label keeps its font and
    // palette.
    context.apply(QStringLiteral("other"), &label);
    context.apply(QStringLiteral("text"), nullptr);
    QCOMPARE(label.font(), fontBefore);
    QCOMPARE(label.palette(), paletteBefore);

    // insert detaches: the copy taken before keeps its styles.
    const ThemeContext copy = context;
    // Inserting under an existing name replaces that style in the context, but not in the copy
    // taken earlier.
    TextSettings replaced;
    replaced.setNormalColor(Qt::blue);
    context.insert(QStringLiteral("text"), replaced);
    QCOMPARE(copy.textSettings(QStringLiteral("text")).normalColor(), QColor(Qt::green));
    QCOMPARE(context.textSettings(QStringLiteral("text")).normalColor(), QColor(Qt::blue));
}

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
