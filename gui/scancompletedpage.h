// Page 4: the problems found, the ignore action and the repair.
#pragma once

#include "gui/baseinfopage.h"
#include "gui/popups.h"

#include <QModelIndex>
#include <QPointer>
#include <QTimer>

#include <functional>

class ResultTreeWidget;

namespace Ui {
class ScanCompletedPage;
}

class ScanCompletedPage : public BaseInfoPage
{
    Q_OBJECT

public:
    // How long the repair progress popup stays at least.
    static constexpr int MinimumPopupMs = 5000;

    ScanCompletedPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~ScanCompletedPage() override;

    // The monotonic clock (milliseconds) that times the progress popup;
    // tests replace it. An empty function restores the steady clock.
    void setClock(std::function<qint64()> clock);

    ResultTreeWidget *tree() const;
    PopupRepairProgress *progressPopup() const { return m_progressPopup; }
    PopupRepairDone *donePopup() const { return m_donePopup; }
    // Pending call of on_repairFinished() while the popup has time left.
    const QTimer &repairFinishedRetry() const { return m_retry; }

public slots:
    void setTheme();
    void popupClosed();
    void popupDoneClosed();
    void on_treeWidget_clicked(const QModelIndex &index);
    void on_repairNowButton_clicked();
    void on_scanFinished() override;
    void on_repairStarted() override;
    void on_repairFinished() override;

protected:
    void setTexts() override;

private:
    QPoint popupPosition(QWidget *popupParent) const;
    void showPcStatus();

    Ui::ScanCompletedPage *ui;
    QPointer<PopupRepairProgress> m_progressPopup;
    QPointer<PopupRepairDone> m_donePopup;
    std::function<qint64()> m_clock;
    qint64 m_popupShownAt = 0;
    QTimer m_retry;
};
