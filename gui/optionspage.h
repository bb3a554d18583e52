// The programs that start at logon, switched off and on with their check
// boxes and the Apply button.
#pragma once

#include "gui/baseinfopage.h"

#include <QPointer>
#include <memory>

namespace Ui {
class OptionsPage;
}
namespace Tidy {
class RStartupManager;
}
class StartupItemsTreeWidget;

class OptionsPage : public BaseInfoPage
{
    Q_OBJECT

public:
    OptionsPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~OptionsPage() override;

    StartupItemsTreeWidget *tree() const;

public slots:
    void setTheme();

private slots:
    void on_applyButton_clicked();

protected:
    void setTexts() override;
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::OptionsPage> ui;
    QPointer<Tidy::RStartupManager> manager;
};
