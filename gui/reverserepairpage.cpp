/*
 * Runs the Reverse Repair page: a table of backups that the user restores or deletes one row at a
 * time. The constructor sets texts and theme, wires the table's selection and its refreshed signal
 * to updateButtons, and starts a table refresh; the same refresh runs again after a repair
 * finishes. Restore and remove each act on the first selected row and hold the consumer's data
 * folder lock during the change. Each drops the row only when the backup call reports success. An
 * event filter on both buttons shows the hovered button's status tip in the action label.
 */
#include "gui/reverserepairpage.h"
#include "repair/datafolderlock.h"

#include "app/branding.h"
#include "app/theme.h"
#include "gui/mainwindow.h"
#include "gui/reverserepairtablewidget.h"
#include "repair/restore.h"
#include "ui_reverserepairpage.h"

#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>

ReverseRepairPage::ReverseRepairPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_3"), consumer, mainWindow, parent)
    , ui(new Ui::ReverseRepairPage)
{
    ui->setupUi(this);
    setTexts();
    setTheme();
    ui->tableWidget->horizontalHeader()->hide();
    ui->tableWidget->verticalHeader()->hide();
    // The buttons follow the selection; the refreshed connection below also re-checks them
    // whenever setEntries rebuilds the rows.
    connect(ui->tableWidget->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReverseRepairPage::on_listSelectionChanged);
    connect(ui->tableWidget, &ReverseRepairTableWidget::refreshed, this,
            &ReverseRepairPage::updateButtons);
    // The page watches Enter and Leave on both buttons itself; see eventFilter.
    ui->restoreButton->installEventFilter(this);
    ui->removeButton->installEventFilter(this);
    // With no selection yet, both buttons start disabled before the refresh fills the table.
    updateButtons();
    checkBackup();
}

ReverseRepairPage::~ReverseRepairPage() = default;

ReverseRepairTableWidget *ReverseRepairPage::table() const
{
    return ui->tableWidget;
}

void ReverseRepairPage::setTexts()
{
    ui->label->setText(MainWindow::pageTitle(MainWindow::ReverseRepairPageIndex));
    ui->pageDescrLabel->setText(
        tr("Before we do any repair to your PC, we create a backup of the elements we propose "
           "to repair.")
        + QLatin1Char('\n') + tr("This means that you can always revert to your previous settings.")
        + QLatin1Char('\n')
        + QStringLiteral("%1\n%2").arg(
            tr("If you want to restore your computer to a previous settings"),
            tr("click on the file name below and then click on the restore button")));
    ui->actionLabel->setText(tr("Restore"));
    ui->restoreButton->setStatusTip(tr("Restore"));
    ui->removeButton->setStatusTip(tr("Remove"));
}

void ReverseRepairPage::setTheme()
{
    CH::GUI::Theme *theme = CH::GUI::Theme::instance();
    const CH::GUI::ThemeContext context = theme->context(QStringLiteral("reverse_repair"));
    setBackground(QStringLiteral("background_3"));
    context.apply(QStringLiteral("caption_text"), ui->label);
    ui->revrepSymbolLabel->setPixmap(theme->pixmap(QStringLiteral("revrep_symbole")));
    context.apply(QStringLiteral("text"), ui->pageDescrLabel);
    context.apply(QStringLiteral("text"), ui->tableWidget);
    ui->tableWidget->setTheme();
    ui->restoreButton->setImages(QStringLiteral("restore"));
    ui->removeButton->setImages(QStringLiteral("remove"));
    context.apply(QStringLiteral("header_text"), ui->actionLabel);
}

void ReverseRepairPage::checkBackup()
{
    ui->tableWidget->refresh();
}

void ReverseRepairPage::on_repairFinished()
{
    checkBackup();
}

int ReverseRepairPage::selectedRow() const
{
    const QModelIndexList rows = ui->tableWidget->selectionModel()->selectedRows();
    // Only the first selected row is acted on; -1 means nothing is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ReverseRepairPage::updateButtons()
{
    // Both a selection and a non-empty table are needed to enable the buttons.
    const bool enabled = ui->tableWidget->selectionModel()->hasSelection()
                         && ui->tableWidget->rowCount() > 0;
    ui->restoreButton->setEnabled(enabled);
    ui->removeButton->setEnabled(enabled);
}

void ReverseRepairPage::on_removeButton_clicked()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // The lock lives until the function returns, so the removal runs while it is held. With no
    // consumer, no lock is taken.
    std::unique_ptr<Tidy::DataFolderLock> lock;
    // A refused lock abandons the removal without a message.
    if (consumer() && !consumer()->lockForChange(lock))
        return;
    // The row goes only when removeBackup succeeds; on failure the row stays and nothing is shown.
    if (Tidy::removeBackup(ui->tableWidget->regPath(row)))
        ui->tableWidget->removeRow(row);
    updateButtons();
}

void ReverseRepairPage::on_restoreButton_clicked()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // The path is read before the row can be removed, since a successful restore drops that row.
    const QString path = ui->tableWidget->regPath(row);
    std::unique_ptr<Tidy::DataFolderLock> lock;
    if (consumer() && !consumer()->lockForChange(lock))
        return;
    QString error;
    // On failure the row stays, and the warning shows the path with native separators together
    // with the error text that restoreBackup filled in.
    if (!Tidy::restoreBackup(path, consumer(), &error)) {
        QMessageBox::warning(this, productName(),
                             tr("The backup %1 could not be restored:\n%2")
                                 .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    ui->tableWidget->removeRow(row);
    updateButtons();
    // Emitted only after a successful restore, never after a removal.
    emit updateErrorsNumber();
}

void ReverseRepairPage::on_listSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    updateButtons();
}

void ReverseRepairPage::on_leaveRestoreButton()
{
    // Puts back the default action label text when the pointer leaves either button.
    ui->actionLabel->setText(tr("Restore"));
}

bool ReverseRepairPage::eventFilter(QObject *watched, QEvent *event)
{
    // qobject_cast yields null for objects that are not widgets; those pass straight to the base
    // filter.
    auto *button = qobject_cast<QWidget *>(watched);
    if (button && (button == ui->restoreButton || button == ui->removeButton)) {
        if (event->type() == QEvent::Enter)
            ui->actionLabel->setText(button->statusTip());
        else if (event->type() == QEvent::Leave)
            on_leaveRestoreButton();
    }
    // Events are never consumed here, so the buttons still get their own enter and leave handling.
    return BaseInfoPage::eventFilter(watched, event);
}
