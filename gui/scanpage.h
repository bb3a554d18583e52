// Page 1: the latest scan and error figures, and the choice between the
// standard and the advanced scan.
#pragma once

#include "gui/baseinfopage.h"

namespace Ui {
class ScanPage;
}

// Page 1 of the scan flow; it records the chosen path and the scan state that its slots receive.
class ScanPage : public BaseInfoPage
{
    Q_OBJECT

public:
    ScanPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~ScanPage() override;

    bool isScanning() const { return scanning; }
    bool isStandard() const { return standard; }

public slots:
    void setTheme();
    // Rewrites both error counters; setTexts, showEvent, on_scanFinished and on_repairFinished
    // call it as well.
    void on_updateErrorsNumber();
    void on_problemDetected(const Tidy::RProblem &problem) override;
    void on_problemRepaired(const Tidy::RProblem &problem) override;
    void on_repairFinished() override;
    void on_scanAdvancedButton_clicked();
    void on_scanStandardButton_clicked();
    void on_scanNowButton_clicked();
    void on_scanStandardLabelEntered();
    void on_scanStandardLabelLeft();
    void on_scanStandardLabelPressed();
    void on_scanAdvancedLabelEntered();
    void on_scanAdvancedLabelLeft();
    void on_scanAdvancedLabelPressed();
    void on_scanStarted() override;
    void on_scanFinished() override;
    void on_scanCanceled() override;

protected:
    void setTexts() override;
    void showEvent(QShowEvent *event) override;

private:
    void showLatestScan();

    Ui::ScanPage *ui;
    bool scanning = false;
    // True until the advanced path is taken; showEvent uses it to choose page 2 or page 3 during a
    // running scan.
    bool standard = true;
};
