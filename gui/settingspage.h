// The settings hub: leads to the standard settings, the ignore list and the
// scan schedule, and starts an update check through the main window.
#pragma once

#include "gui/baseinfopage.h"

#include <memory>

namespace Ui {
class SettingsPage;
}
namespace CH {
namespace GUI {
class HintButton;
class PushLabel;
} // namespace GUI
} // namespace CH
class QLabel;

class SettingsPage : public BaseInfoPage
{
    Q_OBJECT

public:
    SettingsPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~SettingsPage() override;

signals:
    void startUpdate();

public slots:
    void setTheme();
    void on_updateStarted();
    void on_updateStopped(bool available);

private slots:
    void on_updateButton_clicked();
    void on_schedScanButton_clicked();
    void on_ignoreListButton_clicked();
    void on_standardSettingsButton_clicked();
    void on_standardSettingsLabelEntered();
    void on_standardSettingsLabelLeft();
    void on_standardSettingsLabelPressed();
    void on_ignoreListLabelEntered();
    void on_ignoreListLabelLeft();
    void on_ignoreListLabelPressed();
    void on_scheduleSettingsLabelEntered();
    void on_scheduleSettingsLabelLeft();
    void on_scheduleSettingsLabelPressed();

protected:
    void setTexts() override;
    void showEvent(QShowEvent *event) override;

private:
    void highlight(CH::GUI::HintButton *button, CH::GUI::PushLabel *caption, bool on);

    std::unique_ptr<Ui::SettingsPage> ui;
    bool m_updateAvailable = false;
    bool m_checking = false;
};
