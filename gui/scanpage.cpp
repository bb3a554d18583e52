/*
 * Start page of the scan flow. It shows when the PC was last scanned, how many errors are
 * unrepaired and how many were repaired, and it offers a standard or an advanced scan. The
 * standard path sets every category on the consumer, switches to page 2 and emits startScan; the
 * advanced path only switches to page 3. Hovering a scan caption makes it bold, shows its hint and
 * checks its button, and pressing the caption acts like the button. The page remembers which path
 * was chosen, and whenever it is shown during a running scan it forwards to that path's progress
 * page.
 */
#include "gui/scanpage.h"

#include "gui/pagetools.h"
#include "ui_scanpage.h"

#include <QCoreApplication>

namespace {
// Theme section for every style key applied on this page.
const QString Context = QStringLiteral("scan");
}

ScanPage::ScanPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_2"), consumer, mainWindow, parent)
    , ui(new Ui::ScanPage)
{
    ui->setupUi(this);
    ui->scanNowButton->setCheckable(false);
    using CH::GUI::PushLabel;
    // PushLabel captions report enter, leave and press; these connections make each caption behave
    // like the button next to it.
    connect(ui->scanStandardLabel, &PushLabel::enter, this, &ScanPage::on_scanStandardLabelEntered);
    connect(ui->scanStandardLabel, &PushLabel::leave, this, &ScanPage::on_scanStandardLabelLeft);
    connect(ui->scanStandardLabel, &PushLabel::press, this, &ScanPage::on_scanStandardLabelPressed);
    connect(ui->scanAdvancedLabel, &PushLabel::enter, this, &ScanPage::on_scanAdvancedLabelEntered);
    connect(ui->scanAdvancedLabel, &PushLabel::leave, this, &ScanPage::on_scanAdvancedLabelLeft);
    connect(ui->scanAdvancedLabel, &PushLabel::press, this, &ScanPage::on_scanAdvancedLabelPressed);
    setTheme();
    setTexts();
}

ScanPage::~ScanPage()
{
    delete ui;
}

void ScanPage::setTheme()
{
    setBackground(QStringLiteral("background_2"));
    using PageTools::applyStyle;
    const QString header = QStringLiteral("header_text");
    const QString text = QStringLiteral("text");
    applyStyle(Context, header, ui->latestScanCaption);
    applyStyle(Context, text, ui->latestScanLabel);
    applyStyle(Context, QStringLiteral("caption_text"), ui->errorsCaption);
    applyStyle(Context, text, ui->errorsFoundLabel);
    applyStyle(Context, QStringLiteral("found_errors_text"), ui->errorsFound);
    applyStyle(Context, text, ui->errorsRemovedLabel);
    applyStyle(Context, QStringLiteral("removed_errors_text"), ui->errorsRemoved);
    applyStyle(Context, header, ui->scanStandardLabel);
    applyStyle(Context, header, ui->scanAdvancedLabel);
    applyStyle(Context, QStringLiteral("hint_text"), ui->scanStandardDescrLabel);
    applyStyle(Context, QStringLiteral("hint_text"), ui->scanAdvancedDescrLabel);
    applyStyle(Context, header, ui->scanNowLabel);
    ui->scanStandardButton->setImages(QStringLiteral("standard_scan"));
    ui->scanAdvancedButton->setImages(QStringLiteral("advanced_scan"));
    ui->scanNowButton->setImages(QStringLiteral("scan"));
}

void ScanPage::setTexts()
{
    ui->scanStandardLabel->setText(tr("Standard Scan"));
    ui->scanAdvancedLabel->setText(tr("Advanced Scan"));
    ui->scanNowLabel->setText(tr("Scan Now"));
    ui->errorsCaption->setText(QCoreApplication::translate("Common", "Errors Found On Your Computer"));
    ui->errorsFoundLabel->setText(QCoreApplication::translate("Common", "Errors Not Repaired:"));
    ui->errorsRemovedLabel->setText(QCoreApplication::translate("Common", "Total Errors Repaired:"));
    // Hint labels hold text only while their caption is hovered, so a retranslation refreshes a
    // hint only if it is showing; an empty hint stays empty.
    if (!ui->scanStandardDescrLabel->text().isEmpty())
        ui->scanStandardDescrLabel->setText(tr("Scans your computer's most common problem areas"));
    if (!ui->scanAdvancedDescrLabel->text().isEmpty())
        ui->scanAdvancedDescrLabel->setText(tr("Choose your own scanning options"));
    showLatestScan();
    on_updateErrorsNumber();
}

void ScanPage::showLatestScan()
{
    // An empty date means no scan has been recorded yet.
    const QString date = PageTools::latestScanDate();
    if (date.isEmpty()) {
        ui->latestScanCaption->setText(tr("Your PC has never been scanned"));
        ui->latestScanLabel->clear();
    } else {
        ui->latestScanCaption->setText(tr("Latest scan:"));
        ui->latestScanLabel->setText(date);
    }
}

void ScanPage::showEvent(QShowEvent *event)
{
    BaseInfoPage::showEvent(event);
    // While a scan runs, showing this page redirects to the progress page of the path last chosen:
    // 2 for standard, 3 for advanced.
    if (consumer() && consumer()->isScanning()) {
        switchPage(standard ? 2 : 3);
        return;
    }
    // Hovering checks these buttons, so both are reset to unchecked on every show.
    ui->scanStandardButton->setChecked(false);
    ui->scanAdvancedButton->setChecked(false);
    showLatestScan();
    on_updateErrorsNumber();
}

void ScanPage::on_updateErrorsNumber()
{
    ui->errorsFound->setText(QString::number(PageTools::notFixedErrors()));
    // Without a consumer, the repaired total shows 0.
    ui->errorsRemoved->setText(QString::number(consumer() ? consumer()->repairedTotal() : 0));
}

void ScanPage::on_problemDetected(const Tidy::RProblem &)
{
    // Hidden pages skip the update; the next show rewrites the label from notFixedErrors.
    if (isHidden())
        return;
    // During a scan the label shows PageTools::lastScanErrorsFound, not the notFixedErrors figure
    // used elsewhere on this page.
    ui->errorsFound->setText(QString::number(PageTools::lastScanErrorsFound()));
}

void ScanPage::on_problemRepaired(const Tidy::RProblem &)
{
    ui->errorsRemoved->setText(QString::number(consumer() ? consumer()->repairedTotal() : 0));
}

void ScanPage::on_repairFinished()
{
    showLatestScan();
    on_updateErrorsNumber();
}

void ScanPage::on_scanAdvancedButton_clicked()
{
    standard = false;
    switchPage(3);
}

void ScanPage::on_scanStandardButton_clicked()
{
    standard = true;
    // A standard scan covers every category from PageTools::allCategories. Without a consumer the
    // page still switches and still emits.
    if (consumer())
        consumer()->setCategories(PageTools::allCategories());
    // Switching first matters: the progress page ignores scan signals while it is hidden, so it
    // has to be shown before the scan's signals reach it.
    switchPage(2);
    emit startScan();
}

void ScanPage::on_scanNowButton_clicked()
{
    // Scan Now runs the standard scan.
    on_scanStandardButton_clicked();
}

void ScanPage::on_scanStandardLabelEntered()
{
    PageTools::applyStyle(Context, QStringLiteral("header_bold_text"), ui->scanStandardLabel);
    ui->scanStandardDescrLabel->setText(tr("Scans your computer's most common problem areas"));
    ui->scanStandardButton->setChecked(true);
}

void ScanPage::on_scanStandardLabelLeft()
{
    PageTools::applyStyle(Context, QStringLiteral("header_text"), ui->scanStandardLabel);
    // Clearing the hint also makes setTexts leave it empty until the next hover.
    ui->scanStandardDescrLabel->clear();
    ui->scanStandardButton->setChecked(false);
}

void ScanPage::on_scanStandardLabelPressed()
{
    on_scanStandardButton_clicked();
}

void ScanPage::on_scanAdvancedLabelEntered()
{
    PageTools::applyStyle(Context, QStringLiteral("header_bold_text"), ui->scanAdvancedLabel);
    ui->scanAdvancedDescrLabel->setText(tr("Choose your own scanning options"));
    ui->scanAdvancedButton->setChecked(true);
}

void ScanPage::on_scanAdvancedLabelLeft()
{
    PageTools::applyStyle(Context, QStringLiteral("header_text"), ui->scanAdvancedLabel);
    ui->scanAdvancedDescrLabel->clear();
    ui->scanAdvancedButton->setChecked(false);
}

void ScanPage::on_scanAdvancedLabelPressed()
{
    on_scanAdvancedButton_clicked();
}

void ScanPage::on_scanStarted()
{
    scanning = true;
}

void ScanPage::on_scanFinished()
{
    scanning = false;
    // A finished scan refreshes both counters; a cancel below leaves them as they were.
    on_updateErrorsNumber();
}

void ScanPage::on_scanCanceled()
{
    scanning = false;
}
