/*
 * Shows the result of a finished scan (the error count, the PC status and a tree of the problems
 * found) and drives the repair from there. on_repairNowButton_clicked asks the consumer to start a
 * repair. on_repairStarted opens a progress popup and stamps the time from the injectable clock.
 * on_repairFinished keeps that popup up for at least MinimumPopupMs by re-arming a single-shot
 * timer that calls it again; then it clears the tree and either shows a done popup, whose close
 * returns to page 0, or switches to page 0 at once. Clicking an ignore cell moves that problem to
 * the consumer's ignore list.
 */
#include "gui/scancompletedpage.h"

#include "gui/pagetools.h"
#include "gui/popups.h"
#include "gui/resulttreewidget.h"
#include "ui_scancompletedpage.h"

#include <QApplication>
#include <QElapsedTimer>

namespace {

const QString Context = QStringLiteral("scan");

// Milliseconds since the first call, from a function-local QElapsedTimer that is started lazily,
// so the first call returns 0. QElapsedTimer uses a monotonic clock where the platform has one, so
// changes to the wall clock do not stretch or cut the popup time.
qint64 steadyNow()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

ScanCompletedPage::ScanCompletedPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_3"), consumer, mainWindow, parent)
    , ui(new Ui::ScanCompletedPage)
    , m_clock(steadyNow)
{
    ui->setupUi(this);
    ui->repairNowButton->setCheckable(false);
    // Single-shot retry: it re-enters on_repairFinished once the popup's remaining minimum time is
    // up.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ScanCompletedPage::on_repairFinished);
    setTheme();
    setTexts();
}

ScanCompletedPage::~ScanCompletedPage()
{
    // The QPointers read null if a popup is already gone, and deleting null does nothing.
    delete m_progressPopup;
    delete m_donePopup;
    delete ui;
}

void ScanCompletedPage::setClock(std::function<qint64()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<qint64()>(steadyNow);
}

ResultTreeWidget *ScanCompletedPage::tree() const
{
    return ui->treeWidget;
}

void ScanCompletedPage::setTheme()
{
    setBackground(QStringLiteral("background_3"));
    using PageTools::applyStyle;
    applyStyle(Context, QStringLiteral("caption_text"), ui->pageTitleLabel);
    applyStyle(Context, QStringLiteral("header_text"), ui->errorsFoundLabel);
    applyStyle(Context, QStringLiteral("found_errors_text"), ui->errorsFound);
    applyStyle(Context, QStringLiteral("header_text"), ui->pcStatusLabel);
    applyStyle(Context, QStringLiteral("text"), ui->treeWidget);
    applyStyle(Context, QStringLiteral("header_text"), ui->repairNowLabel);
    ui->repairNowButton->setImages(QStringLiteral("repair"));
    showPcStatus();
}

void ScanCompletedPage::setTexts()
{
    ui->pageTitleLabel->setText(tr("Scanning Completed"));
    ui->errorsFoundLabel->setText(tr("Errors Found During Last Scan:"));
    ui->pcStatusLabel->setText(tr("Your computer status"));
    ui->repairNowLabel->setText(tr("Repair Now"));
    ui->errorsFound->setText(QString::number(PageTools::lastScanErrorsFound()));
    showPcStatus();
    ui->treeWidget->retranslate();
}

void ScanCompletedPage::showPcStatus()
{
    PageTools::showPcStatus(ui->pcStatus, Context, QStringLiteral(" - "));
}

void ScanCompletedPage::on_scanFinished()
{
    ui->errorsFound->setText(QString::number(PageTools::lastScanErrorsFound()));
    showPcStatus();
    if (consumer())
        ui->treeWidget->fill(consumer()->problems());
}

void ScanCompletedPage::on_repairNowButton_clicked()
{
    // With no consumer, or nothing left to repair, the button just returns to page 0.
    if (consumer() && !consumer()->problems().isEmpty())
        consumer()->startRepair();
    else
        switchPage(0);
}

QPoint ScanCompletedPage::popupPosition(QWidget *popupParent) const
{
    // If the popup's parent contains this page, the page's top-left is mapped into the parent's
    // coordinates and shifted by 100,100. For example, a page at (20,40) inside that parent places
    // the popup at (120,140). Otherwise pos(), which is relative to this page's own parent, plus
    // the offset is used.
    const QPoint offset(100, 100);
    if (popupParent && popupParent != this && popupParent->isAncestorOf(this))
        return mapTo(popupParent, QPoint(0, 0)) + offset;
    return pos() + offset;
}

void ScanCompletedPage::on_repairStarted()
{
    // A popup left over from an earlier repair is deleted before the new one replaces it.
    delete m_progressPopup;
    m_progressPopup = new PopupRepairProgress(consumer(), mainWindow());
    m_progressPopup->move(popupPosition(m_progressPopup->parentWidget()));
    m_progressPopup->show();
    m_progressPopup->raise();
    // Start time for the minimum-display check in on_repairFinished.
    m_popupShownAt = m_clock();
    // When no unfixed errors remain, the view returns to page 0 while the popup stays open.
    if (PageTools::notFixedErrors() == 0)
        switchPage(0);
}

void ScanCompletedPage::on_repairFinished()
{
    // Stops any pending retry, so that a direct call and a timer call do not both run the wait.
    m_retry.stop();
    if (m_progressPopup) {
        // Example: shown at 1000 and finished at 3200 gives elapsed 2200, which is below 5000, so
        // the timer is armed for 2800 ms and the slot returns. The retry then finds elapsed at
        // 5000 or more and goes on. If there is no popup, it goes on at once.
        const qint64 elapsed = m_clock() - m_popupShownAt;
        if (elapsed < MinimumPopupMs) {
            m_retry.start(int(MinimumPopupMs - elapsed));
            return;
        }
    }
    showPcStatus();
    ui->treeWidget->clear();
    delete m_progressPopup;
    // The done popup only follows a full scan whose problem list is now empty; any other outcome
    // goes back to page 0.
    if (consumer() && consumer()->isFullScan() && consumer()->problems().isEmpty()) {
        delete m_donePopup;
        m_donePopup = new PopupRepairDone(consumer(), mainWindow());
        connect(m_donePopup, &PopupRepairDone::closed, this, &ScanCompletedPage::popupDoneClosed);
        m_donePopup->move(popupPosition(m_donePopup->parentWidget()));
        m_donePopup->show();
        m_donePopup->raise();
    } else {
        switchPage(0);
    }
}

void ScanCompletedPage::popupClosed()
{
    // deleteLater defers the deletion until control returns to the event loop.
    if (m_progressPopup)
        m_progressPopup->deleteLater();
}

void ScanCompletedPage::popupDoneClosed()
{
    if (m_donePopup)
        m_donePopup->deleteLater();
    switchPage(0);
}

void ScanCompletedPage::on_treeWidget_clicked(const QModelIndex &index)
{
    // Only clicks on the ignore cell act; other cells, or a missing consumer, leave the tree
    // alone.
    if (!consumer() || !ResultTreeWidget::isIgnoreCell(index))
        return;
    const Tidy::RProblem problem = ResultTreeWidget::problemAt(index);
    // The row leaves the tree only if the consumer accepted the problem into its ignore list.
    if (consumer()->addToIgnoreList(problem))
        ui->treeWidget->removeProblem(problem, index.row());
}
