// Page 0: the PC status, the latest scan, the error figures, and buttons
// to scan and to repair.
#pragma once

#include "gui/baseinfopage.h"

namespace Ui {
class HomePage;
}

class HomePage : public BaseInfoPage
{
    Q_OBJECT

public:
    HomePage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~HomePage() override;

public slots:
    void setTheme();
    void on_updateErrorsNumber();
    void on_scanFinished() override;
    void on_problemDetected(const Tidy::RProblem &problem) override;
    void on_problemRepaired(const Tidy::RProblem &problem) override;
    void on_repairFinished() override;
    void on_repairButton_clicked();
    void on_scanButton_clicked();
    void on_scanLabelEntered();
    void on_scanLabelLeft();

protected:
    void setTexts() override;
    void showEvent(QShowEvent *event) override;

private:
    void showStatus();
    void showLatestScan();

    Ui::HomePage *ui;
};
