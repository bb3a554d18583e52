/*
 * Edits the stored scan schedule through a form that is read from Settings once, at construction,
 * and written back only when Apply is clicked. After writing, the page emits changeSchedule. The
 * mode is stored as an integer (0 daily, 1 weekly, 2 monthly), and the weekdays as a bit array
 * indexed through weekdayChecks. The activate box and the radio buttons decide which controls are
 * enabled. The back button and the section caption both return to the settings hub.
 */
#include "gui/settingsscheduledscanpage.h"

#include "app/settings.h"
#include "app/theme.h"
#include "gui/mainwindow.h"
#include "ui_settingsscheduledscanpage.h"

#include <QBitArray>
#include <QTime>

SettingsScheduledScanPage::SettingsScheduledScanPage(ScanConsumer *consumer, QWidget *mainWindow,
                                                     QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_2"), consumer, mainWindow, parent)
    , ui(new Ui::SettingsScheduledScanPage)
{
    // weekdayChecks can only be filled after setupUi, because the checkbox pointers are created
    // there. Its Monday to Sunday order is the bit order that load and on_applyButton_clicked use.
    ui->setupUi(this);
    weekdayChecks = {ui->mondayCheck,   ui->tuesdayCheck,  ui->wednesdayCheck, ui->thursdayCheck,
                     ui->fridayCheck,   ui->saturdayCheck, ui->sundayCheck};
    // setTexts puts 11:00 into the time edit, and load runs after it, so 11:00 stays only when the
    // stored time is invalid.
    setTexts();
    setTheme();
    load();
    connect(ui->schedScanLabel, &CH::GUI::PushLabel::press, this,
            &SettingsScheduledScanPage::on_schedScanLabelPressed);
}

SettingsScheduledScanPage::~SettingsScheduledScanPage() = default;

void SettingsScheduledScanPage::setTexts()
{
    ui->label->setText(MainWindow::pageTitle(MainWindow::SettingsScheduledScanPageIndex));
    ui->pageTitleLabel->setText(tr("Scheduled Scan").toUpper());
    ui->pageDescrLabel->setText(tr("Here you can decide when your computer will be scanned"));
    ui->schedScanLabel->setText(tr("Scheduled Scan"));
    ui->activateCheck->setText(tr("Activate"));
    ui->dailyRadio->setText(tr("Daily"));
    ui->weeklyRadio->setText(tr("Weekly"));
    ui->monthlyRadio->setText(tr("Monthly - The scan will be performed on the 1st day of the month"));
    ui->mondayCheck->setText(tr("Monday"));
    ui->tuesdayCheck->setText(tr("Tuesday"));
    ui->wednesdayCheck->setText(tr("Wednesday"));
    ui->thursdayCheck->setText(tr("Thursday"));
    ui->fridayCheck->setText(tr("Friday"));
    ui->saturdayCheck->setText(tr("Saturday"));
    ui->sundayCheck->setText(tr("Sunday"));
    ui->atTimeLabel->setText(tr("at time"));
    ui->applyLabel->setText(tr("Apply"));
    ui->timeEdit->setTime(QTime(11, 0));
}

void SettingsScheduledScanPage::setTheme()
{
    CH::GUI::Theme *theme = CH::GUI::Theme::instance();
    const CH::GUI::ThemeContext context = theme->context(QStringLiteral("settings"));
    setBackground(QStringLiteral("background_2"));
    context.apply(QStringLiteral("caption_text"), ui->label);
    ui->settingsSymbolLabel->setPixmap(theme->pixmap(QStringLiteral("settings_symbole")));
    context.apply(QStringLiteral("header_text"), ui->pageTitleLabel);
    context.apply(QStringLiteral("text"), ui->pageDescrLabel);
    ui->backButton->setImages(QStringLiteral("switch"));
    context.apply(QStringLiteral("header_text"), ui->schedScanLabel);
    const QList<QWidget *> texts = {ui->activateCheck, ui->dailyRadio,  ui->weeklyRadio,
                                    ui->monthlyRadio,  ui->atTimeLabel, ui->timeEdit};
    for (QWidget *widget : texts)
        context.apply(QStringLiteral("text"), widget);
    for (QCheckBox *box : std::as_const(weekdayChecks))
        context.apply(QStringLiteral("text"), box);
    ui->applyButton->setImages(QStringLiteral("apply"));
    context.apply(QStringLiteral("header_text"), ui->applyLabel);
}

void SettingsScheduledScanPage::showEvent(QShowEvent *event)
{
    // The back button is shown checked each time the page appears, before the base class handles
    // the event.
    ui->backButton->setChecked(true);
    BaseInfoPage::showEvent(event);
}

void SettingsScheduledScanPage::load()
{
    Settings settings;
    const bool activated = settings.valueOrDefault(SettingsKey::scheduleActivated).toBool();
    ui->activateCheck->setChecked(activated);
    // A stored mode outside 0 to 2 checks no radio here, so the form keeps the radio state it
    // started with.
    switch (settings.valueOrDefault(SettingsKey::scheduleMode).toInt()) {
    case 0:
        ui->dailyRadio->setChecked(true);
        break;
    case 1:
        ui->weeklyRadio->setChecked(true);
        break;
    case 2:
        ui->monthlyRadio->setChecked(true);
        break;
    default:
        break;
    }
    const QBitArray days = settings.valueOrDefault(SettingsKey::scheduleWeekdays).toBitArray();
    // Only as many boxes as both sides have are set: a stored array of 3 bits sets Monday to
    // Wednesday and leaves the other boxes unchanged.
    for (int i = 0; i < days.size() && i < weekdayChecks.size(); ++i)
        weekdayChecks.at(i)->setChecked(days.testBit(i));
    const QTime time = settings.valueOrDefault(SettingsKey::scheduleTime).toTime();
    if (time.isValid())
        ui->timeEdit->setTime(time);
    // setChecked does not emit clicked, so the enable state is applied by calling the slot
    // directly. It runs last, so it overrides what the toggled radio slots did while loading.
    on_activateCheck_clicked(activated);
}

void SettingsScheduledScanPage::setWeekdaysEnabled(bool enabled)
{
    for (QCheckBox *box : std::as_const(weekdayChecks))
        box->setEnabled(enabled);
}

void SettingsScheduledScanPage::on_applyButton_clicked()
{
    // Nothing is stored before this point, so edits are lost if the user leaves the page without
    // Apply.
    Settings settings;
    settings.setValue(SettingsKey::scheduleActivated, ui->activateCheck->isChecked());
    // With no radio checked, the mode falls back to 0, daily.
    const int mode = ui->weeklyRadio->isChecked() ? 1 : ui->monthlyRadio->isChecked() ? 2 : 0;
    settings.setValue(SettingsKey::scheduleMode, mode);
    // One bit per box, Monday at bit 0: with Monday and Friday checked, bits 0 and 4 are set in a
    // 7-bit array.
    QBitArray days(int(weekdayChecks.size()));
    for (int i = 0; i < weekdayChecks.size(); ++i)
        days.setBit(i, weekdayChecks.at(i)->isChecked());
    settings.setValue(SettingsKey::scheduleWeekdays, days);
    settings.setValue(SettingsKey::scheduleTime, ui->timeEdit->time());
    settings.sync();
    emit changeSchedule();
}

void SettingsScheduledScanPage::on_activateCheck_clicked(bool checked)
{
    for (QWidget *widget : {static_cast<QWidget *>(ui->dailyRadio),
                            static_cast<QWidget *>(ui->weeklyRadio),
                            static_cast<QWidget *>(ui->monthlyRadio),
                            static_cast<QWidget *>(ui->atTimeLabel),
                            static_cast<QWidget *>(ui->timeEdit)})
        widget->setEnabled(checked);
    // Weekdays are editable only when the schedule is active and weekly is the chosen mode.
    setWeekdaysEnabled(checked && ui->weeklyRadio->isChecked());
}

void SettingsScheduledScanPage::on_backButton_clicked()
{
    switchPage(MainWindow::SettingsPageIndex);
}

// A radio change emits toggled on both the radio turned off and the radio turned on, and load's
// setChecked calls emit it too. Each of these slots sets the weekday boxes without looking at the
// activate box.
void SettingsScheduledScanPage::on_monthlyRadio_toggled(bool checked)
{
    setWeekdaysEnabled(!checked);
}

void SettingsScheduledScanPage::on_weeklyRadio_toggled(bool checked)
{
    setWeekdaysEnabled(checked);
}

void SettingsScheduledScanPage::on_dailyRadio_toggled(bool checked)
{
    setWeekdaysEnabled(!checked);
}

void SettingsScheduledScanPage::on_schedScanLabelPressed()
{
    switchPage(MainWindow::SettingsPageIndex);
}
