/*
 * Checks the timer-driven animations against the theme fixture, whose images have widths that tell
 * which frame is shown. ProgressBar steps through its frames on a label and must cope with a
 * missing or deleted label; the two tray animators cycle their own frames on a tray icon;
 * SystemTrayIcon creates, keeps or discards an animator as its state changes. Timers are never
 * waited for: tick() emits timeout directly, so each frame change happens at once.
 */
#include "gui/progressbar.h"
#include "gui/systemtrayicon.h"
#include "gui/trayanimator.h"
#include "themefixture.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace CH::GUI;

namespace {

// Width of the label's pixmap, or 0 when no image is set.
int labelEdge(const QLabel &label)
{
    return label.pixmap().isNull() ? 0 : label.pixmap().width();
}

// True only for a running, repeating timer with exactly the given interval.
bool timerRuns(QTimer *timer, int intervalMs)
{
    return timer && timer->isActive() && !timer->isSingleShot() && timer->interval() == intervalMs;
}

// One timeout of the timer, without waiting for it.
void tick(QTimer *timer)
{
    // Emits timeout at once on this thread, so no real interval passes; a failed call ends the
    // calling test.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

} // namespace

class TestAnimation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void progressFramesRepeat();
    void progressWithoutLabel();
    void progressOutlivesItsLabel();
    void trayAnimators_data();
    void trayAnimators();
    void trayStates();

private:
    QTemporaryDir m_dir;
};

void TestAnimation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestTheme::loadInto(m_dir));
}

void TestAnimation::progressFramesRepeat()
{
    QLabel label;
    {
        ProgressBar bar(QStringLiteral("progress_"), &label);
        QVERIFY(timerRuns(bar.timer(), 100));
        QCOMPARE(bar.timer()->parent(), &bar);
        QCOMPARE(bar.frame(), 0);
        QCOMPARE(labelEdge(label), 0);
        // Frames 1 to 8, then 1 again (fixture image n is 50 + n pixels).
        QList<int> shown;
        for (int i = 0; i < 10; ++i) {
            tick(bar.timer());
            shown << labelEdge(label) - 50;
        }
        // Ten ticks: frames 1 to 8, then the cycle wraps to 1 and 2.
        QCOMPARE(shown, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2}));
    }
    // Gone: the label is empty again.
    QCOMPARE(labelEdge(label), 0);
}

void TestAnimation::progressWithoutLabel()
{
    ProgressBar bar(QStringLiteral("progress_"), nullptr);
    QVERIFY(timerRuns(bar.timer(), 100));
    tick(bar.timer());
    tick(bar.timer());
    // Without a label the frame counter stays at 0.
    QCOMPARE(bar.frame(), 0);
}

void TestAnimation::progressOutlivesItsLabel()
{
    auto *label = new QLabel;
    ProgressBar bar(QStringLiteral("progress_"), label);
    tick(bar.timer());
    delete label;
    tick(bar.timer()); // nothing to draw on, and no crash
    // The bar notices its label's deletion and reports none afterwards.
    QCOMPARE(bar.label(), nullptr);
}

void TestAnimation::trayAnimators_data()
{
    QTest::addColumn<bool>("scanning");
    QTest::addColumn<QList<int>>("frames"); // shown at construction, then after each tick
    // The first value is the frame shown at construction; scanning cycles three frames and
    // updating four.
    QTest::newRow("scanning") << true << QList<int>{21, 22, 23, 21, 22};
    QTest::newRow("updating") << false << QList<int>{31, 32, 33, 34, 31, 32};
}

void TestAnimation::trayAnimators()
{
    QFETCH(bool, scanning);
    QFETCH(QList<int>, frames);
    QSystemTrayIcon tray;
    TrayAnimator *animator = scanning ? static_cast<TrayAnimator *>(new ScanningAnimator(&tray))
                                      : static_cast<TrayAnimator *>(new UpdatingAnimator(&tray));
    QCOMPARE(animator->parent(), &tray);
    QVERIFY(timerRuns(animator->timer(), 500));
    QList<int> shown{TestTheme::iconEdge(tray.icon())};
    while (shown.size() < frames.size()) {
        tick(animator->timer());
        shown << TestTheme::iconEdge(tray.icon());
    }
    QCOMPARE(shown, frames);
}

void TestAnimation::trayStates()
{
    SystemTrayIcon tray;
    const int main = 40;
    // State 0 with no animator shows the still image, 40 pixels wide.
    QCOMPARE(tray.currentState(), 0);
    QCOMPARE(tray.currentAnimator(), nullptr);
    QCOMPARE(TestTheme::iconEdge(tray.icon()), main);

    tray.setState(SystemTrayIcon::Scanning);
    QPointer<TrayAnimator> scanning = tray.currentAnimator();
    QVERIFY(qobject_cast<ScanningAnimator *>(scanning));
    QCOMPARE(TestTheme::iconEdge(tray.icon()), 21);
    tick(scanning->timer());

    // The same state again keeps the running animation where it is.
    tray.setState(SystemTrayIcon::Scanning);
    QCOMPARE(tray.currentAnimator(), scanning.data());
    QCOMPARE(tray.findChildren<TrayAnimator *>().size(), 1);
    QCOMPARE(TestTheme::iconEdge(tray.icon()), 22);

    tray.setState(SystemTrayIcon::Updating);
    QVERIFY(scanning.isNull());
    QVERIFY(qobject_cast<UpdatingAnimator *>(tray.currentAnimator()));
    // Switching state replaces the animator: the old one is deleted and exactly one remains.
    QCOMPARE(tray.findChildren<TrayAnimator *>().size(), 1);
    QCOMPARE(TestTheme::iconEdge(tray.icon()), 31);

    QPointer<TrayAnimator> updating = tray.currentAnimator();
    tray.setState(SystemTrayIcon::Idle);
    QVERIFY(updating.isNull());
    QCOMPARE(tray.currentAnimator(), nullptr);
    // Idle deletes the animator and shows the still image again.
    QCOMPARE(tray.findChildren<TrayAnimator *>().size(), 0);
    QCOMPARE(TestTheme::iconEdge(tray.icon()), main);

    // An unknown state ends the animation and shows the still image.
    tray.setState(SystemTrayIcon::Scanning);
    tray.setState(7);
    QCOMPARE(tray.currentAnimator(), nullptr);
    QCOMPARE(TestTheme::iconEdge(tray.icon()), main);
}

QTEST_MAIN(TestAnimation)
#include "test_animation.moc"
