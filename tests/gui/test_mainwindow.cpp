// The main window on the real xcb platform with a tray host, working on a
// copy of a wineboot prefix with a broken entry planted through Wine's
// regedit: navigation, the schedule on a simulated clock, scheduled and
// tray scans on the prefix, the window's life in the tray, the update
// hand-over, footer links and message boxes (closed by the test).
#include "gui/mainwindow.h"

#include "app/branding.h"
#include "app/events.h"
#include "app/settings.h"
#include "app/theme.h"
#include "engine/rproblem.h"
#include "gui/pushbutton.h"
#include "gui/systemtrayicon.h"
#include "platform/target.h"
#include "platform/wine/wine_prefix.h"
#include "repair/scanconsumer.h"
#include "support/messageboxes.h"
#include "support/wineprefix.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Registry path of the entry initTestCase plants through regedit; the scheduled scan must list it
// among its problems, compared without regard to case.
const QString kPlanted = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"
    "ghost-scheduled.exe");

// ".reg" text as UTF-16LE with a byte-order mark, as Wine's regedit reads it.
QByteArray regFile(const QString &text)
{
    // Starts with the UTF-16LE byte-order mark.
    QByteArray bytes("\xff\xfe", 2);
    QString crlf = text;
    // Line ends become CRLF before encoding.
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    // Each UTF-16 code unit is written low byte first, so 'A' (0x0041) becomes 0x41 0x00.
    for (const QChar c : crlf) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// Builds a local date and time; the seconds default to 0.
QDateTime at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Builds a seven-bit weekday mask with the listed bits set. The rows use bit 0 for Monday and bit
// 6 for Sunday, and an empty list leaves every bit clear.
QBitArray weekdays(std::initializer_list<int> bits)
{
    QBitArray days(7);
    for (int bit : bits)
        days.setBit(bit);
    return days;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void navigation_data();
    void navigation();
    void scheduleCheck_data();
    void scheduleCheck();
    void simulatedWeekAndMonth();
    void scheduleTimerFollowsSettings();
    void scheduledScanFindsPlantedEntry();
    void trayScanStartsAndCancels();
    void closeKeepsTrayAndSchedule();
    void trayClickOffersPopupUnlessScanning();
    void forwardedCommandLineShowsWindow();
    void binUpdateInstall();
    void resourcesUpdated();
    void updateRunFromTray();
    void prefixChoice();
    void footerLinks();
    void failedCreateBackup();

private:
    // Starts no scans: records the fire and cancels what started.
    int countFires(const QDateTime &from, const QDateTime &to, int stepSeconds);
    // Writes an activated schedule with the given mode, weekdays and time, then has the window
    // apply it through on_changeSchedule.
    void setSchedule(int mode, const QBitArray &days, const QTime &time);
    // Cancels a running scan and waits for its thread to end.
    bool cancelScan();

    // Configuration home for the whole run, so nothing written here reaches the user's own
    // settings.
    QTemporaryDir m_config;
    // Working copy of a Wine prefix holding the planted entry; cleanupTestCase clears the current
    // target before destroying it.
    std::unique_ptr<TestSupport::WinePrefixCopy> m_prefix;
    std::unique_ptr<MainWindow> m_window;
    // Simulated clock returned by the now hook; init, countFires and the tests set it directly.
    QDateTime m_now;
    // Records filled by the hooks, so URL opens, program starts, quits and popups can be checked
    // without any of them happening.
    QList<QUrl> m_opened;
    QList<QStringList> m_started; // program, folder, arguments...
    // Counts calls of the quit hook; the test process itself keeps running.
    int m_quits = 0;
    int m_popups = 0;
};

void TestMainWindow::initTestCase()
{
    Tidy::registerMetaTypes();
    QVERIFY(m_config.isValid());
    // Redirects the per-user configuration location to the temporary directory for the rest of the
    // run, before any Settings object exists.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qunsetenv("PEAKPACE_DATA_DIR");
    // The tray tests need a tray host, so the whole run fails here without one.
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());

    m_prefix = std::make_unique<TestSupport::WinePrefixCopy>();
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->error()));
    const QString plant = m_prefix->scratchDir() + QLatin1String("/plant.reg");
    QFile file(plant);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A .reg file adding an App Paths key whose default value names an executable under Program
    // Files; the scheduled scan is expected to report it.
    file.write(regFile(QStringLiteral(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"
        "ghost-scheduled.exe]\n"
        "@=\"C:\\\\Program Files\\\\Ghost Scheduled\\\\ghost.exe\"\n\n")));
    file.close();
    // regedit /S imports the file without prompting; the scratch path is converted to the Windows
    // form that Wine's programs take.
    QVERIFY2(m_prefix->runWine({QStringLiteral("regedit"), QStringLiteral("/S"),
                                TestSupport::WinePrefixCopy::windowsPath(plant)}),
             qPrintable(m_prefix->error()));

    std::string message;
    // Opens the prefix copy as the platform target; on failure the message carries the reason,
    // which the assertion prints.
    auto target = platform::WinePrefix::open(m_prefix->dir().toStdString(), message);
    QVERIFY2(target, message.c_str());
    platform::setCurrentTarget(target);
    CH::applyDataLocations();
    CH::initApplicationIdentity();

    const QString resources = QStringLiteral(PP_RESOURCES_DIR);
    QVERIFY(CH::GUI::Theme::instance()->load(resources + QLatin1String("/default.theme"),
                                             resources + QLatin1Char('/'), 1));

    // These hooks replace the clock, URL opening, process starts, quitting and the startup popup
    // for every MainWindow built afterwards, so nothing leaves the test process.
    MainWindow::Hooks hooks = MainWindow::defaultHooks();
    hooks.now = [this] { return m_now; };
    hooks.openUrl = [this](const QUrl &url) {
        m_opened << url;
        return true;
    };
    hooks.startDetached = [this](const QString &program, const QStringList &arguments,
                                 const QString &folder) {
        m_started << (QStringList{program, folder} + arguments);
        return true;
    };
    hooks.quit = [this] { ++m_quits; };
    // The popup hook counts its calls and returns a small tool window that deletes itself when
    // closed.
    hooks.startupPopup = [this](ScanConsumer *, MainWindow *) {
        ++m_popups;
        auto *popup = new QWidget(nullptr, Qt::Tool);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->resize(200, 100);
        return popup;
    };
    MainWindow::setDefaultHooks(hooks);
}

void TestMainWindow::cleanupTestCase()
{
    // The target is cleared before the prefix copy is destroyed, since the target was opened on
    // that copy.
    platform::setCurrentTarget(nullptr);
    m_prefix.reset();
    qunsetenv("XDG_CONFIG_HOME");
}

void TestMainWindow::init()
{
    {
        // Scoped so this Settings object is gone before the window is built; each test starts from
        // cleared settings with automatic updates and the startup popup switched off.
        Settings settings;
        settings.clear();
        settings.setValue(SettingsKey::autoUpdate, false);
        settings.setValue(SettingsKey::showStartupPopup, false);
    }
    m_now = at(2026, 12, 14, 9, 0); // a Monday
    m_opened.clear();
    m_started.clear();
    m_quits = 0;
    m_popups = 0;
    // A fresh window per test, frameless, with the minimize and maximize hints.
    m_window = std::make_unique<MainWindow>(
        nullptr, Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
                     | Qt::WindowMaximizeButtonHint);
}

void TestMainWindow::cleanup()
{
    // A running scan is cancelled and waited out before the window is destroyed; a failed cancel
    // fails the test.
    if (m_window && m_window->scanConsumer()->isScanning())
        QVERIFY(cancelScan());
    m_window.reset();
    // Flushes pending deferred deletions, such as popups deleted on close, before the next test
    // builds its window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns true at once when idle. Otherwise it waits up to two minutes for scanCanceled, then
// polls until isScanning turns false, and returns false if either wait runs out.
bool TestMainWindow::cancelScan()
{
    ScanConsumer *consumer = m_window->scanConsumer();
    if (!consumer->isScanning())
        return true;
    QSignalSpy canceled(consumer, &ScanConsumer::scanCanceled);
    consumer->cancelScan();
    return canceled.wait(120000) && QTest::qWaitFor([consumer] { return !consumer->isScanning(); });
}

void TestMainWindow::setSchedule(int mode, const QBitArray &days, const QTime &time)
{
    {
        Settings settings;
        settings.setValue(SettingsKey::scheduleActivated, true);
        settings.setValue(SettingsKey::scheduleMode, mode);
        settings.setValue(SettingsKey::scheduleWeekdays, days);
        settings.setValue(SettingsKey::scheduleTime, time);
    }
    m_window->on_changeSchedule();
}

// Steps the clock from from to to inclusive and calls checkSchedule at each step. Each step that
// leaves a scan running counts as one fire, and that scan is cancelled before the next step; a
// failed cancel returns -1. For example, 11:00:00 to 11:00:59 in 20-second steps checks at :00,
// :20 and :40.
int TestMainWindow::countFires(const QDateTime &from, const QDateTime &to, int stepSeconds)
{
    int fires = 0;
    ScanConsumer *consumer = m_window->scanConsumer();
    for (m_now = from; m_now <= to; m_now = m_now.addSecs(stepSeconds)) {
        m_window->checkSchedule();
        if (consumer->isScanning()) {
            ++fires;
            if (!cancelScan())
                return -1;
        }
    }
    return fires;
}

void TestMainWindow::navigation_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("checked"); // empty: the selection stays

    const QString scan = QStringLiteral("scanButton");
    const QString settings = QStringLiteral("settingsButton");
    QTest::newRow("home") << 0 << "Home" << "homeButton";
    QTest::newRow("scan") << 1 << "Scan" << scan;
    // Every scan sub-page keeps the Scan caption and the scan button selected.
    QTest::newRow("scan standard") << 2 << "Scan" << scan;
    QTest::newRow("scan advanced") << 3 << "Scan" << scan;
    QTest::newRow("scan completed") << 4 << "Scan" << scan;
    QTest::newRow("reverse repair") << 5 << "Reverse Repair" << "reverceRepairButton";
    QTest::newRow("settings") << 6 << "Settings" << settings;
    QTest::newRow("settings standard") << 7 << "Settings" << QString();
    // The ignore list and scheduled scan pages select the settings button again.
    QTest::newRow("ignore list") << 8 << "Settings" << settings;
    QTest::newRow("scheduled scan") << 9 << "Settings" << settings;
    QTest::newRow("options") << 10 << "Startup Programs" << "optionsButton";
}

void TestMainWindow::navigation()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QString, checked);

    MainWindow &window = *m_window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *pageCaption = window.findChild<QLabel *>(QStringLiteral("pageCaption"));
    QVERIFY(pageCaption);
    const QStringList names{QStringLiteral("homeButton"), QStringLiteral("scanButton"),
                            QStringLiteral("reverceRepairButton"),
                            QStringLiteral("settingsButton"), QStringLiteral("optionsButton")};

    // The pages post the event; the standard settings page keeps the
    // reverse repair selection it was reached from.
    window.switchPage(MainWindow::ReverseRepairPageIndex);
    // The switch arrives as a posted event; QTRY_COMPARE runs the event loop until the page index
    // matches.
    QCoreApplication::postEvent(&window, new SwitchPageEvent(index));
    QTRY_COMPARE(window.currentPage(), index);
    QCOMPARE(pageCaption->text(), caption);
    // An empty checked column means the reverse repair selection must survive, so exactly one
    // navigation button is checked either way.
    const QString expected = checked.isEmpty() ? QStringLiteral("reverceRepairButton") : checked;
    for (const QString &name : names) {
        auto *button = window.findChild<CH::GUI::NavigationButton *>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->isChecked(), name == expected);
    }
    auto *page = window.page(index);
    QVERIFY(page && page->isVisible());
    // A page still to come shows its title.
    if (page->inherits("PlaceholderPage"))
        QVERIFY(page->findChild<QLabel *>()->text() == caption);

    // Hovering a navigation button shows its title; leaving puts the
    // current page's back.
    auto *options = window.findChild<CH::GUI::NavigationButton *>(QStringLiteral("optionsButton"));
    QCOMPARE(options->statusTip(), QStringLiteral("Startup Programs"));
    QTest::mouseMove(options);
    QTRY_COMPARE(pageCaption->text(), QStringLiteral("Startup Programs"));
    QTest::mouseMove(&window, QPoint(400, 300));
    QTRY_COMPARE(pageCaption->text(), caption);

    // The buttons select their pages by name-connected slots.
    QTest::mouseClick(options, Qt::LeftButton);
    // Compared without QTRY, so the page switch must complete within the click.
    QCOMPARE(window.currentPage(), int(MainWindow::OptionsPageIndex));
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("homeButton")),
                      Qt::LeftButton);
    QCOMPARE(window.currentPage(), int(MainWindow::HomePageIndex));
}

void TestMainWindow::scheduleCheck_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QBitArray>("days");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("fires");

    // Every row schedules 11:00 and checks once at the row's instant.
    const QBitArray monday = weekdays({0});
    // 2026-12-14 is a Monday, 2027-01-01 a Friday.
    QTest::newRow("daily at 11:00:00") << 0 << monday << at(2026, 12, 15, 11, 0, 0) << true;
    QTest::newRow("daily at 11:00:59") << 0 << monday << at(2026, 12, 15, 11, 0, 59) << true;
    QTest::newRow("daily at 11:01") << 0 << monday << at(2026, 12, 15, 11, 1, 0) << false;
    QTest::newRow("daily at 10:59:59") << 0 << monday << at(2026, 12, 15, 10, 59, 59) << false;
    QTest::newRow("daily at 12:00") << 0 << monday << at(2026, 12, 15, 12, 0) << false;
    QTest::newRow("weekly monday on monday") << 1 << monday << at(2026, 12, 14, 11, 0) << true;
    QTest::newRow("weekly monday on tuesday") << 1 << monday << at(2026, 12, 15, 11, 0) << false;
    QTest::newRow("weekly sunday on sunday")
        << 1 << weekdays({6}) << at(2026, 12, 20, 11, 0) << true;
    // Weekly mode with no weekday set never fires.
    QTest::newRow("weekly no weekday") << 1 << QBitArray(7) << at(2026, 12, 14, 11, 0) << false;
    // Monthly mode fires on the 1st only, ignoring the weekday bits: this 1st is a Friday while
    // only Monday is set.
    QTest::newRow("monthly on the 1st") << 2 << monday << at(2027, 1, 1, 11, 0, 30) << true;
    QTest::newRow("monthly on the 2nd") << 2 << monday << at(2027, 1, 2, 11, 0) << false;
    // Mode 3 lies outside 0 to 2 and never fires.
    QTest::newRow("unknown mode") << 3 << monday << at(2027, 1, 1, 11, 0) << false;
}

void TestMainWindow::scheduleCheck()
{
    QFETCH(int, mode);
    QFETCH(QBitArray, days);
    QFETCH(QDateTime, now);
    QFETCH(bool, fires);

    setSchedule(mode, days, QTime(11, 0));
    m_window->hide();
    // One check at exactly the row's instant, so the result can only be 0 or 1.
    QCOMPARE(countFires(now, now, 1), fires ? 1 : 0);
    if (fires) {
        // A full scan of all 15 areas, shown on the standard scan page.
        QCOMPARE(m_window->scanConsumer()->categories(), QBitArray(15, true));
        QTRY_COMPARE(m_window->currentPage(), int(MainWindow::ScanStandardPageIndex));
    }
}

void TestMainWindow::simulatedWeekAndMonth()
{
    // A week, checked every minute and a few times within each minute: the
    // scheduled days fire once each.
    setSchedule(1, weekdays({0, 3}), QTime(11, 0));
    // Monday and Thursday at 11:00, checked every 20 seconds for a week: three checks fall in each
    // 11:00 minute, yet each day fires once, 2 in total.
    QCOMPARE(countFires(at(2026, 12, 14, 0, 0), at(2026, 12, 20, 23, 59, 59), 20), 2);
    setSchedule(1, QBitArray(7), QTime(11, 0));
    // With no weekday set, the week passes without a fire.
    QCOMPARE(countFires(at(2026, 12, 14, 0, 0), at(2026, 12, 20, 23, 59), 60), 0);
    setSchedule(0, QBitArray(7), QTime(23, 59));
    // Daily at 23:59 over seven days gives 7; the range ends at 23:59:59, so the last check of the
    // final day, at 23:59:00, is included.
    QCOMPARE(countFires(at(2026, 12, 14, 0, 0), at(2026, 12, 20, 23, 59, 59), 60), 7);

    // Across the turn of the month and of the year: only the 1st.
    setSchedule(2, weekdays({0}), QTime(0, 0));
    // Monthly at midnight across a year end: only midnight on the 1st fires, and the range ending
    // exactly at midnight of the 3rd adds nothing.
    QCOMPARE(countFires(at(2026, 12, 30, 0, 0), at(2027, 1, 3, 0, 0), 60), 1);
    setSchedule(2, weekdays({0}), QTime(11, 0));
    // Across the end of February, checked every 30 seconds, the 1st at 11:00 is seen twice within
    // the minute but fires once.
    QCOMPARE(countFires(at(2027, 2, 27, 0, 0), at(2027, 3, 2, 0, 0), 30), 1);
}

void TestMainWindow::scheduleTimerFollowsSettings()
{
    // No schedule is active after init, so no schedule timer exists yet.
    QVERIFY(!m_window->scheduleTimer());
    setSchedule(0, QBitArray(7), QTime(11, 0));
    QPointer<QTimer> timer = m_window->scheduleTimer();
    QVERIFY(timer && timer->isActive());
    // The schedule is checked once a minute, every 60000 ms.
    QCOMPARE(timer->interval(), 60000);
    // Changing the schedule keeps the running timer.
    setSchedule(1, weekdays({2}), QTime(8, 30));
    // A schedule change keeps the same timer object.
    QCOMPARE(m_window->scheduleTimer(), timer.data());
    Settings().setValue(SettingsKey::scheduleActivated, false);
    m_window->on_changeSchedule();
    QVERIFY(!m_window->scheduleTimer());
    // Deactivating deletes the timer rather than only stopping it, so the QPointer goes null.
    QVERIFY(timer.isNull());

    // The automatic-update timer follows the settings page's switch.
    QVERIFY(!m_window->autoUpdateTimer());
    m_window->on_setAutoUpdate(true);
    QVERIFY(m_window->autoUpdateTimer() && m_window->autoUpdateTimer()->isActive());
    // 43200000 ms = 12 × 3600 × 1000, one check every 12 hours.
    QCOMPARE(m_window->autoUpdateTimer()->interval(), 43200000);
    QVERIFY(!m_window->updateManager()); // no immediate check
    m_window->on_setAutoUpdate(false);
    QVERIFY(!m_window->autoUpdateTimer());
}

void TestMainWindow::scheduledScanFindsPlantedEntry()
{
    // The window is rebuilt with a 50 ms schedule interval so the timer, not countFires, starts
    // the scan; the 60000 ms default is restored at once for later windows.
    MainWindow::Hooks hooks = MainWindow::defaultHooks();
    hooks.scheduleIntervalMs = 50;
    MainWindow::setDefaultHooks(hooks);
    m_window = std::make_unique<MainWindow>();
    hooks.scheduleIntervalMs = 60000;
    MainWindow::setDefaultHooks(hooks);

    // 42 seconds into the scheduled minute, so the first tick falls inside it.
    m_now = at(2026, 12, 15, 11, 0, 42);
    setSchedule(0, QBitArray(7), QTime(11, 0));
    m_window->hide();
    ScanConsumer *consumer = m_window->scanConsumer();
    QSignalSpy started(consumer, &ScanConsumer::scanStarted);
    QSignalSpy finished(consumer, &ScanConsumer::scanFinished);
    // Tray state and tooltip are checked while the scan runs, then the test waits up to ten
    // minutes for the scan to finish.
    QVERIFY(started.wait(10000));
    QCOMPARE(m_window->trayIcon()->currentState(), int(CH::GUI::SystemTrayIcon::Scanning));
    QCOMPARE(m_window->trayIcon()->toolTip(), productName() + QLatin1String(" (Scanning)"));
    QVERIFY(finished.wait(600000));

    QStringList found;
    for (const Tidy::RProblem &problem : consumer->problems())
        found << problem.path();
    QVERIFY2(found.contains(kPlanted, Qt::CaseInsensitive), qPrintable(found.join('\n')));
    // The timer kept running within the minute: still one scan.
    QTest::qWait(300);
    // The clock stays frozen at 11:00:42, so every tick in the 300 ms wait sees the scheduled
    // minute, and the count shows that minute still fires only once.
    QCOMPARE(started.size(), 1);
    // The end of the scan shows the window and resets the tray.
    QTRY_VERIFY(m_window->isVisible());
    QCOMPARE(m_window->trayIcon()->currentState(), int(CH::GUI::SystemTrayIcon::Idle));
    QCOMPARE(m_window->trayIcon()->toolTip(), productName());
    QCOMPARE(m_window->scanAction()->text(), QStringLiteral("Start Scan"));
}

void TestMainWindow::trayScanStartsAndCancels()
{
    ScanConsumer *consumer = m_window->scanConsumer();
    // The tray menu holds exactly the open, scan and update actions, in that order.
    QCOMPARE(m_window->trayMenu()->actions(),
             (QList<QAction *>{m_window->openAction(), m_window->scanAction(),
                               m_window->updateAction()}));
    QCOMPARE(m_window->scanAction()->text(), QStringLiteral("Start Scan"));
    QSignalSpy started(consumer, &ScanConsumer::scanStarted);
    QSignalSpy canceled(consumer, &ScanConsumer::scanCanceled);
    // Triggering starts the scan synchronously: isScanning is true before any event runs, with all
    // 15 areas selected.
    m_window->scanAction()->trigger();
    QVERIFY(consumer->isScanning());
    QCOMPARE(consumer->categories(), QBitArray(15, true));
    // Checked before the scan can end: the wait returns with the start.
    QVERIFY(started.wait(10000));
    QVERIFY(m_window->isScanning());
    QCOMPARE(m_window->scanAction()->text(), QStringLiteral("Cancel Scan"));
    QCOMPARE(m_window->trayIcon()->currentState(), int(CH::GUI::SystemTrayIcon::Scanning));
    QVERIFY(m_window->trayIcon()->currentAnimator());

    // While a scan runs, the same action cancels it; up to two minutes are allowed for the cancel
    // signal.
    m_window->scanAction()->trigger();
    QVERIFY(canceled.wait(120000));
    QTRY_VERIFY(!consumer->isScanning());
    QVERIFY(!m_window->isScanning());
    QCOMPARE(m_window->scanAction()->text(), QStringLiteral("Start Scan"));
    QCOMPARE(m_window->trayIcon()->currentState(), int(CH::GUI::SystemTrayIcon::Idle));
    QCOMPARE(m_window->trayIcon()->toolTip(), productName());
}

void TestMainWindow::closeKeepsTrayAndSchedule()
{
    setSchedule(0, QBitArray(7), QTime(11, 0));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Both the close button and close() only hide the window; close() returns false.
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("closeButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(!m_window->isVisible());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(!m_window->close()); // the close event is ignored
    QTRY_VERIFY(!m_window->isVisible());

    // Once hidden, the tray icon stays visible and the schedule keeps running: a check at 11:00
    // still fires.
    QVERIFY(m_window->trayIcon()->isVisible());
    QVERIFY(m_window->scheduleTimer() && m_window->scheduleTimer()->isActive());
    QCOMPARE(countFires(at(2026, 12, 15, 11, 0), at(2026, 12, 15, 11, 0), 1), 1);
}

void TestMainWindow::trayClickOffersPopupUnlessScanning()
{
    // Turned on so a tray click asks the startupPopup hook for a popup.
    Settings().setValue(SettingsKey::showStartupPopup, true);
    m_window->hide();
    // Emitting activated drives the window's tray handler the way a real Trigger click would.
    emit m_window->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(m_window->isVisible());
    QCOMPARE(m_popups, 1);
    QVERIFY(m_window->startupPopup());
    QCOMPARE(m_window->startupPopup()->pos(), QPoint(100, 123));
    // One popup at a time.
    emit m_window->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(m_popups, 1);
    m_window->startupPopup()->close();
    QTRY_VERIFY(!m_window->startupPopup());

    // Other activations do nothing.
    m_window->hide();
    // A Context activation leaves the hidden window hidden.
    emit m_window->trayIcon()->activated(QSystemTrayIcon::Context);
    QVERIFY(!m_window->isVisible());

    QSignalSpy started(m_window->scanConsumer(), &ScanConsumer::scanStarted);
    m_window->scanAction()->trigger();
    QVERIFY(started.wait(10000));
    QVERIFY(m_window->isScanning());
    // While scanning, Trigger shows the window but offers no popup: the hook count stays at 1.
    emit m_window->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(m_popups, 1);
    QTRY_VERIFY(m_window->isVisible());
    QVERIFY(!m_window->startupPopup());
    QVERIFY(cancelScan());
}

void TestMainWindow::forwardedCommandLineShowsWindow()
{
    m_window->hide();
    // A forwarded command line holding only /NOUI keeps the window hidden; the 100 ms wait lets
    // the posted event be handled before the check.
    QCoreApplication::postEvent(m_window.get(),
                                new CH::CommandLineEvent({QStringLiteral("/NOUI")}));
    QTest::qWait(100);
    QVERIFY(!m_window->isVisible());
    // A program path followed by /noUI does show and activate the window.
    QCoreApplication::postEvent(
        m_window.get(), new CH::CommandLineEvent({QStringLiteral("/path/PeakPacePC"),
                                                  QStringLiteral("/noUI")}));
    QTRY_VERIFY(m_window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_window->isActiveWindow());
}

void TestMainWindow::binUpdateInstall()
{
    const QString folder = QCoreApplication::applicationDirPath();
    // Expected start record: the Updater program in the application's folder, that folder as
    // working directory, then a single argument.
    const QStringList install{folder + QDir::separator() + QLatin1String("Updater"), folder,
                              QStringLiteral("PeakPacePC")};
    QSignalSpy stopped(m_window.get(), &MainWindow::updateStopped);

    // Visible: asked first; the closer answers "Skip".
    m_window->show();
    {
        // Records the title and text of each message box shown in this scope.
        TestSupport::MessageBoxCloser closer;
        m_window->on_availableBinUpdate(true);
        QCOMPARE(closer.titles(), QStringList{productName()});
        QCOMPARE(closer.texts(),
                 QStringList{productName()
                             + QLatin1String(" Update is available. Would you like to install "
                                             "the update?")});
    }
    // Declining leaves nothing started and no quit.
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_quits, 0);

    // Hidden but scanning: asked as well.
    m_window->hide();
    // A scan started from the tray makes the hidden window busy.
    QSignalSpy started(m_window->scanConsumer(), &ScanConsumer::scanStarted);
    m_window->scanAction()->trigger();
    QVERIFY(started.wait(10000));
    QVERIFY(m_window->isScanning());
    {
        TestSupport::MessageBoxCloser closer;
        m_window->on_availableBinUpdate(true);
        QCOMPARE(closer.texts().size(), 1);
    }
    QVERIFY(m_started.isEmpty());
    QVERIFY(cancelScan());

    // Hidden and idle: installed without a question.
    m_window->hide();
    QVERIFY(!m_window->isScanning());
    {
        TestSupport::MessageBoxCloser closer(500);
        m_window->on_availableBinUpdate(true);
        // The 600 ms wait gives any message box time to appear before the records are read; none
        // does.
        QTest::qWait(600);
        QVERIFY(closer.texts().isEmpty());
    }
    // The updater is started exactly once and the program asks to quit once.
    QCOMPARE(m_started, QList<QStringList>{install});
    QCOMPARE(m_quits, 1);

    // No program update: nothing but the end of the run.
    m_window->on_availableBinUpdate(false);
    QCOMPARE(m_started.size(), 1);
    // Each of the four calls emitted updateStopped once; the first carried true and the last, with
    // no program update, false.
    QCOMPARE(stopped.size(), 4);
    QCOMPARE(stopped.last().first().toBool(), false);
    QCOMPARE(stopped.first().first().toBool(), true);
}

void TestMainWindow::resourcesUpdated()
{
    QSignalSpy languages(m_window.get(), &MainWindow::updateLanguages);
    // Theme and image files leave the languages alone; a changed language list emits
    // updateLanguages, and several translation files, with or without a folder prefix, emit it
    // only once together.
    m_window->on_resourcesUpdated({QStringLiteral("default.theme"), QStringLiteral("main.png")});
    QCOMPARE(languages.size(), 0);
    m_window->on_resourcesUpdated({QStringLiteral("languages.lst")});
    QCOMPARE(languages.size(), 1);
    m_window->on_resourcesUpdated(
        {QStringLiteral("Resources/ui_de_DE.qm"), QStringLiteral("ui_en_GB.qm")});
    QCOMPARE(languages.size(), 2); // once after the loop
}

void TestMainWindow::updateRunFromTray()
{
    QSignalSpy stopped(m_window.get(), &MainWindow::updateStopped);
    QCOMPARE(m_window->updateAction()->text(), QStringLiteral("Check For Update"));
    m_window->updateAction()->trigger();
    // QPointer tracks the manager so its later deletion can be seen.
    QPointer<Tidy::Update::Manager> manager = m_window->updateManager();
    QVERIFY(manager);
    m_window->startUpdate(); // at most one manager
    QCOMPARE(m_window->updateManager(), manager.data());
    QCOMPARE(m_window->updateAction()->text(), QStringLiteral("Cancel Update"));

    // Cancel from the tray deletes the manager.
    m_window->updateAction()->trigger();
    QVERIFY(!m_window->updateManager());
    // The window drops its pointer at once, but the object goes away later, so the check waits for
    // it.
    QTRY_VERIFY(manager.isNull());
    QCOMPARE(m_window->updateAction()->text(), QStringLiteral("Check For Update"));
    QCOMPARE(m_window->trayIcon()->currentState(), int(CH::GUI::SystemTrayIcon::Idle));
    QCOMPARE(stopped.size(), 1);

    // A run's error resets the state without a message.
    {
        // Any message box in the next 300 ms would be recorded; the started and error slots are
        // called directly.
        TestSupport::MessageBoxCloser closer(300);
        m_window->startUpdate();
        manager = m_window->updateManager();
        m_window->on_updateStarted();
        QCOMPARE(m_window->trayIcon()->currentState(),
                 int(CH::GUI::SystemTrayIcon::Updating));
        m_window->on_updateError();
        QTRY_VERIFY(manager.isNull());
        QTest::qWait(400);
        QVERIFY(closer.texts().isEmpty());
    }
    QCOMPARE(m_window->trayIcon()->currentState(), int(CH::GUI::SystemTrayIcon::Idle));
    QCOMPARE(m_window->updateAction()->text(), QStringLiteral("Check For Update"));
}

// The footer's "Wine prefix" link lists the prefixes found (the current one
// checked); choosing another starts the program on it and ends this one.
void TestMainWindow::prefixChoice()
{
    // A second prefix under a temporary home: a folder holding an empty system.reg is enough for
    // it to be listed.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString other = home.path() + QStringLiteral("/Games/other");
    QVERIFY(QDir().mkpath(other));
    QFile system(other + QStringLiteral("/system.reg"));
    QVERIFY(system.open(QIODevice::WriteOnly));
    system.close();
    // HOME and WINEPREFIX are changed only around createPrefixMenu and restored before any check,
    // so a failing comparison cannot leave them changed; WINEPREFIX is unset again if it had no
    // value before.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldPrefix = qgetenv("WINEPREFIX");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("WINEPREFIX", QFile::encodeName(m_prefix->dir()));
    std::unique_ptr<QMenu> menu(m_window->createPrefixMenu());
    qputenv("HOME", oldHome);
    if (oldPrefix.isNull())
        qunsetenv("WINEPREFIX");
    else
        qputenv("WINEPREFIX", oldPrefix);

    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    // Entries carry canonical paths in their data; the current prefix comes first and is checked.
    QCOMPARE(actions[0]->data().toString(), QFileInfo(m_prefix->dir()).canonicalFilePath());
    QVERIFY(actions[0]->isChecked());
    QCOMPARE(actions[1]->data().toString(), QFileInfo(other).canonicalFilePath());
    QVERIFY(!actions[1]->isChecked());
    // The found prefix's label includes its folder name in parentheses.
    QVERIFY(actions[1]->text().contains(QLatin1String("(lutris other)")));

    // The current prefix: nothing happens.
    const qsizetype started = m_started.size();
    const int quits = m_quits;
    actions[0]->trigger();
    QCOMPARE(m_started.size(), started);
    QCOMPARE(m_quits, quits);
    // Choosing the other prefix starts this executable with --wineprefix and that prefix's
    // canonical path and no working folder, then quits once.
    actions[1]->trigger();
    QCOMPARE(m_started.size(), started + 1);
    QCOMPARE(m_started.last(), (QStringList{QCoreApplication::applicationFilePath(), QString(),
                                        QStringLiteral("--wineprefix"),
                                        QFileInfo(other).canonicalFilePath()}));
    QCOMPARE(m_quits, quits + 1);
}

void TestMainWindow::footerLinks()
{
    // The footer's labels, not the pages' ones of the same name (the scan
    // pages have a "helpLabel" row).
    auto footerLabel = [this](const QString &name) -> QLabel * {
        // Labels inside the page stack are skipped; without a page stack, the first label of that
        // name is taken.
        QWidget *stack = m_window->findChild<QWidget *>(QStringLiteral("pageStack"));
        for (QLabel *label : m_window->findChildren<QLabel *>(name)) {
            if (!stack || !stack->isAncestorOf(label))
                return label;
        }
        return nullptr;
    };
    auto *help = footerLabel(QStringLiteral("helpLabel"));
    auto *contact = footerLabel(QStringLiteral("contactLabel"));
    auto *version = m_window->findChild<QLabel *>(QStringLiteral("versionLabel"));
    QVERIFY(help && contact && version);
    QCOMPARE(version->text(), QLatin1String("Version ") + versionString());
    QVERIFY2(help->text().contains(QLatin1String(">Help</span></a>")), qPrintable(help->text()));
    QVERIFY(contact->text().contains(QLatin1String("font-family:'DejaVu Sans'; font-size:8pt; "
                                                   "font-weight:normal; font-style:normal")));

    // The emitted link text "#" is not what gets opened: each label opens its own address.
    emit help->linkActivated(QStringLiteral("#"));
    emit contact->linkActivated(QStringLiteral("#"));
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("logoButton")),
                      Qt::LeftButton);
    // Three opens, in order: the FAQ address from help, a mailto address for support from contact,
    // and the site from the logo, compared by host only.
    QCOMPARE(m_opened.size(), 3);
    QCOMPARE(m_opened[0], QUrl(faqUrl()));
    QCOMPARE(m_opened[1], QUrl(QLatin1String("mailto:") + supportEmail()));
    QCOMPARE(m_opened[1].scheme(), QStringLiteral("mailto"));
    QCOMPARE(m_opened[2].host(), QUrl::fromUserInput(domainName()).host());
}

void TestMainWindow::failedCreateBackup()
{
    // The closer is in place before the emit, because the box must appear and be answered while
    // the emit runs.
    TestSupport::MessageBoxCloser closer;
    emit m_window->scanConsumer()->failedCreateBackup(QStringLiteral("C:/Backups/x.reg"));
    QCOMPARE(closer.titles(), QStringList{productName()});
    QCOMPARE(closer.texts(), QStringList{QStringLiteral("Unable to create a backup. Repair canceled")});
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
