/*
 * Runs the Advanced Scan page: one check box per problem type, stored as a bit array in the scan
 * settings, and a button that starts or cancels a scan. Each box's stateChanged slot calls
 * storeChecks, which writes every box's state and syncs the Select/Clear All box. The loading flag
 * suppresses those writes while loadChecks or the all box set many boxes at once. The page follows
 * the scan controller through its on_ slots: scanning records whether a scan runs, rows shows
 * per-type progress, and finish or cancel switches pages. backPressed records that Back caused a
 * cancel.
 */
#include "gui/scanadvancedpage.h"

#include "app/settings.h"
#include "ui_scanadvancedpage.h"

#include <QCheckBox>

namespace {
// Theme context used for every style applied on this page.
const QString Context = QStringLiteral("scan");
}

ScanAdvancedPage::ScanAdvancedPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_2"), consumer, mainWindow, parent)
    , ui(new Ui::ScanAdvancedPage)
{
    ui->setupUi(this);
    // Both buttons are made non-checkable before setTheme calls setImages on them, since the image
    // mapping depends on the checkable state at that call.
    ui->scanNowButton->setCheckable(false);
    ui->backButton->setCheckable(false);
    // checks is indexed by problem type: setTexts, loadChecks and storeChecks all treat a box's
    // position as its Tidy::ProblemType value.
    checks = PageTools::rowWidgets<QCheckBox>(this, "Check");
    rows.init(this, "Check");
    setTheme();
    setTexts();
    rows.reset();
    loadChecks();
}

ScanAdvancedPage::~ScanAdvancedPage()
{
    delete ui;
}

void ScanAdvancedPage::setTheme()
{
    setBackground(QStringLiteral("background_2"));
    using PageTools::applyStyle;
    applyStyle(Context, QStringLiteral("caption_text"), ui->pageTitleLabel);
    applyStyle(Context, QStringLiteral("hint_text"), ui->pageDescrLabel);
    applyStyle(Context, QStringLiteral("hint_text"), ui->scannedObjectLabel);
    for (QLabel *header : {ui->headerLabel, ui->errorsLabel, ui->header2Label, ui->errors2Label})
        applyStyle(Context, QStringLiteral("header_bold_text"), header);
    applyStyle(Context, QStringLiteral("bold_text"), ui->allCheck);
    applyStyle(Context, QStringLiteral("header_text"), ui->buttonCaptionLabel);
    ui->backButton->setImages(QStringLiteral("back"));
    setScanButton(scanning);
}

void ScanAdvancedPage::setTexts()
{
    ui->pageTitleLabel->setText(tr("Advanced Scan").toUpper());
    ui->pageDescrLabel->setText(tr("Here you can choose your own scanning options"));
    ui->allCheck->setText(tr("Select/Clear All"));
    ui->headerLabel->clear();
    ui->header2Label->clear();
    ui->errorsLabel->setText(QCoreApplication::translate("Common", "Errors"));
    ui->errors2Label->setText(QCoreApplication::translate("Common", "Errors"));
    for (int type = 0; type < checks.size(); ++type) {
        // The shared file-association box carries the name of type 10.
        if (type != 9)
            checks[type]->setText(Tidy::problemTypeName(Tidy::ProblemType(type)));
    }
    setScanButton(scanning);
}

void ScanAdvancedPage::setScanButton(bool cancel)
{
    ui->scanNowButton->setImages(cancel ? QStringLiteral("cancel") : QStringLiteral("scan"));
    ui->buttonCaptionLabel->setText(cancel ? tr("Cancel Scan") : tr("Scan Now"));
}

void ScanAdvancedPage::loadChecks()
{
    // Bits past the end of the stored array count as unchecked. For example, a 10-bit array leaves
    // types 10 and up off.
    const QBitArray bits = Settings().valueOrDefault(SettingsKey::scanSettings).toBitArray();
    // loading keeps the stateChanged slots from writing settings back while the boxes are set.
    loading = true;
    for (int type = 0; type < checks.size(); ++type)
        checks[type]->setChecked(type < bits.size() && bits.testBit(type));
    loading = false;
    // The all box is checked only when every type box is.
    bool all = true;
    for (QCheckBox *check : checks)
        all = all && check->isChecked();
    ui->allCheck->setChecked(all);
}

void ScanAdvancedPage::storeChecks()
{
    // Skipped during bulk changes; the caller runs it once afterwards.
    if (loading)
        return;
    // Sized to every problem type, so bits for types without a box stay clear.
    QBitArray bits(Tidy::ProblemTypeCount);
    bool all = true;
    for (int type = 0; type < checks.size(); ++type) {
        bits.setBit(type, checks[type]->isChecked());
        all = all && checks[type]->isChecked();
    }
    // Written on each single change, so the stored setting follows the boxes.
    Settings().setValue(QLatin1String(SettingsKey::scanSettings), bits);
    // setChecked does not emit clicked, so this does not loop back into on_allCheck_clicked.
    ui->allCheck->setChecked(all);
}

void ScanAdvancedPage::showEvent(QShowEvent *event)
{
    BaseInfoPage::showEvent(event);
    // A scan started elsewhere shows here with a working cancel button.
    if (consumer() && consumer()->isScanning()) {
        scanning = true;
        setScanButton(true);
        rows.refresh(consumer());
        if (!m_progressBar)
            m_progressBar = new CH::GUI::ProgressBar(QStringLiteral("progress_"), ui->progressLabel, this);
        return;
    }
    // When no scan runs, the boxes are reloaded from the stored settings each time the page is
    // shown.
    loadChecks();
}

void ScanAdvancedPage::on_allCheck_clicked(bool checked)
{
    // All boxes change with writes suppressed, then one storeChecks call stores every bit and
    // re-syncs the all box.
    loading = true;
    for (QCheckBox *check : checks)
        check->setChecked(checked);
    loading = false;
    storeChecks();
}

// Each type box ends in storeChecks; these slots are connected by name when the form is set up.
void ScanAdvancedPage::on_emptyKeysCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_helpCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_uninstallCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_fontsCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_sharesCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_soundSchemesCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_startupItemsCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_appPathCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_fileRefCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_fileAssociationCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_sharedDllCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_invalidClassesCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_typeLibCheck_stateChanged(int) { storeChecks(); }
void ScanAdvancedPage::on_comCheck_stateChanged(int) { storeChecks(); }

void ScanAdvancedPage::on_scanNowButton_clicked()
{
    // Checks both the local flag and the controller, so the same button cancels a scan this page
    // did not start.
    if (scanning || (consumer() && consumer()->isScanning())) {
        emit cancelScan();
        return;
    }
    if (!consumer())
        return;
    // The scan gets the categories as stored, which storeChecks keeps in step with the boxes.
    consumer()->setCategories(Settings().valueOrDefault(SettingsKey::scanSettings).toBitArray());
    emit startScan();
}

void ScanAdvancedPage::on_backButton_clicked()
{
    // Records that Back caused any cancel, so on_scanCanceled switches to page 1 afterwards; with
    // no scan running, the switch happens at once.
    backPressed = true;
    if (scanning || (consumer() && consumer()->isScanning()))
        emit cancelScan();
    else
        switchPage(1);
    // The boxes revert to the stored settings in both cases.
    loadChecks();
}

void ScanAdvancedPage::on_scanStarted()
{
    // The flag follows the controller even while hidden, so that the
    // button always acts on the scan that runs.
    scanning = true;
    backPressed = false;
    // A hidden page only tracks state; the button and rows are set when showEvent finds the scan
    // running.
    if (isHidden())
        return;
    rows.reset();
    setScanButton(true);
    if (!m_progressBar)
        m_progressBar = new CH::GUI::ProgressBar(QStringLiteral("progress_"), ui->progressLabel, this);
}

void ScanAdvancedPage::on_scanProblemType(Tidy::ProblemType type)
{
    if (isHidden())
        return;
    // Marks the type now being scanned in the progress rows.
    rows.setCurrent(int(type));
}

void ScanAdvancedPage::on_testObject(const QString &object)
{
    if (isHidden())
        return;
    // Elided in the middle to the label's current width, so both ends of a long object name stay
    // visible.
    ui->scannedObjectLabel->setText(
            ui->scannedObjectLabel->fontMetrics().elidedText(object, Qt::ElideMiddle,
                                                             ui->scannedObjectLabel->width()));
}

void ScanAdvancedPage::on_problemDetected(const Tidy::RProblem &problem)
{
    if (isHidden() || !consumer())
        return;
    // The number shown is the controller's running total for the type, not a count of signals seen
    // here.
    rows.setFound(int(problem.type()), consumer()->problemCount(problem.type()));
}

// Shared by finish and cancel: it clears the flag, restores the Scan Now button, empties the
// object label and frees the progress bar.
void ScanAdvancedPage::endScan()
{
    scanning = false;
    setScanButton(false);
    ui->scannedObjectLabel->clear();
    delete m_progressBar;
}

void ScanAdvancedPage::on_scanFinished()
{
    endScan();
    if (!consumer())
        return;
    // With auto repair on, the repair starts at once and page 0 is shown. Otherwise page 4 is
    // shown, or page 0 when no problems were found.
    if (Settings().value(QLatin1String(SettingsKey::autoRepair), false).toBool()) {
        consumer()->startRepair();
        switchPage(0);
    } else {
        switchPage(consumer()->problems().isEmpty() ? 0 : 4);
    }
}

void ScanAdvancedPage::on_scanCanceled()
{
    endScan();
    // Switches back only when the page is visible and Back caused the cancel; the flag is cleared
    // in every case.
    if (!isHidden() && backPressed)
        switchPage(1);
    backPressed = false;
}
