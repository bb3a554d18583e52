// The schedule of the automatic full scan: off, daily, weekly on chosen
// days or monthly on the 1st, at a time of day.
#pragma once

#include "gui/baseinfopage.h"

#include <QList>
#include <memory>

namespace Ui {
class SettingsScheduledScanPage;
}
class QCheckBox;

class SettingsScheduledScanPage : public BaseInfoPage
{
    Q_OBJECT

public:
    SettingsScheduledScanPage(ScanConsumer *consumer, QWidget *mainWindow,
                              QWidget *parent = nullptr);
    ~SettingsScheduledScanPage() override;

signals:
    void changeSchedule();

public slots:
    void setTheme();

private slots:
    void on_applyButton_clicked();
    void on_activateCheck_clicked(bool checked);
    void on_backButton_clicked();
    void on_monthlyRadio_toggled(bool checked);
    void on_weeklyRadio_toggled(bool checked);
    void on_dailyRadio_toggled(bool checked);
    void on_schedScanLabelPressed();

protected:
    void setTexts() override;
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void setWeekdaysEnabled(bool enabled);

    std::unique_ptr<Ui::SettingsScheduledScanPage> ui;
    // Monday to Sunday: position = bit of "scheduleWeekdays".
    QList<QCheckBox *> weekdayChecks;
};
