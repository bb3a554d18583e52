/*
 * Shows the programs that start at logon in a tree and applies the user's check-box changes. The
 * constructor builds the designer form, then sets texts, then applies the theme. Each time the
 * page is shown, a fresh startup manager reloads the tree. Apply writes the tree's changes, under
 * a data-folder lock when a scan controller is present, and lists any program that could not be
 * switched in a warning box.
 */
#include "gui/optionspage.h"
#include "repair/datafolderlock.h"

#include "app/branding.h"
#include "app/theme.h"
#include "engine/startup/rstartupmanager.h"
#include "gui/mainwindow.h"
#include "gui/startupitemstreewidget.h"
#include "ui_optionspage.h"

#include <QMessageBox>

OptionsPage::OptionsPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_3"), consumer, mainWindow, parent)
    , ui(new Ui::OptionsPage)
{
    ui->setupUi(this);
    setTexts();
    setTheme();
}

OptionsPage::~OptionsPage() = default;

StartupItemsTreeWidget *OptionsPage::tree() const
{
    return ui->startupItemsTreeView;
}

void OptionsPage::setTexts()
{
    ui->label->setText(MainWindow::pageTitle(MainWindow::OptionsPageIndex));
    ui->pageDescrLabel->setText(
        tr("These are the programs that start automatically when you turn on your computer. If "
           "you wish to stop a program from running at startup uncheck the box next to the "
           "program name and then press the Apply button."));
    ui->applyLabel->setText(tr("Apply"));
    ui->startupItemsTreeView->setGroupTitles();
}

void OptionsPage::setTheme()
{
    CH::GUI::Theme *theme = CH::GUI::Theme::instance();
    const CH::GUI::ThemeContext context = theme->context(QStringLiteral("options"));
    setBackground(QStringLiteral("background_3"));
    context.apply(QStringLiteral("caption_text"), ui->label);
    ui->settingsSymbolLabel->setPixmap(theme->pixmap(QStringLiteral("options_symbole")));
    context.apply(QStringLiteral("text"), ui->pageDescrLabel);
    context.apply(QStringLiteral("text"), ui->startupItemsTreeView);
    ui->applyButton->setImages(QStringLiteral("apply"));
    context.apply(QStringLiteral("header_text"), ui->applyLabel);
}

void OptionsPage::showEvent(QShowEvent *event)
{
    // Replacing the manager on every show rereads the startup entries, so changes made since the
    // last visit appear. The QPointer is null on the first show, and deleting null does nothing.
    delete manager;
    manager = new Tidy::RStartupManager(this);
    ui->startupItemsTreeView->setItems(manager->items());
    BaseInfoPage::showEvent(event);
}

void OptionsPage::on_applyButton_clicked()
{
    std::unique_ptr<Tidy::DataFolderLock> lock;
    // The lock lives until the function returns, so it covers applyChanges. Without a controller
    // the changes go through without a lock, and a refused lock drops the click.
    if (consumer() && !consumer()->lockForChange(lock))
        return;
    const QStringList failures = ui->startupItemsTreeView->applyChanges();
    if (failures.isEmpty())
        return;
    QMessageBox::warning(this, productName(),
                         tr("These programs could not be switched:\n%1")
                             .arg(failures.join(QLatin1Char('\n'))));
}
