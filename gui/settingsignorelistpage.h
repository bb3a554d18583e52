// The ignore list: paths the scans do not report; entries are taken off
// the list here.
#pragma once

#include "gui/baseinfopage.h"

#include <memory>

namespace Ui {
// Generated form class, completed in the .cpp.
class SettingsIgnoreListPage;
}
class QItemSelection;
class QStandardItemModel;

// Settings subpage that lists ignored paths and removes the selected ones.
class SettingsIgnoreListPage : public BaseInfoPage
{
    Q_OBJECT

public:
    SettingsIgnoreListPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~SettingsIgnoreListPage() override;

public slots:
    void setTheme();

private slots:
    void on_removeButton_clicked();
    void on_backButton_clicked();
    // Both selection arguments are unused; any change just rechecks the Remove button.
    void on_listSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void on_ignoreListLabelPressed();

protected:
    void setTexts() override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void updateRemoveButton();

    // unique_ptr deletes the form; the destructor is defaulted in the .cpp, where
    // Ui::SettingsIgnoreListPage is a complete type.
    std::unique_ptr<Ui::SettingsIgnoreListPage> ui;
    // Parented to the page, which owns it; created in the constructor.
    QStandardItemModel *model;
};
