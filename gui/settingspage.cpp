/*
 * Settings hub. Three switch buttons lead to the standard settings, the ignore list and the
 * scheduled scan pages, and a fourth button starts an update check. Each of the three captions is
 * a PushLabel wired so that hovering it highlights its button and pressing it opens the same page
 * as the button. The update state is kept in two flags, m_checking and m_updateAvailable, which
 * on_updateButton_clicked and on_updateStopped set, so that setTexts can rebuild the status line
 * after a language change.
 */
#include "gui/settingspage.h"

#include "app/theme.h"
#include "gui/mainwindow.h"
#include "ui_settingspage.h"

#include <QCoreApplication>
#include <QEnterEvent>

SettingsPage::SettingsPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_2"), consumer, mainWindow, parent)
    , ui(new Ui::SettingsPage)
{
    ui->setupUi(this);
    setTexts();
    setTheme();
    // Each caption gets enter, leave and press connections: hover highlights the matching button,
    // and press opens the button's page.
    connect(ui->standardSettingsLabel, &CH::GUI::PushLabel::enter, this,
            &SettingsPage::on_standardSettingsLabelEntered);
    connect(ui->standardSettingsLabel, &CH::GUI::PushLabel::leave, this,
            &SettingsPage::on_standardSettingsLabelLeft);
    connect(ui->standardSettingsLabel, &CH::GUI::PushLabel::press, this,
            &SettingsPage::on_standardSettingsLabelPressed);
    connect(ui->ignoreListLabel, &CH::GUI::PushLabel::enter, this,
            &SettingsPage::on_ignoreListLabelEntered);
    connect(ui->ignoreListLabel, &CH::GUI::PushLabel::leave, this,
            &SettingsPage::on_ignoreListLabelLeft);
    connect(ui->ignoreListLabel, &CH::GUI::PushLabel::press, this,
            &SettingsPage::on_ignoreListLabelPressed);
    connect(ui->schedScanLabel, &CH::GUI::PushLabel::enter, this,
            &SettingsPage::on_scheduleSettingsLabelEntered);
    connect(ui->schedScanLabel, &CH::GUI::PushLabel::leave, this,
            &SettingsPage::on_scheduleSettingsLabelLeft);
    connect(ui->schedScanLabel, &CH::GUI::PushLabel::press, this,
            &SettingsPage::on_scheduleSettingsLabelPressed);
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::setTexts()
{
    ui->label->setText(MainWindow::pageTitle(MainWindow::SettingsPageIndex));
    ui->pageDescrLabel->setText(QStringLiteral("%1\n%2").arg(
        tr("Here you can fine-tune many options."),
        tr("This includes the option to setup scheduled scans")));
    ui->standardSettingsLabel->setText(tr("Standard Settings"));
    ui->ignoreListLabel->setText(tr("Ignore List"));
    ui->schedScanLabel->setText(tr("Scheduled Scan"));
    ui->updateLabel->setText(tr("Check For Update"));
    ui->standardSettingsButton->setStatusTip(tr("Here you can choose standard settings"));
    ui->ignoreListButton->setStatusTip(tr("List of errors you do not wish to correct"));
    ui->schedScanButton->setStatusTip(tr("Next Scheduled Scan"));
    // The status line follows the flags: checking wins over an available update, and with neither
    // flag set the installed version is reported as the latest.
    if (m_checking)
        ui->updateStateLabel->setText(tr("Checking For Update"));
    else if (m_updateAvailable)
        ui->updateStateLabel->setText(tr("Update is available"));
    else
        ui->updateStateLabel->setText(tr("Latest version is Installed"));
}

void SettingsPage::setTheme()
{
    CH::GUI::Theme *theme = CH::GUI::Theme::instance();
    const CH::GUI::ThemeContext context = theme->context(QStringLiteral("settings"));
    setBackground(QStringLiteral("background_2"));
    context.apply(QStringLiteral("caption_text"), ui->label);
    ui->settingsSymbolLabel->setPixmap(theme->pixmap(QStringLiteral("settings_symbole")));
    context.apply(QStringLiteral("text"), ui->pageDescrLabel);
    ui->standardSettingsButton->setImages(QStringLiteral("switch"), ui->standardSettingsDescrLabel,
                                          ui->standardSettingsLabel);
    ui->ignoreListButton->setImages(QStringLiteral("switch"), ui->ignoreListDescrLabel,
                                    ui->ignoreListLabel);
    ui->schedScanButton->setImages(QStringLiteral("switch"), ui->schedScanDescrLabel,
                                   ui->schedScanLabel);
    // The captions are PushLabels; the casts give the braced list one element type, QLabel*, which
    // the loop needs.
    for (QLabel *caption : {static_cast<QLabel *>(ui->standardSettingsLabel),
                            static_cast<QLabel *>(ui->ignoreListLabel),
                            static_cast<QLabel *>(ui->schedScanLabel)})
        context.apply(QStringLiteral("header_text"), caption);
    for (QLabel *hint :
         {ui->standardSettingsDescrLabel, ui->ignoreListDescrLabel, ui->schedScanDescrLabel})
        context.apply(QStringLiteral("hint_text"), hint);
    ui->updateButton->setImages(QStringLiteral("update"));
    context.apply(QStringLiteral("header_text"), ui->updateLabel);
    context.apply(QStringLiteral("text"), ui->updateStateLabel);
}

void SettingsPage::showEvent(QShowEvent *event)
{
    // All three switch buttons start unchecked each time the page is shown.
    ui->standardSettingsButton->setChecked(false);
    ui->ignoreListButton->setChecked(false);
    ui->schedScanButton->setChecked(false);
    BaseInfoPage::showEvent(event);
}

void SettingsPage::on_updateStarted()
{
    // Only disables the button; on_updateStopped enables it again.
    ui->updateButton->setEnabled(false);
}

void SettingsPage::on_updateStopped(bool available)
{
    // Clears the checking state and keeps the result, so a later setTexts shows the same outcome.
    m_checking = false;
    m_updateAvailable = available;
    ui->updateStateLabel->setText(available ? tr("Update is available")
                                            : tr("Latest version is Installed"));
    ui->updateButton->setEnabled(true);
}

void SettingsPage::on_updateButton_clicked()
{
    // Set before the signal is emitted, so a retranslation during the check still shows "Checking
    // For Update".
    m_checking = true;
    ui->updateStateLabel->setText(tr("Checking For Update"));
    ui->updateButton->setEnabled(false);
    emit startUpdate();
}

void SettingsPage::on_schedScanButton_clicked()
{
    switchPage(MainWindow::SettingsScheduledScanPageIndex);
}

void SettingsPage::on_ignoreListButton_clicked()
{
    switchPage(MainWindow::SettingsIgnoreListPageIndex);
}

void SettingsPage::on_standardSettingsButton_clicked()
{
    switchPage(MainWindow::SettingsStandardPageIndex);
}

// Hovering a caption highlights its button as if the pointer were on it:
// the button shows its status tip in the hint label.
void SettingsPage::highlight(CH::GUI::HintButton *button, CH::GUI::PushLabel *caption, bool on)
{
    const CH::GUI::ThemeContext context =
        CH::GUI::Theme::instance()->context(QStringLiteral("settings"));
    if (on) {
        // sendEvent runs synchronously, so the button's enter handling has finished before the
        // caption turns bold.
        QEnterEvent enter{QPointF(), QPointF(), QPointF()};
        QCoreApplication::sendEvent(button, &enter);
        context.apply(QStringLiteral("header_bold_text"), caption);
    } else {
        // The matching leave event undoes the highlight, and the caption goes back to its normal
        // style.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        context.apply(QStringLiteral("header_text"), caption);
    }
}

void SettingsPage::on_standardSettingsLabelEntered()
{
    highlight(ui->standardSettingsButton, ui->standardSettingsLabel, true);
}

void SettingsPage::on_standardSettingsLabelLeft()
{
    highlight(ui->standardSettingsButton, ui->standardSettingsLabel, false);
}

void SettingsPage::on_standardSettingsLabelPressed()
{
    // Pressing the caption opens the same page as the standard settings button.
    switchPage(MainWindow::SettingsStandardPageIndex);
}

void SettingsPage::on_ignoreListLabelEntered()
{
    highlight(ui->ignoreListButton, ui->ignoreListLabel, true);
}

void SettingsPage::on_ignoreListLabelLeft()
{
    highlight(ui->ignoreListButton, ui->ignoreListLabel, false);
}

void SettingsPage::on_ignoreListLabelPressed()
{
    // Same target as the ignore list button.
    switchPage(MainWindow::SettingsIgnoreListPageIndex);
}

void SettingsPage::on_scheduleSettingsLabelEntered()
{
    highlight(ui->schedScanButton, ui->schedScanLabel, true);
}

void SettingsPage::on_scheduleSettingsLabelLeft()
{
    highlight(ui->schedScanButton, ui->schedScanLabel, false);
}

void SettingsPage::on_scheduleSettingsLabelPressed()
{
    // Same target as the scheduled scan button.
    switchPage(MainWindow::SettingsScheduledScanPageIndex);
}
