// Page 2: the progress of a standard scan (all categories).
#pragma once

#include "gui/baseinfopage.h"
#include "gui/pagetools.h"
#include "gui/progressbar.h"

#include <QPointer>

namespace Ui {
class ScanStandardPage;
}

// Page 2: it reacts to the scan signals and owns the progress animation while a scan runs.
class ScanStandardPage : public BaseInfoPage
{
    Q_OBJECT

public:
    ScanStandardPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~ScanStandardPage() override;

    // The progress animation; null while none runs.
    CH::GUI::ProgressBar *progressBar() const { return m_progressBar; }

public slots:
    void setTheme();
    void on_backButton_clicked();
    void on_cancelScanButton_clicked();
    void on_scanStarted() override;
    void on_scanFinished() override;
    void on_scanCanceled() override;
    void on_scanProblemType(Tidy::ProblemType type) override;
    void on_testObject(const QString &object) override;
    void on_problemDetected(const Tidy::RProblem &problem) override;

protected:
    void setTexts() override;
    void showEvent(QShowEvent *event) override;
    // Hiding stops the animation; showing recreates it if a scan is still running.
    void hideEvent(QHideEvent *event) override;

private:
    void stopAnimation();

    Ui::ScanStandardPage *ui;
    // Per-type progress rows whose captions are indexed by ProblemType.
    PageTools::ProgressRows rows;
    // Reads null after stopAnimation deletes the bar.
    QPointer<CH::GUI::ProgressBar> m_progressBar;
};
