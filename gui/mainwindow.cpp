/*
 * Implements the frameless main window that holds the page stack, the tray icon and its menu, and
 * the timers for scheduled scans and automatic updates. Scan state comes from the ScanConsumer
 * created in the constructor. Page switches arrive as SwitchPageEvents posted by pages. An update
 * run lives in m_updateManager, which is null when no run is active. The clock, URL opening,
 * detached processes, quitting and the start-up popup all go through the Hooks copied at
 * construction, so setDefaultHooks changes only windows built afterwards.
 */
#include "gui/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/branding.h"
#include "app/events.h"
#include "app/log.h"
#include "app/prefixes.h"
#include "app/settings.h"
#include "app/theme.h"
#include "gui/pages.h"
#include "gui/popups.h"
#include "gui/pushbutton.h"
#include "gui/systemtrayicon.h"
#include "repair/scanconsumer.h"
#include "update/manager.h"
#include "platform/wine/wine_prefix.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

using CH::GUI::NavigationButton;
using CH::GUI::SystemTrayIcon;
using CH::GUI::Theme;

namespace {

// Twelve hours between automatic update checks.
constexpr int kAutoUpdateIntervalMs = 43200000;
// Where the start-up popup appears on the screen.
const QPoint kStartupPopupPosition(100, 123);

// The static store is built on first use. defaultHooks hands out a copy of it, and setDefaultHooks
// overwrites it.
MainWindow::Hooks &defaultHooksStore()
{
    static MainWindow::Hooks hooks = [] {
        MainWindow::Hooks h;
        h.now = [] { return QDateTime::currentDateTime(); };
        h.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
        h.startDetached = [](const QString &program, const QStringList &arguments,
                             const QString &folder) {
            return QProcess::startDetached(program, arguments, folder);
        };
        h.quit = [] { QCoreApplication::quit(); };
        h.startupPopup = [](ScanConsumer *consumer, MainWindow *window) -> QWidget * {
            return new PopupStartup(consumer, window, window);
        };
        return h;
    }();
    return hooks;
}

// A missing theme image gives a null icon, which setTheme tests before it falls back to other
// icons.
QIcon themeIcon(const QString &name)
{
    return QIcon(Theme::instance()->pixmap(name));
}

} // namespace

MainWindow::Hooks MainWindow::defaultHooks()
{
    return defaultHooksStore();
}

void MainWindow::setDefaultHooks(const Hooks &hooks)
{
    // Windows that already exist keep the hooks they copied.
    defaultHooksStore() = hooks;
}

MainWindow::MainWindow(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_hooks(defaultHooksStore())
    , ui(new Ui::MainWindowClass)
{
    // Created before the pages, because createPages hands it to every page.
    m_scanConsumer = new ScanConsumer(this);
    // The window's changes are refused while a peakpace run changes the data.
    m_scanConsumer->setLockDataFolder(true);
    // Refusals are shown as a modal warning titled with the product name.
    connect(m_scanConsumer, &ScanConsumer::changeRefused, this, [this](const QString &message) {
        QMessageBox::warning(this, productName(), message, QMessageBox::Ok);
    });
    connect(m_scanConsumer, &ScanConsumer::failedCreateBackup, this,
            &MainWindow::on_failedCreateBackup);
    connect(m_scanConsumer, &ScanConsumer::scanStarted, this, &MainWindow::on_scanStarted);
    connect(m_scanConsumer, &ScanConsumer::scanFinished, this, &MainWindow::on_scanFinished);
    connect(m_scanConsumer, &ScanConsumer::scanCanceled, this, &MainWindow::on_scanCanceled);
    connect(m_scanConsumer, &ScanConsumer::repairStarted, this, &MainWindow::on_repairStarted);
    connect(m_scanConsumer, &ScanConsumer::repairFinished, this, &MainWindow::on_repairFinished);

    ui->setupUi(this);
    for (NavigationButton *button : navigationButtons()) {
        button->setCheckable(true);
        button->setFixedSize(64, 64);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
    }
    // The tray and its actions must exist before setTexts and setTheme, which set their texts and
    // icons.
    createTray();
    createPages();
    setTexts();
    setTheme();
    switchPage(HomePageIndex);

    // One update check runs at once, and the timer repeats it every twelve hours.
    if (Settings().valueOrDefault(SettingsKey::autoUpdate).toBool()) {
        startUpdate();
        on_setAutoUpdate(true);
    }
    // Starts the schedule timer when the settings have scheduling switched on.
    on_changeSchedule();
}

MainWindow::~MainWindow()
{
    // m_updateManager is null unless a run is active, and deleting null does nothing.
    delete m_updateManager;
    delete ui;
}

QList<NavigationButton *> MainWindow::navigationButtons() const
{
    // This order must match the image bases in setTheme, which pairs the two lists by position.
    return {ui->homeButton, ui->scanButton, ui->reverceRepairButton, ui->settingsButton,
            ui->optionsButton};
}

void MainWindow::createTray()
{
    m_trayIcon = new SystemTrayIcon(this);
    m_trayMenu = new QMenu(this);
    m_openAction = new QAction(this);
    m_scanAction = new QAction(this);
    m_updateAction = new QAction(this);
    m_trayMenu->addAction(m_openAction);
    m_trayMenu->addAction(m_scanAction);
    m_trayMenu->addAction(m_updateAction);
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_openAction, &QAction::triggered, this, &MainWindow::on_showWindow);
    connect(m_scanAction, &QAction::triggered, this, &MainWindow::on_scanActionTriggered);
    connect(m_updateAction, &QAction::triggered, this, &MainWindow::on_updateActionTriggered);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::on_trayIconActivated);
    m_trayIcon->setState(SystemTrayIcon::Idle);
    m_trayIcon->setToolTip(productName());
    m_trayIcon->show();
}

void MainWindow::createPages()
{
    // Each page's stack index is its loop index, so createPage's numbering must agree with the
    // *PageIndex constants used by switchPage.
    for (int index = 0; index < PageCount; ++index) {
        QWidget *widget = createPage(index, m_scanConsumer, this);
        ui->pageStack->addWidget(widget);
        wirePage(widget);
    }
}

// Pages connect to the window by the names they declare, so that a new page
// needs no change here.
void MainWindow::wirePage(QWidget *widget)
{
    const QMetaObject *meta = widget->metaObject();
    auto hasSlot = [meta](const char *signature) { return meta->indexOfSlot(signature) >= 0; };
    auto hasSignal = [meta](const char *signature) {
        return meta->indexOfSignal(signature) >= 0;
    };
    // The string-based connect is used because these members are known only by their signatures. A
    // page that lacks one of them is simply not connected to it.
    if (hasSlot("populateLanguagesCombo()"))
        connect(this, SIGNAL(updateLanguages()), widget, SLOT(populateLanguagesCombo()));
    if (hasSlot("on_updateStarted()"))
        connect(this, SIGNAL(updateStarted()), widget, SLOT(on_updateStarted()));
    if (hasSlot("on_updateStopped(bool)"))
        connect(this, SIGNAL(updateStopped(bool)), widget, SLOT(on_updateStopped(bool)));
    if (hasSignal("setAutoUpdate(bool)"))
        connect(widget, SIGNAL(setAutoUpdate(bool)), this, SLOT(on_setAutoUpdate(bool)));
    if (hasSignal("startUpdate()"))
        connect(widget, SIGNAL(startUpdate()), this, SLOT(startUpdate()));
    if (hasSignal("changeSchedule()"))
        connect(widget, SIGNAL(changeSchedule()), this, SLOT(on_changeSchedule()));
}

QWidget *MainWindow::page(int index) const
{
    return ui->pageStack->widget(index);
}

QString MainWindow::pageTitle(int index)
{
    // Several sub-page indices share one title, so the caption names the section rather than the
    // sub-page.
    switch (index) {
    case HomePageIndex:
        return QCoreApplication::translate("Common", "Home");
    case ScanPageIndex:
    case ScanStandardPageIndex:
    case ScanAdvancedPageIndex:
    case ScanCompletedPageIndex:
        return QCoreApplication::translate("Common", "Scan");
    case ReverseRepairPageIndex:
        return QCoreApplication::translate("Common", "Reverse Repair");
    case SettingsPageIndex:
    case SettingsStandardPageIndex:
    case SettingsIgnoreListPageIndex:
    case SettingsScheduledScanPageIndex:
        return QCoreApplication::translate("Common", "Settings");
    case OptionsPageIndex:
        return QCoreApplication::translate("Common", "Startup Programs");
    default:
        return QString();
    }
}

// Builds rich text for a footer label: one underlined link with href "#", in the theme's footer
// font and colour. A weight above Medium counts as bold, e.g. DemiBold. The text is HTML-escaped,
// and the activation handlers ignore the link itself.
QString MainWindow::footerLink(const QString &text) const
{
    const CH::GUI::TextSettings style =
        Theme::instance()->context(QStringLiteral("main")).textSettings(QStringLiteral("footer_text"));
    const QFont font = style.font();
    const QString color = style.normalColor().name();
    return QStringLiteral("<html><body style=\"font-family:'%1'; font-size:%2pt; font-weight:%3; "
                          "font-style:%4; color:%5\"><p align=\"%6\"><a href=#><span style=\" "
                          "text-decoration: underline; color:%7\">%8</span></a></p></body></html>")
        .arg(font.family())
        .arg(font.pointSize())
        .arg(font.weight() > QFont::Medium ? QStringLiteral("bold") : QStringLiteral("normal"))
        .arg(font.style() != QFont::StyleNormal ? QStringLiteral("italic")
                                                : QStringLiteral("normal"))
        .arg(color)
        .arg(layoutDirection() == Qt::LeftToRight ? QStringLiteral("left")
                                                  : QStringLiteral("right"))
        .arg(color, text.toHtmlEscaped());
}

void MainWindow::setTexts()
{
    const QString product = productName();
    setWindowTitle(product);
    ui->homeButton->setStatusTip(pageTitle(HomePageIndex));
    ui->scanButton->setStatusTip(pageTitle(ScanPageIndex));
    ui->reverceRepairButton->setStatusTip(pageTitle(ReverseRepairPageIndex));
    ui->settingsButton->setStatusTip(pageTitle(SettingsPageIndex));
    ui->optionsButton->setStatusTip(pageTitle(OptionsPageIndex));
    // m_currentPage keeps the caption right after a language change.
    ui->pageCaption->setText(pageTitle(m_currentPage));
    ui->versionLabel->setText(QStringLiteral("%1 %2").arg(QCoreApplication::translate("Common", "Version"), versionString()));
    ui->helpLabel->setText(footerLink(QCoreApplication::translate("Common", "Help")));
    ui->contactLabel->setText(footerLink(QCoreApplication::translate("Common", "Contact")));
    ui->prefixLabel->setText(footerLink(QCoreApplication::translate("Common", "Wine prefix")));
    ui->prefixLabel->setToolTip(QDir::toNativeSeparators(currentPrefix()));
    ui->minButton->setToolTip(QCoreApplication::translate("Common", "Minimise"));
    ui->closeButton->setToolTip(QCoreApplication::translate("Common", "Close"));
    ui->logoButton->setToolTip(domainName());

    m_openAction->setText(QCoreApplication::translate("Common", "Open"));
    m_scanAction->setText(m_scanning ? QCoreApplication::translate("Common", "Cancel Scan") : QCoreApplication::translate("Common", "Start Scan"));
    m_updateAction->setText(m_updateManager ? QCoreApplication::translate("Common", "Cancel Update") : QCoreApplication::translate("Common", "Check For Update"));
    // Repairing takes precedence over scanning in the tooltip.
    if (m_scanConsumer->isRepairing())
        m_trayIcon->setToolTip(QStringLiteral("%1 (%2)").arg(product, QCoreApplication::translate("Common", "Repairing")));
    else if (m_scanning)
        m_trayIcon->setToolTip(QStringLiteral("%1 (%2)").arg(product, QCoreApplication::translate("Common", "Scanning")));
    else
        m_trayIcon->setToolTip(product);
}

void MainWindow::setTheme()
{
    Theme *theme = Theme::instance();
    m_background = theme->pixmap(QStringLiteral("main_background"));
    if (!m_background.isNull()) {
        // The window takes the image's size in device-independent pixels and is fixed to it.
        setFixedSize(m_background.deviceIndependentSize().toSize());
        // Pixels at least half opaque belong to the window.
        setMask(QBitmap::fromImage(
            m_background.toImage().createAlphaMask(Qt::ThresholdAlphaDither)));
    } else {
        // Without a background image the window is a plain rectangle.
        clearMask();
    }

    QIcon minIcon;
    minIcon.addPixmap(theme->pixmap(QStringLiteral("min_up_btn")), QIcon::Normal);
    minIcon.addPixmap(theme->pixmap(QStringLiteral("min_over_btn")), QIcon::Active);
    ui->minButton->setIcon(minIcon);
    QIcon closeIcon;
    closeIcon.addPixmap(theme->pixmap(QStringLiteral("close_up_btn")), QIcon::Normal);
    closeIcon.addPixmap(theme->pixmap(QStringLiteral("close_over_btn")), QIcon::Active);
    ui->closeButton->setIcon(closeIcon);
    // Without images the buttons show a sign instead.
    ui->minButton->setText(ui->minButton->icon().isNull() ? QStringLiteral("\u2013") : QString());
    ui->closeButton->setText(ui->closeButton->icon().isNull() ? QStringLiteral("\u00d7")
                                                              : QString());

    const QStringList bases{QStringLiteral("home"), QStringLiteral("scan"),
                            QStringLiteral("revrep"), QStringLiteral("settings"),
                            QStringLiteral("options")};
    const QList<NavigationButton *> buttons = navigationButtons();
    for (int i = 0; i < buttons.size(); ++i) {
        // Indexing bases[i] relies on the two lists having the same length and order.
        buttons[i]->setImages(bases[i], ui->pageCaption);
        // UniqueConnection keeps repeated setTheme calls from connecting the same button twice.
        connect(buttons[i], &NavigationButton::leave, this, &MainWindow::on_leaveNavButton,
                Qt::UniqueConnection);
    }

    const CH::GUI::ThemeContext main = theme->context(QStringLiteral("main"));
    main.apply(QStringLiteral("caption_text"), ui->pageCaption);
    main.apply(QStringLiteral("footer_text"), ui->versionLabel);
    main.apply(QStringLiteral("footer_text"), ui->helpLabel);
    main.apply(QStringLiteral("footer_text"), ui->contactLabel);
    main.apply(QStringLiteral("footer_text"), ui->prefixLabel);
    // The links are rebuilt because footerLink reads the theme's font and colour, which may have
    // just changed.
    ui->helpLabel->setText(footerLink(QCoreApplication::translate("Common", "Help")));
    ui->contactLabel->setText(footerLink(QCoreApplication::translate("Common", "Contact")));
    ui->prefixLabel->setText(footerLink(QCoreApplication::translate("Common", "Wine prefix")));

    // Falls back to the application icon and then to the style's computer icon, so the tray has an
    // icon even without theme images.
    QIcon mainIcon = themeIcon(QStringLiteral("main"));
    if (mainIcon.isNull())
        mainIcon = QApplication::windowIcon();
    if (mainIcon.isNull())
        mainIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    // A tray in a busy state keeps its current icon.
    if (m_trayIcon->currentState() == SystemTrayIcon::Idle)
        m_trayIcon->setIcon(mainIcon);
    m_openAction->setIcon(mainIcon);
    m_scanAction->setIcon(themeIcon(m_scanning ? QStringLiteral("cancel_up_btn")
                                               : QStringLiteral("scan_up_btn")));
    m_updateAction->setIcon(themeIcon(QStringLiteral("update1")));
    update();
}

void MainWindow::selectNavigation(int index)
{
    NavigationButton *selected = nullptr;
    switch (index) {
    case HomePageIndex:
        selected = ui->homeButton;
        break;
    case ScanPageIndex:
    case ScanStandardPageIndex:
    case ScanAdvancedPageIndex:
    case ScanCompletedPageIndex:
        selected = ui->scanButton;
        break;
    case ReverseRepairPageIndex:
        selected = ui->reverceRepairButton;
        break;
    case SettingsPageIndex:
    case SettingsIgnoreListPageIndex:
    case SettingsScheduledScanPageIndex:
        selected = ui->settingsButton;
        break;
    case OptionsPageIndex:
        selected = ui->optionsButton;
        break;
    default:
        return; // the standard settings page leaves the selection as it is
    }
    // Every other button is unchecked; the default case returned earlier, so the checks stay as
    // they were there.
    for (NavigationButton *button : navigationButtons())
        button->setChecked(button == selected);
}

void MainWindow::switchPage(int index)
{
    // Out-of-range indices are ignored, and the current page stays.
    if (index < 0 || index >= PageCount)
        return;
    m_currentPage = index;
    ui->pageStack->setCurrentIndex(index);
    selectNavigation(index);
    ui->pageCaption->setText(pageTitle(index));
}

void MainWindow::on_leaveNavButton()
{
    // Restores the current page's title in the caption when the pointer leaves a navigation
    // button.
    ui->pageCaption->setText(pageTitle(m_currentPage));
}

void MainWindow::on_homeButton_clicked()
{
    switchPage(HomePageIndex);
}

void MainWindow::on_scanButton_clicked()
{
    switchPage(ScanPageIndex);
}

void MainWindow::on_reverceRepairButton_clicked()
{
    switchPage(ReverseRepairPageIndex);
}

void MainWindow::on_settingsButton_clicked()
{
    switchPage(SettingsPageIndex);
}

void MainWindow::on_optionsButton_clicked()
{
    switchPage(OptionsPageIndex);
}

void MainWindow::on_logoButton_clicked()
{
    m_hooks.openUrl(QUrl::fromUserInput(domainName()));
}

void MainWindow::on_helpLabel_linkActivated(const QString &)
{
    m_hooks.openUrl(QUrl(faqUrl()));
}

void MainWindow::on_contactLabel_linkActivated(const QString &)
{
    m_hooks.openUrl(QUrl(QStringLiteral("mailto:%1").arg(supportEmail())));
}

QString MainWindow::currentPrefix()
{
    const auto prefix = std::dynamic_pointer_cast<platform::WinePrefix>(platform::currentTarget());
    // Empty when the current target is not a Wine prefix.
    return prefix ? QFile::decodeName(QByteArray::fromStdString(prefix->directory())) : QString();
}

QMenu *MainWindow::createPrefixMenu()
{
    auto *menu = new QMenu(this);
    // The current prefix is canonicalised before it is compared with each path that was found.
    const QString current = QFileInfo(currentPrefix()).canonicalFilePath();
    for (const CH::WinePrefixInfo &prefix : CH::findWinePrefixes(CH::currentPrefixSearch())) {
        const QString source = prefix.label.isEmpty()
            ? prefix.source
            : QStringLiteral("%1 %2").arg(prefix.source, prefix.label);
        QAction *action =
            menu->addAction(QStringLiteral("%1  (%2)").arg(QDir::toNativeSeparators(prefix.path), source));
        action->setCheckable(true);
        action->setChecked(prefix.path == current);
        action->setData(prefix.path);
        // Choosing the prefix that is already current does nothing.
        connect(action, &QAction::triggered, this, [this, action] {
            if (action->data().toString() != QFileInfo(currentPrefix()).canonicalFilePath())
                switchToPrefix(action->data().toString());
        });
    }
    // A disabled placeholder means the menu never pops up empty.
    if (menu->isEmpty())
        menu->addAction(QCoreApplication::translate("Common", "No other Wine prefix found"))->setEnabled(false);
    return menu;
}

void MainWindow::switchToPrefix(const QString &dir)
{
    // The new instance is one of its own (one runs per prefix); this one
    // ends once it has started.
    if (!m_hooks.startDetached(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--wineprefix"), dir}, QString())) {
        // When the start fails, this instance keeps running on its current prefix.
        CH::Log::error(QStringLiteral("Cannot start %1 on the Wine prefix %2")
                           .arg(QCoreApplication::applicationFilePath(), dir));
        return;
    }
    m_hooks.quit();
}

void MainWindow::on_prefixLabel_linkActivated(const QString &)
{
    QMenu *menu = createPrefixMenu();
    // A new menu is built on each click and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

void MainWindow::on_minButton_clicked()
{
    showMinimized();
}

void MainWindow::on_maxButton_clicked()
{
    showMaximized();
}

void MainWindow::on_closeButton_clicked()
{
    hide();
}

void MainWindow::on_showWindow()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::on_quit()
{
    m_hooks.quit();
}

// Scans

void MainWindow::startFullScan()
{
    // The page switch is posted, so it takes effect once control returns to the event loop.
    QCoreApplication::postEvent(this, new SwitchPageEvent(ScanStandardPageIndex));
    // Sets all 15 category bits before the scan starts.
    m_scanConsumer->setCategories(QBitArray(15, true));
    m_scanConsumer->startScan();
}

void MainWindow::on_scanActionTriggered()
{
    // The controller's thread runs before its start is reported.
    if (m_scanning || m_scanConsumer->isScanning())
        m_scanConsumer->cancelScan();
    else
        startFullScan();
}

void MainWindow::setIdleTrayState()
{
    // Called when an update ends as well, so a scan that is still running keeps its tray state.
    m_trayIcon->setState(m_scanning ? SystemTrayIcon::Scanning : SystemTrayIcon::Idle);
    if (!m_scanning)
        m_trayIcon->setIcon(themeIcon(QStringLiteral("main")));
}

void MainWindow::on_scanStarted()
{
    Settings settings;
    // Both settings may apply; hiding then follows minimising.
    if (settings.valueOrDefault(SettingsKey::minimizeWhileScanning).toBool())
        showMinimized();
    if (settings.valueOrDefault(SettingsKey::minimizeToTrayWhileScanning).toBool())
        hide();
    m_scanning = true;
    m_trayIcon->setState(SystemTrayIcon::Scanning);
    m_scanAction->setIcon(themeIcon(QStringLiteral("cancel_up_btn")));
    m_scanAction->setText(QCoreApplication::translate("Common", "Cancel Scan"));
    m_trayIcon->setToolTip(QStringLiteral("%1 (%2)").arg(productName(), QCoreApplication::translate("Common", "Scanning")));
}

void MainWindow::on_scanFinished()
{
    m_scanning = false;
    setIdleTrayState();
    m_scanAction->setIcon(themeIcon(QStringLiteral("scan_up_btn")));
    m_scanAction->setText(QCoreApplication::translate("Common", "Start Scan"));
    Settings settings;
    const int found = settings.valueOrDefault(SettingsKey::lastScanErrorsFound).toInt();
    // With auto-repair on, both the message and the window are skipped here, and on_repairFinished
    // reports instead.
    if (!settings.valueOrDefault(SettingsKey::autoRepair).toBool()) {
        m_trayIcon->showMessage(productName(),
                                QStringLiteral("%1. %2: %3")
                                    .arg(QCoreApplication::translate("Common", "Scanning Complete"), QCoreApplication::translate("Common", "Errors found"))
                                    .arg(found),
                                QSystemTrayIcon::Information);
        on_showWindow();
    }
    m_trayIcon->setToolTip(productName());
}

void MainWindow::on_scanCanceled()
{
    m_scanning = false;
    setIdleTrayState();
    m_scanAction->setIcon(themeIcon(QStringLiteral("scan_up_btn")));
    m_scanAction->setText(QCoreApplication::translate("Common", "Start Scan"));
    m_trayIcon->setToolTip(productName());
}

void MainWindow::on_repairStarted()
{
    m_trayIcon->setToolTip(QStringLiteral("%1 (%2)").arg(productName(), QCoreApplication::translate("Common", "Repairing")));
}

void MainWindow::on_repairFinished()
{
    m_trayIcon->setToolTip(productName());
    Settings settings;
    if (settings.valueOrDefault(SettingsKey::closeAfterRepair).toBool())
        hide();
    if (settings.valueOrDefault(SettingsKey::autoRepair).toBool()) {
        // Example: 12 errors found and 3 not fixed reports 9 removed.
        const int removed = settings.valueOrDefault(SettingsKey::lastScanErrorsFound).toInt()
                - int(settings.valueOrDefault(SettingsKey::notFixedErrors).toUInt());
        m_trayIcon->showMessage(productName(),
                                QStringLiteral("%1. %2: %3")
                                    .arg(QCoreApplication::translate("Common", "Repairing Complete"), QCoreApplication::translate("Common", "Errors removed"))
                                    .arg(removed),
                                QSystemTrayIcon::Information);
    }
}

void MainWindow::on_failedCreateBackup(const QString &)
{
    QMessageBox::critical(this, productName(), QCoreApplication::translate("Common", "Unable to create a backup. Repair canceled"),
                          QMessageBox::Ok);
}

// Tray and start-up popup

void MainWindow::on_trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a plain click opens the window; other activations, such as a double click or the
    // context menu, are ignored here.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    on_showWindow();
    offerStartupPopup();
}

void MainWindow::offerStartupPopup()
{
    // Offers one popup at a time, none during a scan and none when the hook is unset.
    if (m_startupPopup || m_scanning || !m_hooks.startupPopup)
        return;
    if (!Settings().valueOrDefault(SettingsKey::showStartupPopup).toBool())
        return;
    QWidget *popup = m_hooks.startupPopup(m_scanConsumer, this);
    if (!popup)
        return;
    m_startupPopup = popup;
    // Only a popup that declares closed() gets deleted through on_startupPopupClosed.
    if (popup->metaObject()->indexOfSignal("closed()") >= 0)
        connect(popup, SIGNAL(closed()), this, SLOT(on_startupPopupClosed()));
    popup->move(kStartupPopupPosition);
    popup->show();
}

void MainWindow::on_startupPopupClosed()
{
    // deleteLater waits until the popup's own signal handling has returned.
    if (m_startupPopup)
        m_startupPopup->deleteLater();
}

// Scheduler

void MainWindow::on_changeSchedule()
{
    Settings settings;
    const bool activated = settings.valueOrDefault(SettingsKey::scheduleActivated).toBool();
    // The settings are read again on every call, so a running timer picks up a changed mode,
    // weekday set or time without restarting.
    m_scheduleMode = settings.valueOrDefault(SettingsKey::scheduleMode).toInt();
    m_scheduleWeekdays = settings.valueOrDefault(SettingsKey::scheduleWeekdays).toBitArray();
    m_scheduleTime = settings.valueOrDefault(SettingsKey::scheduleTime).toTime();
    if (!activated) {
        delete m_scheduleTimer;
        return;
    }
    // An existing timer is kept; the hook's interval is applied only when the timer is first
    // created.
    if (!m_scheduleTimer) {
        m_scheduleTimer = new QTimer(this);
        connect(m_scheduleTimer, &QTimer::timeout, this, &MainWindow::checkSchedule);
        m_scheduleTimer->start(m_hooks.scheduleIntervalMs);
    }
}

void MainWindow::checkSchedule()
{
    const QDateTime now = m_hooks.now();
    const QTime time = now.time();
    // Only the configured hour and minute can fire, and an invalid time never fires.
    if (!m_scheduleTime.isValid() || time.hour() != m_scheduleTime.hour()
        || time.minute() != m_scheduleTime.minute())
        return;
    const QDate today = now.date();
    bool fire = false;
    switch (m_scheduleMode) {
    // Mode 0 fires every day, mode 1 on the weekdays set in the bit array, mode 2 on the first of
    // the month, and any other mode never.
    case 0:
        fire = true;
        break;
    case 1: {
        // Example: Sunday gives bit 6, so an array of only five bits never fires at the weekend.
        const int bit = today.dayOfWeek() - 1; // Monday = bit 0
        fire = bit < m_scheduleWeekdays.size() && m_scheduleWeekdays.testBit(bit);
        break;
    }
    case 2:
        fire = today.day() == 1;
        break;
    default:
        break;
    }
    // Holding the minute of the last run means that a timer ticking several times within the same
    // minute starts only one scan.
    const QDateTime minute(today, QTime(time.hour(), time.minute()));
    // A scan that is already running, by flag or by the controller, also blocks a scheduled one.
    if (!fire || m_scanning || m_scanConsumer->isScanning() || minute == m_lastScheduledRun)
        return;
    m_lastScheduledRun = minute;
    CH::Log::info(QStringLiteral("Scheduled scan started"));
    startFullScan();
}

// Automatic update

void MainWindow::on_setAutoUpdate(bool enabled)
{
    if (!enabled) {
        delete m_autoUpdateTimer;
        return;
    }
    // A running timer is kept, so repeated enables do not restart the interval.
    if (m_autoUpdateTimer)
        return;
    m_autoUpdateTimer = new QTimer(this);
    connect(m_autoUpdateTimer, &QTimer::timeout, this, &MainWindow::startUpdate);
    m_autoUpdateTimer->start(kAutoUpdateIntervalMs);
}

void MainWindow::startUpdate()
{
    // Only one update run at a time.
    if (m_updateManager)
        return;
    m_updateManager = new Tidy::Update::Manager(this);
    connect(m_updateManager, &Tidy::Update::Manager::updateStarted, this,
            &MainWindow::on_updateStarted);
    connect(m_updateManager, &Tidy::Update::Manager::error, this, &MainWindow::on_updateError);
    connect(m_updateManager, &Tidy::Update::Manager::resourcesUpdated, this,
            &MainWindow::on_resourcesUpdated);
    connect(m_updateManager, &Tidy::Update::Manager::availableBinUpdate, this,
            &MainWindow::on_availableBinUpdate);
    m_updateManager->start(QThread::InheritPriority);
    m_updateAction->setText(QCoreApplication::translate("Common", "Cancel Update"));
}

void MainWindow::on_updateStarted()
{
    // The start comes queued from the manager's thread: a run cancelled in
    // the meantime stays cancelled.
    if (!m_updateManager || (sender() && sender() != m_updateManager))
        return;
    // Pages that declare on_updateStarted() receive this through the connections made in wirePage.
    emit updateStarted();
    m_trayIcon->setState(SystemTrayIcon::Updating);
    m_updateAction->setText(QCoreApplication::translate("Common", "Cancel Update"));
}

void MainWindow::endUpdateRun(bool binUpdate)
{
    // Pages learn of the end first; then the tray returns to idle, or to scanning when a scan is
    // still running.
    emit updateStopped(binUpdate);
    setIdleTrayState();
    // deleteLater is used because this may run inside a slot called by the manager's own signal.
    if (m_updateManager)
        m_updateManager->deleteLater();
    m_updateManager = nullptr;
    m_updateAction->setText(QCoreApplication::translate("Common", "Check For Update"));
}

void MainWindow::on_updateError()
{
    endUpdateRun(false);
}

void MainWindow::on_updateStopped(bool binUpdate)
{
    endUpdateRun(binUpdate);
}

void MainWindow::on_updateActionTriggered()
{
    // Cancelling does the same steps as endUpdateRun with no binary update, but drops the manager
    // at once.
    if (m_updateManager) {
        m_updateAction->setText(QCoreApplication::translate("Common", "Check For Update"));
        m_updateManager->deleteLater();
        m_updateManager = nullptr;
        setIdleTrayState();
        emit updateStopped(false);
        return;
    }
    startUpdate();
}

void MainWindow::on_resourcesUpdated(const QStringList &files)
{
    bool languages = false;
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        // A downloaded interface translation, e.g. "ui_de.qm", re-applies the saved language
        // through a posted event. The language list alone only makes the pages refresh their
        // language choices.
        if (name.startsWith(QLatin1String("ui_")) && name.endsWith(QLatin1String(".qm"))) {
            QCoreApplication::postEvent(
                qApp, new CH::SetLanguageEvent(Settings().value(SettingsKey::language).toString()));
            languages = true;
        } else if (name == QLatin1String("languages.lst")) {
            languages = true;
        }
    }
    if (languages)
        emit updateLanguages();
}

void MainWindow::on_availableBinUpdate(bool available)
{
    // The run is ended before asking, so the tray and the pages are back to idle while the
    // question is open.
    endUpdateRun(available);
    if (!available)
        return;
    // When the window is hidden and no scan is running, the update installs without asking.
    if (isHidden() && !m_scanning) {
        install();
        return;
    }
    QMessageBox question(QMessageBox::Question, productName(),
                         QStringLiteral("%1 %2").arg(
                             productName(),
                             QCoreApplication::translate("Common", "Update is available. Would you like to install the update?")),
                         QMessageBox::NoButton, this);
    QPushButton *installButton = question.addButton(QCoreApplication::translate("Common", "Install"), QMessageBox::YesRole);
    question.addButton(QCoreApplication::translate("Common", "Skip"), QMessageBox::NoRole);
    question.setDefaultButton(installButton);
    // Escape picks the last button added, which is Skip.
    question.setEscapeButton(question.buttons().constLast());
    question.exec();
    if (question.clickedButton() == installButton)
        install();
}

void MainWindow::install()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString program = folder + QDir::separator() + Tidy::Update::updaterFileName();
#ifdef Q_OS_WIN
    const QString argument = QStringLiteral("%1.exe").arg(QStringLiteral("PeakPacePC"));
#else
    const QString argument = QStringLiteral("PeakPacePC");
#endif
    // The program quits whether or not the updater started.
    if (!m_hooks.startDetached(program, {argument}, folder))
        CH::Log::error(QStringLiteral("Cannot start %1").arg(QDir::toNativeSeparators(program)));
    m_hooks.quit();
}

// Window events

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The offset from the frame's corner lets the window follow the pointer without jumping.
        m_dragPosition = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Moves only while the left button that started the drag is still held.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragPosition);
    QWidget::mouseMoveEvent(event);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Without a background image the palette's window colour fills the rectangle.
    if (m_background.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawPixmap(0, 0, m_background);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The program keeps running in the tray.
    event->ignore();
    hide();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The popup is offered once, on the first show.
    if (m_firstShow) {
        m_firstShow = false;
        offerStartupPopup();
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    // Skipped until createTray has run, since setTexts uses the tray and its actions.
    if (event->type() == QEvent::LanguageChange && m_trayIcon)
        setTexts();
    QWidget::changeEvent(event);
}

void MainWindow::customEvent(QEvent *event)
{
    if (event->type() == SwitchPageEvent::eventType()) {
        switchPage(static_cast<SwitchPageEvent *>(event)->page());
        return;
    }
    if (event->type() == CH::CommandLineEvent::eventType()) {
        const auto *commandLine = static_cast<CH::CommandLineEvent *>(event);
        for (const QString &argument : commandLine->arguments()) {
            // Any argument other than "/noUI" (case ignored) brings the window up. A command line
            // of only "/noUI", or an empty one, leaves the window as it is.
            if (argument.compare(QLatin1String("/noUI"), Qt::CaseInsensitive) != 0) {
                on_showWindow();
                break;
            }
        }
        return;
    }
    QWidget::customEvent(event);
}
