// The general options and the language of the program.
#pragma once

#include "gui/baseinfopage.h"

#include <QList>
#include <QPair>
#include <memory>

namespace Ui {
class SettingsStandardPage;
}

class SettingsStandardPage : public BaseInfoPage
{
    Q_OBJECT

public:
    SettingsStandardPage(ScanConsumer *consumer, QWidget *mainWindow, QWidget *parent = nullptr);
    ~SettingsStandardPage() override;

    // The entries of a language list file, name as Qt's locale spells it in
    // English to the text shown; lines without "|" and with an empty field
    // are skipped.
    static QHash<QString, QString> readLanguageList(const QString &path);
    // The code of a translation file name: ui_de_DE.qm gives de_DE.
    static QString languageCode(const QString &fileName);

signals:
    void setAutoUpdate(bool on);

public slots:
    void setTheme();
    void populateData();
    void populateLanguagesCombo();

private slots:
    void on_resetButton_clicked();
    void on_languageCombo_currentIndexChanged(int index);
    void on_autoUpdateCheck_clicked(bool checked);
    void on_backupCheck_clicked(bool checked);
    void on_autoRepairCheck_clicked(bool checked);
    void on_repairUntilCleanCheck_clicked(bool checked);
    void on_minimizeToTrayCheck_clicked(bool checked);
    void on_minimizeCheck_clicked(bool checked);
    void on_closeAfterRepairCheck_clicked(bool checked);
    void on_backButton_clicked();
    void on_standardSettingsLabelPressed();

protected:
    void setTexts() override;
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::SettingsStandardPage> ui;
    bool languagesPopulated = false;
};
