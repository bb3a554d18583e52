/*
 * Shows the progress of a standard scan: one row per problem type with its error count, the object
 * being tested and an animated progress bar. The scan slots update the rows only while the page is
 * visible. The animation exists only from scan start or show until finish, cancel or hide. On
 * finish, the page starts the repair at once and goes to page 0 if the autoRepair setting is on;
 * otherwise it goes to page 4 when problems were found and to page 0 when none were. A cancel
 * returns to page 1.
 */
#include "gui/scanstandardpage.h"

#include "app/settings.h"
#include "ui_scanstandardpage.h"

#include <QCoreApplication>

namespace {
const QString Context = QStringLiteral("scan");
}

ScanStandardPage::ScanStandardPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_2"), consumer, mainWindow, parent)
    , ui(new Ui::ScanStandardPage)
{
    ui->setupUi(this);
    ui->cancelScanButton->setCheckable(false);
    ui->backButton->setCheckable(false);
    // The rows are set up before setTexts, which names each caption by its index.
    rows.init(this, "Label");
    setTheme();
    setTexts();
    rows.reset();
}

ScanStandardPage::~ScanStandardPage()
{
    delete ui;
}

void ScanStandardPage::setTheme()
{
    setBackground(QStringLiteral("background_2"));
    using PageTools::applyStyle;
    applyStyle(Context, QStringLiteral("caption_text"), ui->pageTitleLabel);
    applyStyle(Context, QStringLiteral("hint_text"), ui->pageDescrLabel);
    applyStyle(Context, QStringLiteral("hint_text"), ui->scannedObjectLabel);
    for (QLabel *header : {ui->headerLabel, ui->errorsLabel, ui->header2Label, ui->errors2Label})
        applyStyle(Context, QStringLiteral("header_bold_text"), header);
    applyStyle(Context, QStringLiteral("header_text"), ui->cancelScanLabel);
    ui->cancelScanButton->setImages(QStringLiteral("cancel"));
    ui->backButton->setImages(QStringLiteral("back"));
}

void ScanStandardPage::setTexts()
{
    ui->pageTitleLabel->setText(tr("Standard Scan"));
    ui->pageDescrLabel->setText(tr("Perform a complete scan of your system"));
    ui->cancelScanLabel->setText(tr("Cancel Scan"));
    ui->headerLabel->clear();
    ui->header2Label->clear();
    ui->errorsLabel->setText(QCoreApplication::translate("Common", "Errors"));
    ui->errors2Label->setText(QCoreApplication::translate("Common", "Errors"));
    // A caption's index equals its ProblemType value, so caption 0 gets the name of
    // ProblemType(0). A caption that is not a QLabel keeps its text.
    for (int type = 0; type < rows.captions.size(); ++type) {
        if (auto *label = qobject_cast<QLabel *>(rows.captions[type]))
            label->setText(Tidy::problemTypeName(Tidy::ProblemType(type)));
    }
}

void ScanStandardPage::showEvent(QShowEvent *event)
{
    BaseInfoPage::showEvent(event);
    if (consumer() && consumer()->isScanning()) {
        // Showing the page mid-scan redraws the rows from the consumer and recreates the
        // animation, which hiding the page had deleted.
        rows.refresh(consumer());
        if (!m_progressBar)
            m_progressBar = new CH::GUI::ProgressBar(QStringLiteral("progress_"), ui->progressLabel, this);
    }
}

void ScanStandardPage::hideEvent(QHideEvent *event)
{
    stopAnimation();
    BaseInfoPage::hideEvent(event);
}

void ScanStandardPage::stopAnimation()
{
    // Deleting the widget nulls the QPointer, which lets the next scan start or show create a new
    // bar; deleting null does nothing.
    delete m_progressBar;
}

void ScanStandardPage::on_backButton_clicked()
{
    // Back and Cancel both cancel the scan; the page change happens in on_scanCanceled.
    emit cancelScan();
}

void ScanStandardPage::on_cancelScanButton_clicked()
{
    emit cancelScan();
}

void ScanStandardPage::on_scanStarted()
{
    if (isHidden())
        return;
    rows.reset();
    ui->scannedObjectLabel->clear();
    if (!m_progressBar)
        m_progressBar = new CH::GUI::ProgressBar(QStringLiteral("progress_"), ui->progressLabel, this);
}

void ScanStandardPage::on_scanProblemType(Tidy::ProblemType type)
{
    if (isHidden())
        return;
    rows.setCurrent(int(type));
}

void ScanStandardPage::on_testObject(const QString &object)
{
    if (isHidden())
        return;
    // Elides in the middle to the label's width, so a long path keeps both its start and its end.
    ui->scannedObjectLabel->setText(
            ui->scannedObjectLabel->fontMetrics().elidedText(object, Qt::ElideMiddle,
                                                             ui->scannedObjectLabel->width()));
}

void ScanStandardPage::on_problemDetected(const Tidy::RProblem &problem)
{
    if (isHidden() || !consumer())
        return;
    // The count is read from the consumer's total for the type, not incremented, so signals
    // skipped while hidden do not make it drift.
    rows.setFound(int(problem.type()), consumer()->problemCount(problem.type()));
}

void ScanStandardPage::on_scanFinished()
{
    stopAnimation();
    ui->scannedObjectLabel->clear();
    if (!consumer())
        return;
    // autoRepair is off unless the setting says otherwise.
    if (Settings().value(QLatin1String(SettingsKey::autoRepair), false).toBool()) {
        consumer()->startRepair();
        switchPage(0);
    } else {
        switchPage(consumer()->problems().isEmpty() ? 0 : 4);
    }
}

void ScanStandardPage::on_scanCanceled()
{
    stopAnimation();
    ui->scannedObjectLabel->clear();
    // Switches only when visible, so a cancel that arrives while another page is shown does not
    // change the page.
    if (!isHidden())
        switchPage(1);
}
