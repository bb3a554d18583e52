/*
 * Fills the home page from the settings helpers and the scan controller. setTheme styles the
 * labels; setTexts translates them and then redraws the scan date and the status. The overridden
 * scan slots refresh the error figures as scans and repairs progress. The scan button requests a
 * full scan through the inherited startScan signal after switching to page 2, and the repair
 * button switches to page 4.
 */
#include "gui/homepage.h"

#include "app/theme.h"
#include "gui/pagetools.h"
#include "ui_homepage.h"

#include <QCoreApplication>

namespace {
// The theme context used for every label style on this page.
const QString Context = QStringLiteral("home");
}

HomePage::HomePage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_1"), consumer, mainWindow, parent)
    , ui(new Ui::HomePage)
{
    ui->setupUi(this);
    ui->repairButton->setCheckable(false);
    // The label beside the scan button mirrors its hover and press, so the two act as one control.
    connect(ui->scanButtonLabel, &CH::GUI::PushLabel::enter, this, &HomePage::on_scanLabelEntered);
    connect(ui->scanButtonLabel, &CH::GUI::PushLabel::leave, this, &HomePage::on_scanLabelLeft);
    connect(ui->scanButtonLabel, &CH::GUI::PushLabel::press, this, &HomePage::on_scanButton_clicked);
    setTheme();
    setTexts();
    // Sets the repair button's first enabled state along with the figures.
    on_updateErrorsNumber();
}

HomePage::~HomePage()
{
    delete ui;
}

void HomePage::setTheme()
{
    setBackground(QStringLiteral("background_1"));
    using PageTools::applyStyle;
    const QString header = QStringLiteral("header_text");
    const QString text = QStringLiteral("text");
    applyStyle(Context, QStringLiteral("caption_text"), ui->statusCaptionLabel);
    applyStyle(Context, header, ui->latestScanCaption);
    applyStyle(Context, text, ui->latestScanLabel);
    applyStyle(Context, header, ui->scanButtonLabel);
    applyStyle(Context, QStringLiteral("caption_text"), ui->errorsCaption);
    applyStyle(Context, text, ui->errorsFoundLabel);
    applyStyle(Context, QStringLiteral("found_errors_text"), ui->errorsFound);
    applyStyle(Context, text, ui->totalErrorsRemovedLabel);
    applyStyle(Context, QStringLiteral("removed_errors_text"), ui->totalErrorsRemoved);
    applyStyle(Context, header, ui->repairButtonLabel);
    applyStyle(Context, header, ui->newsCaption);
    applyStyle(Context, QStringLiteral("hint_text"), ui->newsLabel);
    ui->scanButton->setImages(QStringLiteral("scan"));
    ui->repairButton->setImages(QStringLiteral("repair"));
}

void HomePage::setTexts()
{
    ui->statusCaptionLabel->setText(tr("Your PC status:"));
    ui->scanButtonLabel->setText(tr("Scan Now"));
    ui->repairButtonLabel->setText(tr("Repair Now"));
    ui->newsCaption->setText(tr("Latest News:"));
    ui->errorsCaption->setText(QCoreApplication::translate("Common", "Errors Found On Your Computer"));
    ui->errorsFoundLabel->setText(QCoreApplication::translate("Common", "Errors Not Repaired:"));
    ui->totalErrorsRemovedLabel->setText(QCoreApplication::translate("Common", "Errors Repaired"));
    ui->newsLabel->setText(tr("Scan your computer regularly to keep it running smoothly."));
    showLatestScan();
    showStatus();
}

void HomePage::showEvent(QShowEvent *event)
{
    BaseInfoPage::showEvent(event);
    // The figures are refreshed each time the page becomes visible.
    on_updateErrorsNumber();
}

void HomePage::showStatus()
{
    // The status indexes this table; values outside 0..3 are clamped, so 7 shows "full_state" and
    // -1 shows "unknown_state".
    static const char *const lights[] = {"unknown_state", "slow_state", "low_state", "full_state"};
    PageTools::showPcStatus(ui->statusLabel, Context, QStringLiteral("\n"));
    const int status = int(Tidy::currentPcStatus());
    ui->statusLightLabel->setPixmap(
            CH::GUI::Theme::instance()->pixmap(QLatin1String(lights[qBound(0, status, 3)])));
    ui->errorsFound->setText(QString::number(PageTools::notFixedErrors()));
    // Without a consumer the repaired total shows 0.
    ui->totalErrorsRemoved->setText(QString::number(consumer() ? consumer()->repairedTotal() : 0));
}

void HomePage::showLatestScan()
{
    const QString date = PageTools::latestScanDate();
    // An empty date stands for "never scanned" and also clears the date label.
    if (date.isEmpty()) {
        ui->latestScanCaption->setText(tr("Your PC has never been scanned"));
        ui->latestScanLabel->clear();
        return;
    }
    ui->latestScanCaption->setText(tr("Latest scan:"));
    QString text = date;
    // The partial marker is added only when a consumer exists and reports that the scan was not
    // full.
    if (consumer() && !consumer()->isFullScan())
        text += QLatin1Char(' ') + tr("(Partial Scan)");
    ui->latestScanLabel->setText(text);
}

void HomePage::on_updateErrorsNumber()
{
    showStatus();
    // Enabled only when the consumer holds problems and PageTools still counts unfixed errors.
    ui->repairButton->setEnabled(consumer() && !consumer()->problems().isEmpty()
                                 && PageTools::notFixedErrors() != 0);
}

void HomePage::on_scanFinished()
{
    showStatus();
}

void HomePage::on_problemDetected(const Tidy::RProblem &)
{
    // While the page is hidden the count is left alone; showEvent refreshes it later.
    if (isHidden())
        return;
    // Shows the running count of the last scan, not the unfixed total that showStatus writes.
    ui->errorsFound->setText(QString::number(PageTools::lastScanErrorsFound()));
}

void HomePage::on_problemRepaired(const Tidy::RProblem &)
{
    ui->totalErrorsRemoved->setText(QString::number(consumer() ? consumer()->repairedTotal() : 0));
}

void HomePage::on_repairFinished()
{
    showStatus();
    showLatestScan();
    on_updateErrorsNumber();
}

void HomePage::on_repairButton_clicked()
{
    switchPage(4);
}

void HomePage::on_scanButton_clicked()
{
    // Clears the hover highlight that on_scanLabelEntered set.
    ui->scanButton->setChecked(false);
    switchPage(2);
    if (consumer())
        consumer()->setCategories(PageTools::allCategories());
    emit startScan();
}

void HomePage::on_scanLabelEntered()
{
    ui->scanButton->setChecked(true);
}

void HomePage::on_scanLabelLeft()
{
    ui->scanButton->setChecked(false);
}
