/*
 * Lists the consumer's ignored paths in a read-only list and lets the user take selected paths off
 * the ignore list. The model is rebuilt from consumer()->ignored() each time the page is shown.
 * The Remove button is enabled only while rows exist and something is selected, and this is
 * checked again on show, on selection change and after a removal. Remove tells the consumer and
 * deletes the rows from the model. Both the back button and the list caption return to the
 * settings page.
 */
#include "gui/settingsignorelistpage.h"

#include "app/theme.h"
#include "gui/mainwindow.h"
#include "repair/scanconsumer.h"
#include "ui_settingsignorelistpage.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QStandardItemModel>

SettingsIgnoreListPage::SettingsIgnoreListPage(ScanConsumer *consumer, QWidget *mainWindow,
                                               QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_4"), consumer, mainWindow, parent)
    , ui(new Ui::SettingsIgnoreListPage)
{
    ui->setupUi(this);
    setTexts();
    setTheme();
    model = new QStandardItemModel(this);
    ui->ignoreListView->setModel(model);
    // The view creates its selection model in setModel, so this connection has to come after it.
    connect(ui->ignoreListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SettingsIgnoreListPage::on_listSelectionChanged);
    connect(ui->ignoreListLabel, &CH::GUI::PushLabel::press, this,
            &SettingsIgnoreListPage::on_ignoreListLabelPressed);
    updateRemoveButton();
}

SettingsIgnoreListPage::~SettingsIgnoreListPage() = default;

void SettingsIgnoreListPage::setTexts()
{
    ui->label->setText(MainWindow::pageTitle(MainWindow::SettingsIgnoreListPageIndex));
    ui->pageTitleLabel->setText(tr("Ignore list"));
    // The two sentences are joined by a newline into one label.
    ui->pageDescrLabel->setText(QStringLiteral("%1\n%2").arg(
        tr("Here is the list of errors that you have chosen not to correct."),
        tr("If you wish to correct the errors at a future point in time, select them and then "
           "click Remove (from Ignore List)")));
    ui->ignoreListLabel->setText(tr("Ignore List"));
    ui->removeLabel->setText(tr("Remove"));
}

void SettingsIgnoreListPage::setTheme()
{
    CH::GUI::Theme *theme = CH::GUI::Theme::instance();
    const CH::GUI::ThemeContext context = theme->context(QStringLiteral("settings"));
    setBackground(QStringLiteral("background_4"));
    context.apply(QStringLiteral("caption_text"), ui->label);
    ui->settingsSymbolLabel->setPixmap(theme->pixmap(QStringLiteral("settings_symbole")));
    context.apply(QStringLiteral("header_text"), ui->pageTitleLabel);
    context.apply(QStringLiteral("text"), ui->pageDescrLabel);
    ui->backButton->setImages(QStringLiteral("switch"));
    context.apply(QStringLiteral("header_text"), ui->ignoreListLabel);
    context.apply(QStringLiteral("text"), ui->ignoreListView);
    ui->removeButton->setImages(QStringLiteral("remove"));
    context.apply(QStringLiteral("header_text"), ui->removeLabel);
}

void SettingsIgnoreListPage::showEvent(QShowEvent *event)
{
    ui->backButton->setChecked(true);
    rebuild();
    updateRemoveButton();
    BaseInfoPage::showEvent(event);
}

void SettingsIgnoreListPage::rebuild()
{
    // Clears, then refills; with no consumer the list stays empty.
    model->clear();
    if (!consumer())
        return;
    for (const QString &path : consumer()->ignored()) {
        auto *item = new QStandardItem(path);
        item->setToolTip(path);
        // Read-only, so an item's text always stays the path that is handed back to the consumer
        // on removal.
        item->setEditable(false);
        model->appendRow(item);
    }
}

void SettingsIgnoreListPage::updateRemoveButton()
{
    // Needs both a selection and at least one row.
    ui->removeButton->setEnabled(ui->ignoreListView->selectionModel()->hasSelection()
                                 && model->rowCount() > 0);
}

void SettingsIgnoreListPage::on_removeButton_clicked()
{
    // Selected rows are first copied into persistent indexes, because removing a row shifts the
    // rows below it and persistent indexes follow that shift. For example, with rows 1 and 3
    // selected, once row 1 is removed the second index reports row 2.
    QList<QPersistentModelIndex> rows;
    for (const QModelIndex &index : ui->ignoreListView->selectionModel()->selectedRows())
        rows.append(index);
    for (const QPersistentModelIndex &index : std::as_const(rows)) {
        if (!index.isValid())
            continue;
        if (consumer())
            consumer()->removeFromIgnoreList(index.data().toString());
        model->removeRow(index.row());
    }
    updateRemoveButton();
}

void SettingsIgnoreListPage::on_backButton_clicked()
{
    switchPage(MainWindow::SettingsPageIndex);
}

void SettingsIgnoreListPage::on_listSelectionChanged(const QItemSelection &,
                                                     const QItemSelection &)
{
    updateRemoveButton();
}

void SettingsIgnoreListPage::on_ignoreListLabelPressed()
{
    switchPage(MainWindow::SettingsPageIndex);
}
