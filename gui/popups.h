// The popups over the main window: the start-up invitation to scan, the
// repair progress and the repair done message.
#pragma once

#include "gui/baseinfopage.h"
#include "gui/progressbar.h"

#include <QPointer>

namespace Ui {
class PopupStartup;
class PopupRepairProgress;
class PopupRepairDone;
} // namespace Ui

// The window flags of the popups.
inline constexpr Qt::WindowFlags PopupFlags =
        Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint;

// Offered when the window is first shown: starts a full scan.
class PopupStartup : public BaseInfoPage
{
    Q_OBJECT

public:
    // parent: the window the popup lies over (the active window, else
    // mainWindow).
    PopupStartup(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~PopupStartup() override;

signals:
    void closed();

public slots:
    void setTheme();
    void on_dontShowCheckBox_clicked(bool checked);
    void on_closeButton_clicked();
    void on_bigCloseButton_clicked();
    void on_scanButton_clicked();

protected:
    void setTexts() override;

private:
    Ui::PopupStartup *ui;
};

// Covers the result page while a repair runs.
class PopupRepairProgress : public BaseInfoPage
{
    Q_OBJECT

public:
    PopupRepairProgress(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~PopupRepairProgress() override;

    CH::GUI::ProgressBar *progressBar() const { return m_progressBar; }

public slots:
    void setTheme();

protected:
    void setTexts() override;

private:
    Ui::PopupRepairProgress *ui;
    QPointer<CH::GUI::ProgressBar> m_progressBar;
};

// Shown after a full repair that left no problem.
class PopupRepairDone : public BaseInfoPage
{
    Q_OBJECT

public:
    PopupRepairDone(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~PopupRepairDone() override;

signals:
    void closed();

public slots:
    void setTheme();
    void on_bigCloseButton_clicked();
    void on_closeButton_clicked();

protected:
    void setTexts() override;

private:
    Ui::PopupRepairDone *ui;
};
