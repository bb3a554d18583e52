// Reverse Repair: the backups of earlier repairs, restored or removed.
#pragma once

#include "gui/baseinfopage.h"

#include <memory>

namespace Ui {
class ReverseRepairPage;
}
class QItemSelection;
class ReverseRepairTableWidget;

// The page whose form, held in ui, contains the backup table and the restore and remove buttons.
class ReverseRepairPage : public BaseInfoPage
{
    Q_OBJECT

public:
    ReverseRepairPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~ReverseRepairPage() override;

    ReverseRepairTableWidget *table() const;

signals:
    void updateErrorsNumber();

public slots:
    // Re-applies the page background, label styles, table selection brush and button images from
    // the theme.
    void setTheme();
    void checkBackup();
    // Runs checkBackup, which reloads the backup table after a repair.
    void on_repairFinished() override;

private slots:
    void on_removeButton_clicked();
    void on_restoreButton_clicked();
    void on_listSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void on_leaveRestoreButton();

protected:
    void setTexts() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Enables both buttons only while a row is selected in a non-empty table.
    void updateButtons();
    int selectedRow() const;

    // Owns the generated form; it is freed with the page.
    std::unique_ptr<Ui::ReverseRepairPage> ui;
};
