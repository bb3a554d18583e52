// The shipped theme: every style and image the pages ask for is there and
// every image loads.
#include "app/theme.h"

#include <QBitmap>
#include <QTest>

using CH::GUI::Theme;

namespace {

// Directory of the shipped theme, from the PP_RESOURCES_DIR build macro; the trailing slash lets
// file names be appended directly.
const QString resourceDir = QStringLiteral(PP_RESOURCES_DIR "/");

// Text styles every page context must define; the main context is checked against a shorter list
// of its own.
const QStringList pageStyles{
    QStringLiteral("caption_text"),        QStringLiteral("header_text"),       QStringLiteral("header_bold_text"),
    QStringLiteral("text"),                QStringLiteral("bold_text"),         QStringLiteral("hint_text"),
    QStringLiteral("found_errors_text"),   QStringLiteral("removed_errors_text"),
    QStringLiteral("status_green_text"),   QStringLiteral("status_red_text"),   QStringLiteral("footer_text")};

// Builds base1 to baseN, so numbered("progress_", 3) gives progress_1, progress_2 and progress_3;
// a count of 0 gives an empty list.
QStringList numbered(const QString &base, int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << base + QString::number(i);
    return names;
}

} // namespace

class TestDefaultTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void contexts_data();
    void contexts();
    void everyImageLoads();
    void imagesThePagesUse_data();
    void imagesThePagesUse();
    void windowShape();
};

void TestDefaultTheme::initTestCase()
{
    // Loads the shipped theme into the shared Theme instance once; a failure ends the run, since
    // every test reads that instance.
    QVERIFY(Theme::instance()->load(resourceDir + QStringLiteral("default.theme"), resourceDir, 1));
}

void TestDefaultTheme::contexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QStringList>("styles");
    // The main window's context needs only the caption and footer styles, while each page context
    // needs all of pageStyles.
    QTest::newRow("main") << "main" << QStringList{QStringLiteral("caption_text"), QStringLiteral("footer_text")};
    for (const char *page : {"home", "scan", "settings", "options", "reverse_repair", "popup"})
        QTest::newRow(page) << QString::fromLatin1(page) << pageStyles;
}

void TestDefaultTheme::contexts()
{
    QFETCH(QString, context);
    QFETCH(QStringList, styles);
    // The context is fetched by name and must report that same name back.
    const CH::GUI::ThemeContext c = Theme::instance()->context(context);
    QCOMPARE(c.name(), context);
    for (const QString &style : styles) {
        QVERIFY2(c.contains(style), qPrintable(style));
        const CH::GUI::TextSettings s = c.textSettings(style);
        // A style counts as usable only with a valid normal colour and a font of at least 7
        // points; the failing style's name is printed with the assertion.
        QVERIFY2(s.normalColor().isValid(), qPrintable(style));
        QVERIFY2(s.font().pointSizeF() >= 7, qPrintable(style));
    }
}

void TestDefaultTheme::everyImageLoads()
{
    const QStringList names = Theme::instance()->graphicNames();
    // The size floor stops a theme that loads but lists few or no graphics from passing the loop
    // below with nothing checked.
    QVERIFY(names.size() > 100);
    for (const QString &name : names) {
        if (name == QLatin1String("graphics") || name == QLatin1String("theme"))
            continue; // the ends of the enclosing elements
        QVERIFY2(!Theme::instance()->pixmap(name).isNull(), qPrintable(name));
    }
}

void TestDefaultTheme::imagesThePagesUse_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QSize>("size"); // every image of the row has this size

    // Expands each button base into its four state images, so "min" becomes min_up_btn,
    // min_down_btn, min_over_btn and min_disabled_btn.
    auto buttons = [](const QStringList &bases) {
        QStringList names;
        for (const QString &base : bases)
            for (const char *suffix : {"_up_btn", "_down_btn", "_over_btn", "_disabled_btn"})
                names << base + QLatin1String(suffix);
        return names;
    };
    // Navigation buttons are 64 pixels square, page buttons 48 and window buttons 24.
    QTest::newRow("navigation") << buttons({"home", "scan", "revrep", "settings", "options"}) << QSize(64, 64);
    QTest::newRow("page buttons") << buttons({"switch", "update", "restore", "remove", "apply", "cancel", "back",
                                              "repair", "standard_scan", "advanced_scan", "big_close"})
                                  << QSize(48, 48);
    QTest::newRow("window buttons") << buttons({"min", "close"}) << QSize(24, 24);
    QTest::newRow("progress") << numbered(QStringLiteral("progress_"), 8) << QSize(32, 32);
    QTest::newRow("big progress") << numbered(QStringLiteral("progress_big_"), 8) << QSize(64, 64);
    // The tray row joins scan1 to scan3, update1 to update4 and main, all 64x64.
    QTest::newRow("tray") << (numbered(QStringLiteral("scan"), 3) + numbered(QStringLiteral("update"), 4)
                              << QStringLiteral("main"))
                          << QSize(64, 64);
    QTest::newRow("status lights") << QStringList{"unknown_state", "slow_state", "low_state", "full_state"}
                                   << QSize(72, 72);
    QTest::newRow("page symbols") << QStringList{"settings_symbole", "options_symbole", "revrep_symbole"}
                                  << QSize(32, 32);
    QTest::newRow("page backgrounds") << QStringList{"background_1", "background_2", "background_3", "background_4"}
                                      << QSize(760, 400);
    QTest::newRow("window") << QStringList{"main_background"} << QSize(800, 580);
    QTest::newRow("popup") << QStringList{"popup_repair_background"} << QSize(440, 260);
    QTest::newRow("flag") << QStringList{"chequered_flag"} << QSize(96, 72);
    QTest::newRow("selection") << QStringList{"selection"} << QSize(16, 16);
    QTest::newRow("scroll buttons") << QStringList{"up_scroll_btn", "down_scroll_btn"} << QSize(12, 12);
    QTest::newRow("scroll arrow") << QStringList{"up_scroll_arrow"} << QSize(8, 8);
    QTest::newRow("scroll background") << QStringList{"scroll_background"} << QSize(12, 32);
}

void TestDefaultTheme::imagesThePagesUse()
{
    QFETCH(QStringList, names);
    QFETCH(QSize, size);
    // A missing image yields a null pixmap of size 0x0, so it fails this comparison as well as a
    // wrongly sized one.
    for (const QString &name : names)
        QVERIFY2(Theme::instance()->pixmap(name).size() == size, qPrintable(name));
}

void TestDefaultTheme::windowShape()
{
    // The window takes the background's opaque part as its shape: rounded
    // corners outside, everything inside the outline.
    const QPixmap background = Theme::instance()->pixmap(QStringLiteral("main_background"));
    // QPixmap gives a null mask for a pixmap without an alpha channel, so a non-null mask shows
    // the background has a shape to take.
    const QImage mask = background.mask().toImage();
    QVERIFY(!mask.isNull());
    const int w = background.width(), h = background.height();
    const QImage image = background.toImage();
    // All four corner pixels must be fully transparent.
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    // The middle of each edge, the centre and the point (14, 14) must be fully opaque; the last
    // bounds how far the top-left rounding may reach.
    for (const QPoint inside : {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w / 2, h / 2), QPoint(w - 1, h / 2),
                                QPoint(w / 2, h - 1), QPoint(14, 14)})
        QCOMPARE(qAlpha(image.pixel(inside)), 255);
}

QTEST_MAIN(TestDefaultTheme)
#include "test_defaulttheme.moc"
