// The tray icon in a real tray host (trayer on Xvfb), drawn from the
// shipped theme: the still image, then the scan animation stepping frames.
#include "app/theme.h"
#include "gui/systemtrayicon.h"
#include "gui/trayanimator.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace CH::GUI;

namespace {

const QString resourceDir = QStringLiteral(PP_RESOURCES_DIR "/");

// What the tray host shows of the icon now.
QImage shownIcon(const QSystemTrayIcon &tray)
{
    const QRect r = tray.geometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// Pixels close to colour (each channel within 40).
int pixelsNear(const QImage &image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40
                 && qAbs(c.blue() - colour.blue()) < 40;
        }
    return n;
}

const QColor tile(0x1d, 0x35, 0x57);  // the icon's navy tile
const QColor sweep(0x5f, 0xd3, 0xff); // the scan frames' sweep

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsThemeImages();
};

void TestTrayIcon::initTestCase()
{
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(Theme::instance()->load(resourceDir + QStringLiteral("default.theme"), resourceDir, 1));
}

void TestTrayIcon::showsThemeImages()
{
    SystemTrayIcon tray;
    tray.show();
    QTRY_VERIFY_WITH_TIMEOUT(tray.geometry().width() > 0, 10000);

    // Idle: the tile, no sweep.
    QTRY_VERIFY_WITH_TIMEOUT(pixelsNear(shownIcon(tray), tile) > 20, 10000);
    QCOMPARE(pixelsNear(shownIcon(tray), sweep), 0);

    // Scanning: every frame shows the sweep, somewhere else each time.
    tray.setState(SystemTrayIcon::Scanning);
    QList<QImage> frames;
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(pixelsNear(shownIcon(tray), sweep) > 3, 10000);
        frames << shownIcon(tray);
        const QImage before = frames.last();
        QVERIFY(QMetaObject::invokeMethod(tray.currentAnimator()->timer(), "timeout"));
        QTRY_VERIFY_WITH_TIMEOUT(shownIcon(tray) != before, 10000);
    }
    QVERIFY(frames[0] != frames[1] && frames[1] != frames[2] && frames[0] != frames[2]);

    // Idle again: the sweep is gone.
    tray.setState(SystemTrayIcon::Idle);
    QTRY_COMPARE_WITH_TIMEOUT(pixelsNear(shownIcon(tray), sweep), 0, 10000);
}

QTEST_MAIN(TestTrayIcon)
#include "test_trayicon.moc"
