/*
 * Checks the themed button widgets against a fixture theme. It covers which image each icon mode
 * and state receives, what happens when a base name has no images, how hint buttons drive their
 * hint and caption labels on hover, and that every look paints. It also checks the signals of the
 * push label and the transparency of the list view. initTestCase must succeed first, because the
 * later tests read images by base name ("btn", "big", "nothing") from the theme it loads into the
 * temporary directory.
 */
#include "gui/pushbutton.h"
#include "gui/pushlabel.h"
#include "gui/transparentlistview.h"
#include "themefixture.h"

#include <QEnterEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace CH::GUI;

namespace {

// Selects which button class stateImages builds, and so which setImages overload it calls.
enum Kind { Push, Hint, Navigation };

// The image expected under one icon mode and state: the edge length of the
// fixture image, or 0 for none.
using Expected = QList<int>; // order: Normal Off/On, Disabled Off/On, Active Off/On, Selected Off/On

// Edge lengths, in pixels, of the fixture's up, down, over and disabled images. Each value
// differs, so an icon's available size shows which image was assigned to a mode and state.
const int Up = 10, Down = 11, Over = 12, Disabled = 13;

// Maps an index into an Expected list to its icon mode; entries come in pairs per mode, so index 5
// gives 5 / 2 = 2, Active.
QIcon::Mode modeAt(int i)
{
    static const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    return modes[i / 2];
}

// Odd indexes are the On state, so index 5 is Active On, matching the column order of Expected.
QIcon::State stateAt(int i)
{
    return i % 2 ? QIcon::On : QIcon::Off;
}

// Delivers an enter event straight to the widget, without moving the real cursor, so hover
// handling runs synchronously; all three positions are one point inside the widget.
void sendEnter(QWidget *w)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(w, &event);
}

// Counterpart of sendEnter: a plain Leave event, sent synchronously.
void sendLeave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

// Registers Kind with the meta-type system so a QTest data column can hold it.
Q_DECLARE_METATYPE(Kind)

class TestButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void stateImages_data();
    void stateImages();
    void missingImagesGiveEmptyIcons();
    void iconSizeFitsTheButton();
    void hintButtonHover();
    void hintButtonWithoutHelpers();
    void buttonsPaint();
    void pushLabelSignals();
    void transparentListView();

private:
    // Holds the fixture theme for the whole run; it must stay valid until the last test, since
    // every button loads its images from it.
    QTemporaryDir m_dir;
};

// Fails the whole run early if the temporary directory is unusable or TestTheme::loadInto reports
// failure.
void TestButtons::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestTheme::loadInto(m_dir));
}

void TestButtons::stateImages_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<Expected>("expected");
    //                                          Normal      Disabled        Active     Selected
    //                                          Off  On     Off  On         Off  On    Off  On
    QTest::newRow("push checkable") << Push << true << Expected{Up, Down, 0, 0, Over, 0, 0, Down};
    // A non-checkable push button has nothing in any Off state; its Up, Disabled, Over and Down
    // images all sit in On.
    QTest::newRow("push") << Push << false << Expected{0, Up, 0, Disabled, 0, Over, 0, Down};
    // Unlike the checkable push button, the checkable hint button also gets Disabled On and
    // Selected Off/On images.
    QTest::newRow("hint checkable") << Hint << true << Expected{Up, Down, 0, Disabled, Over, 0, Up, Down};
    QTest::newRow("hint") << Hint << false << Expected{0, Up, 0, Disabled, 0, Over, 0, Down};
    // Navigation buttons get the same images whether checkable or not: Disabled goes in Off and
    // Selected gets nothing.
    QTest::newRow("navigation checkable") << Navigation << true << Expected{Up, Down, Disabled, 0, Over, 0, 0, 0};
    QTest::newRow("navigation") << Navigation << false << Expected{Up, Down, Disabled, 0, Over, 0, 0, 0};
}

void TestButtons::stateImages()
{
    QFETCH(Kind, kind);
    QFETCH(bool, checkable);
    QFETCH(Expected, expected);

    QLabel hint, caption;
    // Owns the button through its QPushButton base so each branch can build a different subclass;
    // the labels are declared first, so they outlive the button that refers to them.
    std::unique_ptr<QPushButton> button;
    if (kind == Push) {
        auto *b = new PushButton;
        b->setCheckable(checkable);
        b->setImages(QStringLiteral("btn"));
        button.reset(b);
    } else if (kind == Hint) {
        auto *b = new HintButton;
        b->setCheckable(checkable);
        // The three-argument form takes the hint and caption labels, and the button reports them
        // back through hint() and caption().
        b->setImages(QStringLiteral("btn"), &hint, &caption);
        QCOMPARE(b->hint(), &hint);
        QCOMPARE(b->caption(), &caption);
        button.reset(b);
    } else {
        auto *b = new NavigationButton;
        b->setCheckable(checkable);
        // The navigation form takes only a hint label, and caption() stays null.
        b->setImages(QStringLiteral("btn"), &hint);
        QCOMPARE(b->hint(), &hint);
        QCOMPARE(b->caption(), nullptr);
        button.reset(b);
    }
    const QIcon icon = button->icon();
    // Walks all eight mode and state pairs in Expected's order. The warning names the failing pair
    // before QCOMPARE stops the test, since QCOMPARE itself shows only the two size lists.
    for (int i = 0; i < 8; ++i) {
        const QList<QSize> sizes = icon.availableSizes(modeAt(i), stateAt(i));
        // An entry of 0 means no pixmap for that pair, so an empty list is expected; otherwise a
        // single square of that edge, for example Over gives 12x12.
        const QList<QSize> want = expected[i] ? QList<QSize>{QSize(expected[i], expected[i])} : QList<QSize>{};
        if (sizes != want)
            qWarning() << "mode" << modeAt(i) << "state" << stateAt(i) << "has" << sizes;
        QCOMPARE(sizes, want);
    }
    // For every kind, the icon size follows the Up image, 10x10.
    QCOMPARE(button->iconSize(), QSize(Up, Up));
}

void TestButtons::missingImagesGiveEmptyIcons()
{
    PushButton push;
    // A base name with no fixture images leaves a null icon rather than failing.
    push.setImages(QStringLiteral("nothing"));
    QVERIFY(push.icon().isNull());
    HintButton hint;
    QLabel label;
    hint.setImages(QStringLiteral("nothing"), &label, nullptr);
    QVERIFY(hint.icon().isNull());
    // Still a working button.
    QSignalSpy clicked(&push, &QPushButton::clicked);
    // A size is set so the click, which lands at the widget's centre, falls inside it.
    push.resize(40, 20);
    QTest::mouseClick(&push, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!push.grab().isNull());
}

// The icon size follows the image when the button may grow, but a fixed size caps it: "big" gives
// 64x64 alone and 48x48 in a 48x48 button.
void TestButtons::iconSizeFitsTheButton()
{
    PushButton free;
    free.setImages(QStringLiteral("big"));
    QCOMPARE(free.iconSize(), QSize(64, 64));
    PushButton fixed;
    fixed.setFixedSize(48, 48);
    fixed.setImages(QStringLiteral("big"));
    QCOMPARE(fixed.iconSize(), QSize(48, 48));
}

void TestButtons::hintButtonHover()
{
    QLabel hint, caption(QStringLiteral("Caption"));
    HintButton button;
    // The status tip is the text the hint label must copy while the button is hovered.
    button.setStatusTip(QStringLiteral("Here you can choose standard settings"));
    button.setImages(QStringLiteral("btn"), &hint, &caption);
    QSignalSpy left(&button, &HintButton::leave);

    // Two rounds show hover can repeat: leave grows by one per leave, and the labels return to
    // empty text and normal weight each time.
    for (int round = 0; round < 2; ++round) {
        sendEnter(&button);
        QVERIFY(button.isHovered());
        QCOMPARE(hint.text(), button.statusTip());
        QCOMPARE(caption.font().weight(), QFont::Bold);
        QCOMPARE(left.count(), round);

        sendLeave(&button);
        QVERIFY(!button.isHovered());
        QVERIFY(hint.text().isEmpty());
        QCOMPARE(caption.font().weight(), QFont::Normal);
        QCOMPARE(left.count(), round + 1);
    }
}

void TestButtons::hintButtonWithoutHelpers()
{
    HintButton button;
    button.setStatusTip(QStringLiteral("tip"));
    // Null hint and caption are accepted; hovering then still emits leave exactly once.
    button.setImages(QStringLiteral("btn"), nullptr, nullptr);
    QSignalSpy left(&button, &HintButton::leave);
    sendEnter(&button);
    sendLeave(&button);
    QCOMPARE(left.count(), 1);

    // The two-argument form keeps the caption widget it had.
    QLabel hint, caption;
    NavigationButton nav;
    // Qualified call, because NavigationButton's two-argument setImages hides the base class's
    // three-argument overload; it sets a caption that the later two-argument call must not clear.
    nav.HintButton::setImages(QStringLiteral("btn"), nullptr, &caption);
    nav.setImages(QStringLiteral("btn"), &hint);
    QCOMPARE(nav.caption(), &caption);
    QCOMPARE(nav.hint(), &hint);
}

void TestButtons::buttonsPaint()
{
    // Every look paints, with and without images, checked or not.
    for (const QString &base : {QStringLiteral("btn"), QStringLiteral("nothing")}) {
        for (bool checked : {false, true}) {
            for (bool enabled : {false, true}) {
                PushButton push;
                HintButton hint;
                NavigationButton nav;
                // setChecked has no effect on a non-checkable button, so all three are made
                // checkable first.
                push.setCheckable(true);
                hint.setCheckable(true);
                nav.setCheckable(true);
                push.setImages(base);
                hint.setImages(base, nullptr, nullptr);
                nav.setImages(base, nullptr);
                // Each button is grabbed once while hovered and once after leaving, so both
                // painting paths run for all eight combinations of name, checked and enabled.
                for (QPushButton *b : {static_cast<QPushButton *>(&push), static_cast<QPushButton *>(&hint),
                                       static_cast<QPushButton *>(&nav)}) {
                    b->setChecked(checked);
                    b->setEnabled(enabled);
                    b->resize(32, 32);
                    sendEnter(b);
                    QVERIFY(!b->grab().isNull());
                    sendLeave(b);
                    QVERIFY(!b->grab().isNull());
                }
            }
        }
    }
}

void TestButtons::pushLabelSignals()
{
    PushLabel label(QStringLiteral("Standard Settings"));
    label.resize(100, 20);
    QSignalSpy entered(&label, &PushLabel::enter);
    QSignalSpy left(&label, &PushLabel::leave);
    QSignalSpy pressed(&label, &PushLabel::press);
    sendEnter(&label);
    // Press and release are both sent, and the pair must yield exactly one press signal.
    QTest::mousePress(&label, Qt::LeftButton);
    QTest::mouseRelease(&label, Qt::LeftButton);
    sendLeave(&label);
    QCOMPARE(entered.count(), 1);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(left.count(), 1);
}

void TestButtons::transparentListView()
{
    TransparentListView view;
    // The base brush must be solid but fully transparent in every colour group, so whatever is
    // behind the view shows through.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QBrush base = view.palette().brush(group, QPalette::Base);
        QCOMPARE(base.style(), Qt::SolidPattern);
        QCOMPARE(base.color().alpha(), 0);
    }
    // The vertical scroll bar must not claim opaque painting and must skip the system background,
    // and items are spaced 2 pixels apart.
    QVERIFY(!view.verticalScrollBar()->testAttribute(Qt::WA_OpaquePaintEvent));
    QVERIFY(view.verticalScrollBar()->testAttribute(Qt::WA_NoSystemBackground));
    QCOMPARE(view.spacing(), 2);
}

QTEST_MAIN(TestButtons)
#include "test_buttons.moc"
