// The scan pages, the home page and the popups driven like a user would, on
// the real xcb platform, against the real scan controller on a copy of a
// wineboot prefix into which Wine's regedit planted broken entries. Wine's
// "reg query" checks the prefix after the repairs.
#include "gui/homepage.h"
#include "gui/mainwindow.h"
#include "gui/pagetools.h"
#include "gui/popups.h"
#include "gui/resulttreewidget.h"
#include "gui/scanadvancedpage.h"
#include "gui/scancompletedpage.h"
#include "gui/scanpage.h"
#include "gui/scanstandardpage.h"
#include "gui/switchpageevent.h"

#include "app/branding.h"
#include "app/settings.h"
#include "app/theme.h"
#include "platform/wine/wine_prefix.h"
#include "repair/scanconsumer.h"
#include "repair/setfile.h"
#include "support/wineprefix.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// These keys are the ones kBreakage plants. Later tests ask Wine about them after repairs and look
// for them in the result tree.
const QString kRun = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kAppPaths = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ghosttool.exe");
const QString kUninstall = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GhostTool");
const QString kFonts = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");

// What an uninstaller that lost its folder leaves behind. (Plain string
// literals: moc misreads escaped quotes in raw strings.)
const QString kBreakage = QStringLiteral(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ghosttool.exe]\n"
        "@=\"C:\\\\Program Files\\\\GhostTool\\\\ghosttool.exe\"\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
        "\"GhostTray\"=\"\\\"C:\\\\Program Files\\\\GhostTool\\\\tray.exe\\\" /background\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GhostTool]\n"
        "\"DisplayName\"=\"Ghost Tool\"\n"
        "\"UninstallString\"=\"C:\\\\Program Files\\\\GhostTool\\\\uninst.exe\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n"
        "\"Ghost Sans (TrueType)\"=\"C:\\\\Program Files\\\\GhostTool\\\\ghostsans.ttf\"\n");

// Builds the bytes handed to regedit: a two-byte mark, then each UTF-16 code unit low byte first.
// For example 'A' (0x0041) becomes 0x41 0x00.
QByteArray utf16Reg(const QString &text)
{
    QByteArray bytes("\xff\xfe", 2);
    QString crlf = text;
    // Line ends become CRLF before encoding, so the written file has Windows line ends.
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    for (const QChar c : crlf) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// The main window as far as the pages see it: a stack of the pages 0 to 4
// that follows their SwitchPageEvents.
class Host : public QWidget
{
public:
    // The host has no margins, so the stack fills it. The pages are added to the stack by
    // initTestCase, not here.
    Host()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new QStackedWidget(this);
        layout->addWidget(stack);
        resize(760, 400);
    }
    QStackedWidget *stack;
    // Every page number requested, in order, including requests out of range. Tests use it to
    // check which pages a road passed through.
    QList<int> history;

protected:
    // The page is recorded before the range check, so history also keeps requests the stack cannot
    // show. Custom events of other types are ignored.
    void customEvent(QEvent *event) override
    {
        if (event->type() != SwitchPageEvent::eventType())
            return;
        const int page = static_cast<SwitchPageEvent *>(event)->page();
        history << page;
        if (page >= 0 && page < stack->count())
            stack->setCurrentIndex(page);
    }
};

} // namespace

// All tests share one prefix, one ScanConsumer and one Host. QTest runs the slots in declaration
// order, so each test starts from the registry, ignore list and settings that earlier tests left.
// For example, repairRoad finds the uninstall key still ignored after countersTreeAndIgnore.
class TestScanPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void neverScannedPc();
    void autoRepairSkipsResultPage();
    void scanFindingNothingGoesHome();
    void cancelInEveryPhase();
    void languageSwitchDuringScan();
    void countersTreeAndIgnore();
    void repairRoad();
    void partialScanLine();
    void startupPopup();
    void roadInTheWindow();

private:
    int currentPage() const { return m_host->stack->currentIndex(); }
    void showPage(int page);
    bool waitFor(const char *signal, int timeoutMs = 300000);
    static void click(QAbstractButton *button);
    // Wine's "reg query" of a key (and value): true when it is there.
    bool regQuery(const QString &key, const QString &value = QString());
    // The result page's repair: popup for 5 seconds on the fake clock.
    void finishRepairPopup();
    void scanFrom(QAbstractButton *button);
    // Runs action once, when the controller reports the next scan start.
    void whenScanStarts(std::function<void()> action);

    // initTestCase sets its path as XDG_CONFIG_HOME for the whole run.
    QTemporaryDir m_config;
    std::unique_ptr<TestSupport::WinePrefixCopy> m_prefix;
    std::unique_ptr<ScanConsumer> m_consumer;
    std::unique_ptr<Host> m_host;
    HomePage *m_home = nullptr;
    ScanPage *m_scan = nullptr;
    ScanStandardPage *m_standard = nullptr;
    ScanAdvancedPage *m_advanced = nullptr;
    ScanCompletedPage *m_completed = nullptr;
    // The result page reads this fake clock. Tests set it before a repair and step it forward by
    // hand.
    qint64 m_now = 0;
};

// The breakage is planted and checked before any page is built. regQuery also loads the prefix
// again and makes it the current target, so the scans see the planted entries.
void TestScanPages::initTestCase()
{
    Tidy::registerMetaTypes();
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qunsetenv("PEAKPACE_DATA_DIR");

    m_prefix = std::make_unique<TestSupport::WinePrefixCopy>();
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->error()));
    const QString plant = m_prefix->scratchDir() + QLatin1String("/plant.reg");
    QFile file(plant);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(utf16Reg(kBreakage));
    file.close();
    // /S runs regedit without prompts; the file is given by its Windows path inside the prefix.
    QVERIFY2(m_prefix->runWine({QStringLiteral("regedit"), QStringLiteral("/S"),
                                TestSupport::WinePrefixCopy::windowsPath(plant)}),
             qPrintable(m_prefix->error()));
    QVERIFY(regQuery(kRun, QStringLiteral("GhostTray")));
    CH::applyDataLocations();
    CH::initApplicationIdentity();

    const QString resources = QStringLiteral(PP_RESOURCES_DIR);
    QVERIFY(CH::GUI::Theme::instance()->load(resources + QLatin1String("/default.theme"),
                                             resources + QLatin1Char('/'), 1));

    m_consumer = std::make_unique<ScanConsumer>();
    m_host = std::make_unique<Host>();
    QWidget *window = m_host.get();
    m_home = new HomePage(m_consumer.get(), window);
    m_scan = new ScanPage(m_consumer.get(), window);
    m_standard = new ScanStandardPage(m_consumer.get(), window);
    m_advanced = new ScanAdvancedPage(m_consumer.get(), window);
    m_completed = new ScanCompletedPage(m_consumer.get(), window);
    // The result page reads m_now instead of real time, so finishRepairPopup can decide exactly
    // when the minimum popup time has passed.
    m_completed->setClock([this] { return m_now; });
    // Stack indexes follow this order, and the tests use the numbers: 0 home, 1 scan, 2 standard,
    // 3 advanced, 4 completed.
    for (QWidget *page : {static_cast<QWidget *>(m_home), static_cast<QWidget *>(m_scan),
                          static_cast<QWidget *>(m_standard), static_cast<QWidget *>(m_advanced),
                          static_cast<QWidget *>(m_completed)})
        m_host->stack->addWidget(page);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

// The pages are destroyed with the host before the consumer they were given. The current target is
// cleared before the prefix copy goes away.
void TestScanPages::cleanupTestCase()
{
    m_host.reset();
    m_consumer.reset();
    platform::setCurrentTarget(nullptr);
    qunsetenv("XDG_CONFIG_HOME");
}

// Each test starts idle, with auto repair off, the home page shown and an empty history.
// scanSettings is not reset here, so a test that scans from the advanced page sets it itself.
void TestScanPages::init()
{
    QVERIFY(!m_consumer->isScanning());
    QVERIFY(!m_consumer->isRepairing());
    Settings().setValue(QLatin1String(SettingsKey::autoRepair), false);
    showPage(0);
    m_host->history.clear();
}

// The switch goes through a posted SwitchPageEvent, as the pages do, and the call waits until the
// stack has actually switched.
void TestScanPages::showPage(int page)
{
    QCoreApplication::postEvent(m_host.get(), new SwitchPageEvent(page));
    QTRY_COMPARE(currentPage(), page);
}

// The spy exists before the wait, so only emissions after this call count. It returns false on
// timeout.
bool TestScanPages::waitFor(const char *signal, int timeoutMs)
{
    QSignalSpy spy(m_consumer.get(), signal);
    return spy.wait(timeoutMs);
}

// A hidden button fails the test, since a user could not click it. The click lands at the button's
// center.
void TestScanPages::click(QAbstractButton *button)
{
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The answer is the exit status of Wine's "reg query"; "/v" narrows the query from the key to one
// value.
bool TestScanPages::regQuery(const QString &key, const QString &value)
{
    QStringList arguments{QStringLiteral("reg"), QStringLiteral("query"), key};
    if (!value.isEmpty())
        arguments << QStringLiteral("/v") << value;
    const bool found = m_prefix->runWine(arguments);
    // Wine writes the registry files back when its server ends: load them
    // again, as the program would have to.
    std::string message;
    auto target = platform::WinePrefix::open(m_prefix->dir().toStdString(), message);
    // This is a qFatal rather than a QVERIFY because the function returns bool, and no later test
    // can run without a loaded target.
    if (!target)
        qFatal("cannot load the prefix again: %s", message.c_str());
    platform::setCurrentTarget(target);
    return found;
}

// The spy is set up before the click, so a fast scan's finish is not missed. The standard progress
// page (2) must show before the wait.
void TestScanPages::scanFrom(QAbstractButton *button)
{
    QSignalSpy finished(m_consumer.get(), &ScanConsumer::scanFinished);
    click(button);
    QTRY_COMPARE(currentPage(), 2);
    QVERIFY(finished.wait(300000));
}

// SingleShotConnection drops the connection after the first scanStarted, so later scans do not run
// the action again. The action runs in this test object's context.
void TestScanPages::whenScanStarts(std::function<void()> action)
{
    connect(m_consumer.get(), &ScanConsumer::scanStarted, this, std::move(action),
            Qt::SingleShotConnection);
}

void TestScanPages::finishRepairPopup()
{
    // The repair of a few entries ends well within 5 seconds: the popup
    // stays, and goes once the clock has moved on 5 seconds.
    QVERIFY(m_completed->progressPopup());
    QVERIFY(m_completed->progressPopup()->isVisible());
    QVERIFY(m_completed->repairFinishedRetry().isActive());
    // The fake clock does not move during the repair, so elapsed time counts from the value set
    // before the click. In repairRoad, m_now is 50000; at 50000 + MinimumPopupMs - 1 the popup
    // must stay, and at 50000 + MinimumPopupMs it must go.
    m_now += ScanCompletedPage::MinimumPopupMs - 1;
    // The slot is called by name, as its retry would, instead of waiting for the timer.
    QMetaObject::invokeMethod(m_completed, "on_repairFinished");
    QVERIFY(m_completed->progressPopup());
    m_now += 1;
    QMetaObject::invokeMethod(m_completed, "on_repairFinished");
    QVERIFY(!m_completed->progressPopup());
    QVERIFY(!m_completed->repairFinishedRetry().isActive());
}

// Runs first, with the fresh config directory, so no scan has been recorded yet.
void TestScanPages::neverScannedPc()
{
    auto *caption = m_home->findChild<QLabel *>(QStringLiteral("latestScanCaption"));
    auto *status = m_home->findChild<QLabel *>(QStringLiteral("statusLabel"));
    auto *light = m_home->findChild<QLabel *>(QStringLiteral("statusLightLabel"));
    QCOMPARE(caption->text(), QStringLiteral("Your PC has never been scanned"));
    QCOMPARE(status->text(), QStringLiteral("Not tested\nPlease scan"));
    // Compared as images, because QPixmap has no equality operator.
    QCOMPARE(light->pixmap().toImage(),
             CH::GUI::Theme::instance()->pixmap(QStringLiteral("unknown_state")).toImage());
    QVERIFY(!m_home->findChild<QAbstractButton *>(QStringLiteral("repairButton"))->isEnabled());
    QCOMPARE(m_scan->findChild<QLabel *>(QStringLiteral("latestScanCaption"))->text(),
             QStringLiteral("Your PC has never been scanned"));
}

void TestScanPages::autoRepairSkipsResultPage()
{
    // Fonts only, with automatic repair: from the progress page straight
    // home while the repair runs under its popup.
    Settings().setValue(QLatin1String(SettingsKey::autoRepair), true);
    // Only bit 4 is set among ProblemTypeCount bits. The checks after showPage(3) show that the
    // advanced page's boxes follow this stored setting.
    QBitArray fonts(Tidy::ProblemTypeCount);
    fonts.setBit(Tidy::ProblemType(4));
    Settings().setValue(QLatin1String(SettingsKey::scanSettings), fonts);
    showPage(3);
    QVERIFY(!m_advanced->findChild<QCheckBox *>(QStringLiteral("comCheck"))->isChecked());
    QVERIFY(m_advanced->findChild<QCheckBox *>(QStringLiteral("fontsCheck"))->isChecked());
    QSignalSpy repaired(m_consumer.get(), &ScanConsumer::repairFinished);
    // The repair's popup time counts from 1000 on the fake clock.
    m_now = 1000;
    click(m_advanced->findChild<QAbstractButton *>(QStringLiteral("scanNowButton")));
    QVERIFY(repaired.wait(300000));
    // Page 4 must never have been requested; on failure, the message gives the history's size.
    QVERIFY2(!m_host->history.contains(4), qPrintable(QString::number(m_host->history.size())));
    QCOMPARE(m_host->history.last(), 0);
    finishRepairPopup();
    // A partial repair shows no done popup.
    QVERIFY(!m_completed->donePopup());
    QTRY_COMPARE(currentPage(), 0);
    // The font value is gone, but the Run value, outside the scanned types, stays for the tests
    // that follow.
    QVERIFY(!regQuery(kFonts, QStringLiteral("Ghost Sans (TrueType)")));
    QVERIFY(regQuery(kRun, QStringLiteral("GhostTray")));
}

void TestScanPages::scanFindingNothingGoesHome()
{
    // With only bit 11 set, the scan finds nothing in this prefix. The road ends at home and never
    // asks for page 4.
    QBitArray shares(Tidy::ProblemTypeCount);
    shares.setBit(11);
    Settings().setValue(QLatin1String(SettingsKey::scanSettings), shares);
    showPage(3);
    QSignalSpy finished(m_consumer.get(), &ScanConsumer::scanFinished);
    click(m_advanced->findChild<QAbstractButton *>(QStringLiteral("scanNowButton")));
    QVERIFY(finished.wait(300000));
    QVERIFY(m_consumer->problems().isEmpty());
    QTRY_COMPARE(currentPage(), 0);
    QVERIFY(!m_host->history.contains(4));
}

void TestScanPages::cancelInEveryPhase()
{
    auto *cancelButton = m_standard->findChild<QAbstractButton *>(QStringLiteral("cancelScanButton"));
    // Canceled at once, before the scan thread has reported its start.
    {
        QSignalSpy canceled(m_consumer.get(), &ScanConsumer::scanCanceled);
        click(m_home->findChild<QAbstractButton *>(QStringLiteral("scanButton")));
        QTRY_COMPARE(currentPage(), 2);
        // The cancel comes before any event loop turn, so the scan thread has not yet reported its
        // start. Afterwards the scan page (1) shows, and the progress bar is gone.
        click(cancelButton);
        QVERIFY(canceled.wait(300000));
        QTRY_COMPARE(currentPage(), 1);
        QVERIFY(!m_standard->progressBar());
    }
    // A second scan right after the cancel runs to its end.
    scanFrom(m_scan->findChild<QAbstractButton *>(QStringLiteral("scanNowButton")));
    // Without a cancel, the road goes on to the result page.
    QTRY_COMPARE(currentPage(), 4);

    // Back on the standard page while the scan runs. (Acting when the
    // controller reports the start keeps the scan running meanwhile: its
    // end reaches the controller as a later event.)
    {
        showPage(1);
        QSignalSpy canceled(m_consumer.get(), &ScanConsumer::scanCanceled);
        // On the standard page, the back button cancels the running scan as well as leaving for
        // page 1.
        whenScanStarts([this] {
            QVERIFY(m_standard->progressBar());
            click(m_standard->findChild<QAbstractButton *>(QStringLiteral("backButton")));
        });
        click(m_scan->findChild<QAbstractButton *>(QStringLiteral("scanStandardButton")));
        QVERIFY(canceled.wait(300000));
        QTRY_COMPARE(currentPage(), 1);
    }
    // Back and cancel on the advanced page while its scan runs.
    Settings().setValue(QLatin1String(SettingsKey::scanSettings), QBitArray(Tidy::ProblemTypeCount, true));
    auto *caption = m_advanced->findChild<QLabel *>(QStringLiteral("buttonCaptionLabel"));
    auto *scanNow = m_advanced->findChild<QAbstractButton *>(QStringLiteral("scanNowButton"));
    // Both buttons cancel the scan; they differ in the page shown afterwards. The lambda captures
    // button by reference, and it runs within the same iteration.
    for (const char *button : {"backButton", "scanNowButton"}) {
        showPage(3);
        QSignalSpy canceled(m_consumer.get(), &ScanConsumer::scanCanceled);
        whenScanStarts([&] {
            QCOMPARE(caption->text(), QStringLiteral("Cancel Scan"));
            QVERIFY(m_advanced->isScanning());
            click(m_advanced->findChild<QAbstractButton *>(QLatin1String(button)));
        });
        click(scanNow);
        QVERIFY(canceled.wait(300000));
        // After the cancel, the caption reverts and the progress bar is removed.
        QCOMPARE(caption->text(), QStringLiteral("Scan Now"));
        QVERIFY(!m_advanced->isScanning());
        QVERIFY(!m_advanced->progressBar());
        // Back leaves for the scan page; the cancel button stays here.
        QTRY_COMPARE(currentPage(), qstrcmp(button, "backButton") == 0 ? 1 : 3);
    }
    // The scan page never shows itself while a scan runs.
    {
        // A request for the scan page while scanning must bounce back to the standard page:
        // history ends with 1 then 2, and page 2 stays current.
        showPage(0);
        QSignalSpy canceled(m_consumer.get(), &ScanConsumer::scanCanceled);
        whenScanStarts([&] {
            QCOMPARE(currentPage(), 2);
            QCoreApplication::postEvent(m_host.get(), new SwitchPageEvent(1));
            // Two flushes: the first delivers the request for page 1, and the second delivers the
            // switch back to page 2 that the first caused.
            QCoreApplication::sendPostedEvents(m_host.get(), SwitchPageEvent::eventType());
            QCoreApplication::sendPostedEvents(m_host.get(), SwitchPageEvent::eventType());
            QCOMPARE(m_host->history.mid(m_host->history.size() - 2), (QList<int>{1, 2}));
            QCOMPARE(currentPage(), 2);
            click(cancelButton);
        });
        click(m_home->findChild<QAbstractButton *>(QStringLiteral("scanButton")));
        QVERIFY(canceled.wait(300000));
        QTRY_COMPARE(currentPage(), 1);
    }
}

// The translator is installed only after the scan has started. The standard page's title and the
// result tree must follow the language change both during and after the scan.
void TestScanPages::languageSwitchDuringScan()
{
    QTranslator german;
    QVERIFY(german.load(QStringLiteral(PP_PROGRAM_RESOURCES_DIR "/ui_de_DE")));
    auto *title = m_standard->findChild<QLabel *>(QStringLiteral("pageTitleLabel"));
    QCOMPARE(title->text(), QStringLiteral("Standard Scan"));
    QSignalSpy started(m_consumer.get(), &ScanConsumer::scanStarted);
    QSignalSpy finished(m_consumer.get(), &ScanConsumer::scanFinished);
    click(m_home->findChild<QAbstractButton *>(QStringLiteral("scanButton")));
    QVERIFY(started.wait(60000));
    QCoreApplication::installTranslator(&german);
    // The scan may already be over when the translator is installed; the count check covers that
    // case.
    QVERIFY(finished.count() > 0 || finished.wait(300000));
    QCOMPARE(title->text(), german.translate("ScanStandardPage", "Standard Scan"));
    QVERIFY(title->text() != QStringLiteral("Standard Scan"));
    QTRY_COMPARE(currentPage(), 4);
    // section(' ', 1) drops the leading count, so "3 Errors found" gives "Errors found".
    QCOMPARE(m_completed->tree()->categoryItem(8)->text(1).section(QLatin1Char(' '), 1),
             german.translate("Common", "Errors found"));
    QCoreApplication::removeTranslator(&german);
    QTRY_COMPARE(title->text(), QStringLiteral("Standard Scan"));
    QCOMPARE(m_completed->tree()->categoryItem(8)->text(1).section(QLatin1Char(' '), 1),
             QStringLiteral("Errors found"));
}

void TestScanPages::countersTreeAndIgnore()
{
    scanFrom(m_home->findChild<QAbstractButton *>(QStringLiteral("scanButton")));
    QTRY_COMPARE(currentPage(), 4);

    // Each progress row shows the controller's count of its type.
    const QList<QLabel *> counters = PageTools::rowWidgets<QLabel>(m_standard, "Errors");
    // counters is indexed by type, so counters[type] is that type's row label.
    for (int type = 0; type < Tidy::ProblemTypeCount; ++type) {
        const int count = m_consumer->problemCount(Tidy::ProblemType(type));
        // Types 9 and 10 share a row, which shows 10's count when 10 has hits. A shared type with
        // no hits is skipped. For example, with 9 at 2 and 10 at 0, row 9 must read 2 and type 10
        // is not checked.
        if (type == 9 && m_consumer->problemCount(Tidy::ProblemType(10)) > 0)
            continue; // the shared row shows the later type
        if (count > 0 || (type != 9 && type != 10))
            QCOMPARE(counters[type]->text(), QString::number(count));
    }
    QVERIFY(m_consumer->problemCount(Tidy::ProblemType(8)) >= 1);

    // The tree: one item per type found, its problems as children.
    ResultTreeWidget *tree = m_completed->tree();
    for (int type = 0; type < Tidy::ProblemTypeCount; ++type) {
        const int count = m_consumer->problemCount(Tidy::ProblemType(type));
        QTreeWidgetItem *item = tree->categoryItem(type);
        // A category row exists exactly for the types with hits.
        QCOMPARE(item != nullptr, count > 0);
        if (!item)
            continue;
        QCOMPARE(item->text(0), Tidy::problemTypeName(Tidy::ProblemType(type)));
        // For example, a count of 3 must read "3 Errors found".
        QCOMPARE(item->text(1), QStringLiteral("%1 Errors found").arg(count));
        QCOMPARE(item->childCount(), count);
    }
    QCOMPARE(m_completed->findChild<QLabel *>(QStringLiteral("errorsFound"))->text(),
             QString::number(m_consumer->problems().size()));

    // Column 1 of a category row does nothing.
    QTreeWidgetItem *uninstall = tree->categoryItem(3);
    // Clicking column 1 of a category row must neither remove children nor add anything to the
    // ignore list.
    QVERIFY(uninstall);
    const int uninstallCount = uninstall->childCount();
    const QString categoryText = uninstall->text(1);
    // The row is scrolled into view first, so the cell's rect lies inside the viewport that
    // receives the click.
    tree->scrollToItem(uninstall);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(tree->indexFromItem(uninstall, 1)).center());
    QCOMPARE(uninstall->childCount(), uninstallCount);
    QVERIFY(m_consumer->ignored().isEmpty());

    // "Ignore" of the uninstall entry: its row goes, the count stays.
    QTreeWidgetItem *ghost = nullptr;
    for (int i = 0; i < uninstall->childCount(); ++i) {
        // Compared case-insensitively, since the tree may show the key in a different case than
        // kUninstall.
        if (uninstall->child(i)->text(0).compare(kUninstall, Qt::CaseInsensitive) == 0)
            ghost = uninstall->child(i);
    }
    QVERIFY(ghost);
    // The name cell's tool tip is the full path.
    QCOMPARE(ghost->toolTip(0), ghost->text(0));
    tree->scrollToItem(ghost);
    const QRect cell = tree->visualRect(tree->indexFromItem(ghost, 1));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(uninstall->childCount(), uninstallCount - 1);
    // The category text, with its count, does not change though a child row is gone.
    QCOMPARE(uninstall->text(1), categoryText);
    // value(0) gives an empty string when nothing was ignored, and then the comparison fails.
    const QString ignoredPath = m_consumer->ignored().values().value(0);
    QCOMPARE(ignoredPath.compare(kUninstall, Qt::CaseInsensitive), 0);
    // The file the command line's "ignore" uses.
    QVERIFY(Tidy::readSetFile(ScanConsumer::ignoreFilePath()).contains(ignoredPath));

    // The next scan does not report it.
    showPage(0);
    scanFrom(m_home->findChild<QAbstractButton *>(QStringLiteral("scanButton")));
    // No problem from the new scan may have the ignored key as its path.
    for (const Tidy::RProblem &problem : m_consumer->problems())
        QVERIFY(problem.path().compare(kUninstall, Qt::CaseInsensitive) != 0);
    QTRY_COMPARE(currentPage(), 4);
}

// Runs after countersTreeAndIgnore, so the uninstall key is still on the ignore list during this
// repair.
void TestScanPages::repairRoad()
{
    showPage(0);
    scanFrom(m_home->findChild<QAbstractButton *>(QStringLiteral("scanButton")));
    QTRY_COMPARE(currentPage(), 4);
    QVERIFY(!m_consumer->problems().isEmpty());

    QSignalSpy started(m_consumer.get(), &ScanConsumer::repairStarted);
    QSignalSpy finished(m_consumer.get(), &ScanConsumer::repairFinished);
    // Popup time counts from 50000 on the fake clock.
    m_now = 50000;
    click(m_completed->findChild<QAbstractButton *>(QStringLiteral("repairNowButton")));
    // The repair may start and even finish while the click is handled, so the counts are checked
    // before waiting.
    QVERIFY(started.count() > 0 || started.wait(60000));
    // Any failedSaveRegistry from here to the end of the repair fails the test, with the signal's
    // first argument as the message.
    QSignalSpy refused(m_consumer.get(), &ScanConsumer::failedSaveRegistry);
    QVERIFY(finished.count() > 0 || finished.wait(300000));
    QVERIFY2(refused.isEmpty(), refused.isEmpty() ? "" : qPrintable(refused.first().first().toString()));
    finishRepairPopup();

    // A full repair that left nothing: the done popup, then home.
    QVERIFY(m_consumer->problems().isEmpty());
    QVERIFY(m_completed->donePopup());
    QVERIFY(m_completed->donePopup()->isVisible());
    QCOMPARE(m_completed->tree()->topLevelItemCount(), 0);
    QSignalSpy closed(m_completed->donePopup(), &PopupRepairDone::closed);
    click(m_completed->donePopup()->findChild<QAbstractButton *>(QStringLiteral("closeButton")));
    QCOMPARE(closed.count(), 1);
    QTRY_COMPARE(currentPage(), 0);
    QTRY_VERIFY(!m_completed->donePopup());

    // The home page shows the controller's and the store's figures.
    QCOMPARE(m_home->findChild<QLabel *>(QStringLiteral("totalErrorsRemoved"))->text(),
             QString::number(m_consumer->repairedTotal()));
    QVERIFY(m_consumer->repairedTotal() >= 3);
    QCOMPARE(m_home->findChild<QLabel *>(QStringLiteral("errorsFound"))->text(),
             QString::number(Settings().value(QLatin1String(SettingsKey::notFixedErrors)).toInt()));
    QCOMPARE(m_home->findChild<QLabel *>(QStringLiteral("latestScanCaption"))->text(),
             QStringLiteral("Latest scan:"));
    QVERIFY(!m_home->findChild<QLabel *>(QStringLiteral("latestScanLabel"))->text().contains(
            QStringLiteral("Partial")));
    QVERIFY(!m_home->findChild<QAbstractButton *>(QStringLiteral("repairButton"))->isEnabled());

    // The backup and the prefix as Wine sees it; the ignored entry stays.
    QVERIFY(!QDir(commonDataPath() + QLatin1String("/Backups"))
                     .entryList({QStringLiteral("*.reg")}, QDir::Files)
                     .isEmpty());
    // (Its uninstall string, reported again as a broken file reference,
    // stays too: an ignored key covers its values.)
    QVERIFY(!regQuery(kRun, QStringLiteral("GhostTray")));
    // The App Paths key is gone as a whole, not just its default value.
    QVERIFY(!regQuery(kAppPaths));
    // Both values under the ignored uninstall key remain.
    QVERIFY(regQuery(kUninstall, QStringLiteral("DisplayName")));
    QVERIFY(regQuery(kUninstall, QStringLiteral("UninstallString")));
}

// Same scan settings as scanFindingNothingGoesHome, but with auto repair on: a repair runs anyway,
// and its popup has to be finished before the page goes home.
void TestScanPages::partialScanLine()
{
    Settings().setValue(QLatin1String(SettingsKey::autoRepair), true);
    QBitArray shares(Tidy::ProblemTypeCount);
    shares.setBit(11);
    Settings().setValue(QLatin1String(SettingsKey::scanSettings), shares);
    showPage(3);
    QSignalSpy repaired(m_consumer.get(), &ScanConsumer::repairFinished);
    m_now = 100000;
    click(m_advanced->findChild<QAbstractButton *>(QStringLiteral("scanNowButton")));
    QVERIFY(repaired.wait(300000));
    finishRepairPopup();
    QTRY_COMPARE(currentPage(), 0);
    // A scan of only some types is labeled partial on the home page.
    QVERIFY(m_home->findChild<QLabel *>(QStringLiteral("latestScanLabel"))
                    ->text()
                    .endsWith(QStringLiteral(" (Partial Scan)")));

    // "Repair Now" with nothing left to repair goes home.
    showPage(4);
    QVERIFY(m_consumer->problems().isEmpty());
    // The result page is shown with an empty problem list; Repair Now starts no repair and goes
    // home.
    click(m_completed->findChild<QAbstractButton *>(QStringLiteral("repairNowButton")));
    QTRY_COMPARE(currentPage(), 0);
    QVERIFY(!m_consumer->isRepairing());
}

// The popup is built over the test host. Its checkbox writes the setting immediately, with no
// confirm step.
void TestScanPages::startupPopup()
{
    Settings().setValue(QLatin1String(SettingsKey::showStartupPopup), true);
    auto popup = std::make_unique<PopupStartup>(m_consumer.get(), m_host.get());
    popup->show();
    auto *dontShow = popup->findChild<QCheckBox *>(QStringLiteral("dontShowCheckBox"));
    QVERIFY(!dontShow->isChecked());
    // x = 5 aims at the box's indicator; the center of a wide checkbox may fall past its text,
    // where a click does nothing.
    QTest::mouseClick(dontShow, Qt::LeftButton, {}, QPoint(5, dontShow->height() / 2));
    QCOMPARE(Settings().value(QLatin1String(SettingsKey::showStartupPopup)).toBool(), false);

    // Its scan button starts a full scan on the progress page and closes it.
    QSignalSpy closed(popup.get(), &PopupStartup::closed);
    QSignalSpy finished(m_consumer.get(), &ScanConsumer::scanFinished);
    click(popup->findChild<QAbstractButton *>(QStringLiteral("scanButton")));
    QCOMPARE(closed.count(), 1);
    // The popup's scan is a full scan, whatever scanSettings earlier tests left.
    QVERIFY(m_consumer->isFullScan());
    QTRY_COMPARE(currentPage(), 2);
    QVERIFY(finished.wait(300000));
}

// Runs last, in a MainWindow of its own, separate from the host and pages the other tests share.
void TestScanPages::roadInTheWindow()
{
    // The pages in the program's window: its home page's "Scan Now" leads
    // over the progress page to the result page, which lists a new entry.
    const QString plant = m_prefix->scratchDir() + QLatin1String("/plant2.reg");
    QFile file(plant);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A second Run value is planted, since repairRoad already removed GhostTray, so the result
    // page has an entry to list.
    file.write(utf16Reg(QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                       "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
                                       "\"GhostAgain\"=\"C:\\\\GhostTool\\\\again.exe\"\n")));
    file.close();
    QVERIFY2(m_prefix->runWine({QStringLiteral("regedit"), QStringLiteral("/S"),
                                TestSupport::WinePrefixCopy::windowsPath(plant)}),
             qPrintable(m_prefix->error()));
    QVERIFY(regQuery(kRun, QStringLiteral("GhostAgain")));
    // Auto repair off keeps the road on the result page instead of going home.
    Settings().setValue(QLatin1String(SettingsKey::autoUpdate), false);
    Settings().setValue(QLatin1String(SettingsKey::autoRepair), false);
    // The hooks are changed before the window is built, with no startup popup hook.
    MainWindow::Hooks hooks = MainWindow::defaultHooks();
    hooks.startupPopup = nullptr;
    MainWindow::setDefaultHooks(hooks);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.currentPage(), int(MainWindow::HomePageIndex));
    QVERIFY(qobject_cast<HomePage *>(window.page(MainWindow::HomePageIndex)));
    QVERIFY(qobject_cast<ScanCompletedPage *>(window.page(MainWindow::ScanCompletedPageIndex)));
    auto *home = window.page(MainWindow::HomePageIndex);
    QTest::mouseClick(home->findChild<QAbstractButton *>(QStringLiteral("scanButton")), Qt::LeftButton);
    QTRY_COMPARE(window.currentPage(), int(MainWindow::ScanStandardPageIndex));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(), int(MainWindow::ScanCompletedPageIndex), 300000);
    auto *completed = static_cast<ScanCompletedPage *>(window.page(MainWindow::ScanCompletedPageIndex));
    QTreeWidgetItem *startup = completed->tree()->categoryItem(8);
    QVERIFY(startup);
    // A problem row's name reads key, then "@->", then the value name; child(0) must be the new
    // value.
    QCOMPARE(startup->child(0)->text(0), kRun + QLatin1String("@->GhostAgain"));
}

QTEST_MAIN(TestScanPages)
#include "test_scanpages.moc"
