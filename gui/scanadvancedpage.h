// Page 3: the categories of an advanced scan, then its progress.
#pragma once

#include "gui/baseinfopage.h"
#include "gui/pagetools.h"
#include "gui/progressbar.h"

#include <QPointer>

// Only forward-declared, so this header can keep QCheckBox pointers without including the widget
// header.
class QCheckBox;

namespace Ui {
class ScanAdvancedPage;
}

// Advanced scan page. Its scan state and progress bar are exposed to callers through the two
// accessors below.
class ScanAdvancedPage : public BaseInfoPage
{
    Q_OBJECT

public:
    ScanAdvancedPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~ScanAdvancedPage() override;

    bool isScanning() const { return scanning; }
    // Returns null once the bar widget is deleted, because the member is a QPointer.
    CH::GUI::ProgressBar *progressBar() const { return m_progressBar; }

public slots:
    void setTheme();
    // Slots named on_<object>_<signal> follow Qt's connectSlotsByName convention, so the generated
    // form's setupUi wires them to the widgets with those names.
    void on_allCheck_clicked(bool checked);
    // Each category check box has its own stateChanged slot, which receives the Qt::CheckState as
    // an int.
    void on_emptyKeysCheck_stateChanged(int state);
    void on_helpCheck_stateChanged(int state);
    void on_uninstallCheck_stateChanged(int state);
    void on_fontsCheck_stateChanged(int state);
    void on_sharesCheck_stateChanged(int state);
    void on_soundSchemesCheck_stateChanged(int state);
    void on_startupItemsCheck_stateChanged(int state);
    void on_appPathCheck_stateChanged(int state);
    void on_fileRefCheck_stateChanged(int state);
    void on_fileAssociationCheck_stateChanged(int state);
    void on_sharedDllCheck_stateChanged(int state);
    void on_invalidClassesCheck_stateChanged(int state);
    void on_typeLibCheck_stateChanged(int state);
    void on_comCheck_stateChanged(int state);
    void on_scanNowButton_clicked();
    void on_backButton_clicked();
    void on_scanStarted() override;
    void on_scanFinished() override;
    void on_scanCanceled() override;
    void on_scanProblemType(Tidy::ProblemType type) override;
    void on_testObject(const QString &object) override;
    void on_problemDetected(const Tidy::RProblem &problem) override;

protected:
    void setTexts() override;
    void showEvent(QShowEvent *event) override;

private:
    void loadChecks();
    void storeChecks();
    void setScanButton(bool cancel);
    void endScan();

    // Generated form class; the page reaches all its widgets through it.
    Ui::ScanAdvancedPage *ui;
    QList<QCheckBox *> checks;
    // The same per-category progress rows helper that the standard scan page drives with init,
    // reset, setCurrent and setFound.
    PageTools::ProgressRows rows;
    // Guarded pointer: it reads as null after the ProgressBar widget is deleted, so it never
    // dangles.
    QPointer<CH::GUI::ProgressBar> m_progressBar;
    bool scanning = false;
    bool backPressed = false;
    bool loading = false;
};
