// The program's one top-level window: frameless, drawn from the theme, with
// the navigation row, the eleven pages, the footer, the tray icon and its
// menu, the scheduled scan and the automatic update.
#pragma once

#include "gui/switchpageevent.h"
#include "update/manager.h"

#include <QBitArray>
#include <QDateTime>
#include <QEvent>
#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class ScanConsumer;

namespace Ui {
class MainWindowClass;
}
namespace CH {
namespace GUI {
class NavigationButton;
class SystemTrayIcon;
} // namespace GUI
} // namespace CH

class MainWindow : public QWidget
{
    Q_OBJECT

public:
    // The pages of the stack, by index.
    enum Page {
        HomePageIndex = 0,
        ScanPageIndex = 1,
        ScanStandardPageIndex = 2,
        ScanAdvancedPageIndex = 3,
        ScanCompletedPageIndex = 4,
        ReverseRepairPageIndex = 5,
        SettingsPageIndex = 6,
        SettingsStandardPageIndex = 7,
        SettingsIgnoreListPageIndex = 8,
        SettingsScheduledScanPageIndex = 9,
        OptionsPageIndex = 10,
        PageCount = 11
    };

    // What the window needs from outside, replaceable by tests. Set before
    // construction through setDefaultHooks(), or later through setHooks().
    struct Hooks {
        // The local time the schedule compares with.
        std::function<QDateTime()> now;
        // Opens an address in the default browser or mail program.
        std::function<bool(const QUrl &)> openUrl;
        // Starts a program detached: program, arguments, working folder.
        std::function<bool(const QString &, const QStringList &, const QString &)> startDetached;
        // Ends the event loop.
        std::function<void()> quit;
        // Creates the start-up popup (null: none yet); it should emit
        // closed() when it goes.
        std::function<QWidget *(ScanConsumer *, MainWindow *)> startupPopup;
        // Interval of the schedule timer in ms.
        int scheduleIntervalMs = 60000;
    };
    static Hooks defaultHooks();
    // Hooks used by windows constructed from now on (tests).
    static void setDefaultHooks(const Hooks &hooks);
    void setHooks(const Hooks &hooks) { m_hooks = hooks; }

    explicit MainWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~MainWindow() override;

    ScanConsumer *scanConsumer() const { return m_scanConsumer; }
    CH::GUI::SystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QAction *openAction() const { return m_openAction; }
    QAction *scanAction() const { return m_scanAction; }
    QAction *updateAction() const { return m_updateAction; }
    QTimer *scheduleTimer() const { return m_scheduleTimer; }
    QTimer *autoUpdateTimer() const { return m_autoUpdateTimer; }
    Tidy::Update::Manager *updateManager() const { return m_updateManager; }
    QWidget *startupPopup() const { return m_startupPopup; }
    QWidget *page(int index) const;
    int currentPage() const { return m_currentPage; }
    bool isScanning() const { return m_scanning; }
    // Title of the page with that index (translated).
    static QString pageTitle(int index);
    // The rich text of a footer link with the footer's text style.
    QString footerLink(const QString &text) const;
    // The Wine prefix this window works on (the current target's folder).
    static QString currentPrefix();
    // A menu of the Wine prefixes found in the usual places (the current one
    // checked); choosing another calls switchToPrefix. The caller owns it.
    QMenu *createPrefixMenu();
    // Starts the program on dir (its own instance) and ends this one.
    void switchToPrefix(const QString &dir);

signals:
    void updateLanguages();
    void updateStarted();
    void updateStopped(bool binUpdate);

public slots:
    void setTheme();
    void switchPage(int index);
    void on_setAutoUpdate(bool enabled);
    void on_changeSchedule();
    void startUpdate();
    void checkSchedule();
    void on_leaveNavButton();
    void on_logoButton_clicked();
    void on_optionsButton_clicked();
    void on_settingsButton_clicked();
    void on_reverceRepairButton_clicked();
    void on_scanButton_clicked();
    void on_homeButton_clicked();
    void on_helpLabel_linkActivated(const QString &link);
    void on_contactLabel_linkActivated(const QString &link);
    void on_prefixLabel_linkActivated(const QString &link);
    void on_minButton_clicked();
    void on_maxButton_clicked();
    void on_closeButton_clicked();
    void on_failedCreateBackup(const QString &path);
    void on_resourcesUpdated(const QStringList &files);
    void on_availableBinUpdate(bool available);
    void on_scanStarted();
    void on_scanFinished();
    void on_scanCanceled();
    void on_repairStarted();
    void on_repairFinished();
    void on_updateStarted();
    void on_updateStopped(bool binUpdate);
    void on_updateError();
    void on_trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void on_showWindow();
    void on_scanActionTriggered();
    void on_updateActionTriggered();
    void on_quit();
    void on_startupPopupClosed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void createTray();
    void createPages();
    void wirePage(QWidget *page);
    void setTexts();
    void selectNavigation(int index);
    void startFullScan();
    void offerStartupPopup();
    void endUpdateRun(bool binUpdate);
    void install();
    void setIdleTrayState();
    QList<CH::GUI::NavigationButton *> navigationButtons() const;

    Hooks m_hooks;
    Ui::MainWindowClass *ui;
    QPixmap m_background;
    bool m_dragging = false;
    QPoint m_dragPosition;
    int m_currentPage = 0;
    bool m_scanning = false;
    bool m_firstShow = true;

    ScanConsumer *m_scanConsumer = nullptr;
    QPointer<Tidy::Update::Manager> m_updateManager;
    CH::GUI::SystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_openAction = nullptr;
    QAction *m_scanAction = nullptr;
    QAction *m_updateAction = nullptr;
    QPointer<QTimer> m_autoUpdateTimer;
    QPointer<QTimer> m_scheduleTimer;

    int m_scheduleMode = 1;
    QBitArray m_scheduleWeekdays;
    QTime m_scheduleTime;
    // The scheduled minute that last started a scan, so that a check
    // repeated within the same minute starts no second scan.
    QDateTime m_lastScheduledRun;

    QPointer<QWidget> m_startupPopup;
};
