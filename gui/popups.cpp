/*
 * Builds the three popups that sit over the main window: the start-up scan offer, the
 * repair-progress cover and the repair-done message. Each is a frameless, stay-on-top BaseInfoPage
 * parented to the given widget, else the active window, else the main window. Each is sized to its
 * background image and styled in the "popup" theme context. Each constructor runs setupUi, then
 * setTheme, then setTexts. The start-up and done popups report dismissal through closed(), and the
 * start-up popup also emits startScan() after selecting every category.
 */
#include "gui/popups.h"

#include "app/settings.h"
#include "app/theme.h"
#include "gui/pagetools.h"
#include "ui_popuprepairdone.h"
#include "ui_popuprepairprogress.h"
#include "ui_popupstartup.h"

#include <QApplication>

namespace {

const QString Context = QStringLiteral("popup");
const QString Background = QStringLiteral("popup_repair_background");

// The parent is chosen once, at construction. An explicit parent wins over whichever window is
// active at that moment.
QWidget *popupParent(QWidget *parent, QWidget *mainWindow)
{
    if (parent)
        return parent;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return mainWindow;
}

// The popup's size is its background's.
void fitToBackground(BaseInfoPage *popup)
{
    const QPixmap background = popup->background();
    // A missing background leaves the size unconstrained rather than fixing it at 0 by 0.
    if (!background.isNull())
        popup->setFixedSize(background.size());
}

} // namespace

// ---------------------------------------------------------------------------
// PopupStartup

PopupStartup::PopupStartup(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent)
    : BaseInfoPage(Background, consumer, mainWindow, popupParent(parent, mainWindow), PopupFlags)
    , ui(new Ui::PopupStartup)
{
    ui->setupUi(this);
    // The buttons are made non-checkable before setTheme, because PushButton::setImages picks its
    // image set from isCheckable at the moment it runs.
    ui->closeButton->setCheckable(false);
    ui->bigCloseButton->setCheckable(false);
    ui->scanButton->setCheckable(false);
    setTheme();
    setTexts();
    // The check box shows the inverse of the stored showStartupPopup value, and the click handler
    // writes the inverse back.
    ui->dontShowCheckBox->setChecked(
            !Settings().valueOrDefault(SettingsKey::showStartupPopup).toBool());
}

PopupStartup::~PopupStartup()
{
    delete ui;
}

void PopupStartup::setTheme()
{
    setBackground(Background);
    fitToBackground(this);
    PageTools::applyStyle(Context, QStringLiteral("header_bold_text"), ui->scanLabel);
    PageTools::applyStyle(Context, QStringLiteral("text"), ui->dontShowCheckBox);
    PageTools::applyStyle(Context, QStringLiteral("link_text"), ui->actionLabel);
    ui->scanButton->setImages(QStringLiteral("scan"));
    ui->closeButton->setImages(QStringLiteral("close"));
    ui->bigCloseButton->setImages(QStringLiteral("big_close"));
    ui->scanLabel->setAlignment(Qt::AlignCenter);
}

void PopupStartup::setTexts()
{
    ui->scanLabel->setText(tr("CLICK BUTTON TO START SCAN"));
    ui->actionLabel->setText(tr("Close"));
    ui->dontShowCheckBox->setText(tr("Do not show this window at start up"));
}

void PopupStartup::on_dontShowCheckBox_clicked(bool checked)
{
    Settings().setValue(QLatin1String(SettingsKey::showStartupPopup), !checked);
}

void PopupStartup::on_closeButton_clicked()
{
    emit closed();
}

void PopupStartup::on_bigCloseButton_clicked()
{
    emit closed();
}

void PopupStartup::on_scanButton_clicked()
{
    // Moves to page 2 (ScanStandard in PageIndex) and selects all categories before emitting
    // startScan, so the scan begins on that page covering every type. closed() is emitted last.
    switchPage(2);
    if (consumer())
        consumer()->setCategories(PageTools::allCategories());
    emit startScan();
    emit closed();
}

// ---------------------------------------------------------------------------
// PopupRepairProgress

PopupRepairProgress::PopupRepairProgress(ScanConsumer *consumer, QWidget *mainWindow,
                                         QWidget *parent)
    : BaseInfoPage(Background, consumer, mainWindow, popupParent(parent, mainWindow), PopupFlags)
    , ui(new Ui::PopupRepairProgress)
{
    ui->setupUi(this);
    ui->progressLabel->setAlignment(Qt::AlignCenter);
    ui->label->setAlignment(Qt::AlignCenter);
    setTheme();
    setTexts();
    // The bar starts animating progressLabel at once. It is parented to the popup, the destructor
    // also deletes it explicitly, and the QPointer member turns null if it is destroyed elsewhere.
    m_progressBar = new CH::GUI::ProgressBar(QStringLiteral("progress_big_"), ui->progressLabel, this);
}

PopupRepairProgress::~PopupRepairProgress()
{
    delete m_progressBar;
    delete ui;
}

void PopupRepairProgress::setTheme()
{
    setBackground(Background);
    fitToBackground(this);
    PageTools::applyStyle(Context, QStringLiteral("text"), ui->label);
}

void PopupRepairProgress::setTexts()
{
    ui->label->setText(tr("Please wait while we repair your computer. All repairs will be backed "
                          "up to enable you to revert to your old settings, if necessary."));
}

// ---------------------------------------------------------------------------
// PopupRepairDone

PopupRepairDone::PopupRepairDone(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent)
    : BaseInfoPage(Background, consumer, mainWindow, popupParent(parent, mainWindow), PopupFlags)
    , ui(new Ui::PopupRepairDone)
{
    ui->setupUi(this);
    ui->closeButton->setCheckable(false);
    ui->bigCloseButton->setCheckable(false);
    ui->flagsLabel->setAlignment(Qt::AlignCenter);
    ui->pageDescrLabel->setAlignment(Qt::AlignCenter);
    setTheme();
    setTexts();
}

PopupRepairDone::~PopupRepairDone()
{
    delete ui;
}

void PopupRepairDone::setTheme()
{
    setBackground(Background);
    fitToBackground(this);
    PageTools::applyStyle(Context, QStringLiteral("header_bold_text"), ui->pageDescrLabel);
    PageTools::applyStyle(Context, QStringLiteral("link_text"), ui->actionLabel);
    ui->flagsLabel->setPixmap(CH::GUI::Theme::instance()->pixmap(QStringLiteral("chequered_flag")));
    ui->closeButton->setImages(QStringLiteral("close"));
    ui->bigCloseButton->setImages(QStringLiteral("big_close"));
}

void PopupRepairDone::setTexts()
{
    // The three translated sentences are joined by newlines into one centered label.
    ui->pageDescrLabel->setText(QStringLiteral("%1\n%2\n%3")
                                        .arg(tr("Congratulations!"),
                                             tr("Your computer is now running at PeakPace"),
                                             tr("All errors were successfully repaired on your "
                                                "computer")));
    ui->actionLabel->setText(tr("Close"));
}

void PopupRepairDone::on_bigCloseButton_clicked()
{
    emit closed();
}

void PopupRepairDone::on_closeButton_clicked()
{
    emit closed();
}
