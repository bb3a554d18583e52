/*
 * Shows the general options as check boxes plus a language choice, each tied to a settings key.
 * The boxes are read through the checkKeys table, and each click writes its key at once, so there
 * is no apply step. Reset restores the defaults and rereads everything. The language combo lists
 * the translation files in the resources folder, named through an optional languages.lst, and a
 * choice is posted to the application as a SetLanguageEvent instead of being applied here.
 */
#include "gui/settingsstandardpage.h"

#include "app/branding.h"
#include "app/events.h"
#include "app/log.h"
#include "app/settings.h"
#include "app/theme.h"
#include "gui/mainwindow.h"
#include "ui_settingsstandardpage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTextStream>

namespace {
// Pairs a check box, held as a pointer to a member of the generated Ui class, with its settings
// key, so one table serves both theming and loading. (*ui).*box yields this page's box.
struct CheckKey {
    QCheckBox *Ui::SettingsStandardPage::*box;
    const char *key;
};
// In the order the page reads them.
const CheckKey checkKeys[] = {
    {&Ui::SettingsStandardPage::closeAfterRepairCheck, SettingsKey::closeAfterRepair},
    {&Ui::SettingsStandardPage::minimizeCheck, SettingsKey::minimizeWhileScanning},
    {&Ui::SettingsStandardPage::minimizeToTrayCheck, SettingsKey::minimizeToTrayWhileScanning},
    {&Ui::SettingsStandardPage::autoRepairCheck, SettingsKey::autoRepair},
    {&Ui::SettingsStandardPage::repairUntilCleanCheck, SettingsKey::repairUntilClean},
    {&Ui::SettingsStandardPage::backupCheck, SettingsKey::createBackup},
    {&Ui::SettingsStandardPage::autoUpdateCheck, SettingsKey::autoUpdate},
};
} // namespace

SettingsStandardPage::SettingsStandardPage(ScanConsumer *consumer, QWidget *mainWindow,
                                           QWidget *parent)
    : BaseInfoPage(QStringLiteral("background_2"), consumer, mainWindow, parent)
    , ui(new Ui::SettingsStandardPage)
{
    ui->setupUi(this);
    setTexts();
    setTheme();
    populateData();
    connect(ui->standardSettingsLabel, &CH::GUI::PushLabel::press, this,
            &SettingsStandardPage::on_standardSettingsLabelPressed);
}

SettingsStandardPage::~SettingsStandardPage() = default;

void SettingsStandardPage::setTexts()
{
    ui->label->setText(MainWindow::pageTitle(MainWindow::SettingsStandardPageIndex));
    ui->pageTitleLabel->setText(tr("Standard Settings").toUpper());
    ui->pageDescrLabel->setText(tr("Here you choose your Standard Settings"));
    ui->standardSettingsLabel->setText(tr("Standard Settings"));
    ui->languagesLabel->setText(tr("Choose language"));
    ui->closeAfterRepairCheck->setText(tr("Close program after repair"));
    ui->minimizeCheck->setText(tr("Minimize program while scanning for errors"));
    ui->minimizeToTrayCheck->setText(tr("Minimize program to tray"));
    ui->autoRepairCheck->setText(tr("Repair errors automatically"));
    ui->repairUntilCleanCheck->setText(tr("Repair until a new scan finds nothing more"));
    ui->backupCheck->setText(tr("Create backup before repairing errors"));
    ui->autoUpdateCheck->setText(tr("Check for update automatically"));
    ui->resetLabel->setText(tr("Reset settings"));
}

void SettingsStandardPage::setTheme()
{
    CH::GUI::Theme *theme = CH::GUI::Theme::instance();
    const CH::GUI::ThemeContext context = theme->context(QStringLiteral("settings"));
    setBackground(QStringLiteral("background_2"));
    context.apply(QStringLiteral("caption_text"), ui->label);
    ui->settingsSymbolLabel->setPixmap(theme->pixmap(QStringLiteral("settings_symbole")));
    context.apply(QStringLiteral("header_text"), ui->pageTitleLabel);
    context.apply(QStringLiteral("text"), ui->pageDescrLabel);
    ui->backButton->setImages(QStringLiteral("switch"));
    context.apply(QStringLiteral("header_text"), ui->standardSettingsLabel);
    context.apply(QStringLiteral("text"), ui->languagesLabel);
    context.apply(QStringLiteral("text"), ui->languageCombo);
    for (const CheckKey &entry : checkKeys)
        context.apply(QStringLiteral("text"), (*ui).*entry.box);
    ui->resetButton->setImages(QStringLiteral("restore"));
    context.apply(QStringLiteral("hint_text"), ui->resetLabel);
}

void SettingsStandardPage::showEvent(QShowEvent *event)
{
    ui->backButton->setChecked(true);
    BaseInfoPage::showEvent(event);
}

void SettingsStandardPage::populateData()
{
    {
        // The block ends this Settings object before populateLanguagesCombo creates its own.
        Settings settings;
        for (const CheckKey &entry : checkKeys)
            ((*ui).*entry.box)->setChecked(settings.valueOrDefault(entry.key).toBool());
    }
    populateLanguagesCombo();
}

QHash<QString, QString> SettingsStandardPage::readLanguageList(const QString &path)
{
    QHash<QString, QString> entries;
    QFile file(path);
    // A missing or unreadable list gives an empty hash, and every language then shows its English
    // name from QLocale.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Blank lines are counted too, so the logged number matches the line in the file.
        ++lineNumber;
        if (line.trimmed().isEmpty())
            continue;
        // Fields after the second are ignored. value() returns an empty string for a missing
        // field, so a line without '|' has an empty shown text and is skipped.
        const QStringList fields = line.split(QLatin1Char('|'));
        const QString key = fields.value(0).trimmed();
        const QString shown = fields.value(1).trimmed();
        if (fields.size() < 2 || key.isEmpty() || shown.isEmpty()) {
            CH::Log::info(QStringLiteral("Language list %1: line %2 skipped")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(lineNumber));
            continue;
        }
        // The line "German | Deutsch" maps German to "Deutsch (German)". A repeated key keeps the
        // later line.
        entries.insert(key, QStringLiteral("%1 (%2)").arg(shown, key));
    }
    return entries;
}

QString SettingsStandardPage::languageCode(const QString &fileName)
{
    // mid(3) drops the three-character prefix ui_ and left() cuts at the first dot: ui_pt_BR.qm
    // gives pt_BR.
    const QString rest = fileName.mid(3);
    return rest.left(rest.indexOf(QLatin1Char('.')));
}

void SettingsStandardPage::populateLanguagesCombo()
{
    const QString folder = resourcesPath();
    const QHash<QString, QString> names =
        readLanguageList(QDir(folder).filePath(QStringLiteral("languages.lst")));
    ui->languageCombo->clear();
    // Only files matching ui_*.qm count, sorted by file name without regard to case, so the combo
    // order follows file names, not shown names.
    const QStringList files = QDir(folder).entryList({QStringLiteral("ui_*.qm")}, QDir::Files,
                                                     QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        const QString code = languageCode(file);
        // The English language name is the lookup key into languages.lst. de_DE gives German,
        // shown as the list's text for German, or as plain German if the list lacks it. nl_BE is
        // named Flemish here because QLocale reports it as Dutch.
        const QString name = code == QLatin1String("nl_BE")
                                 ? QStringLiteral("Flemish")
                                 : QLocale::languageToString(QLocale(code).language());
        // The item data holds the code, which is what Settings stores and what the language event
        // carries.
        ui->languageCombo->addItem(names.value(name, name), code);
    }
    const QString stored = Settings().valueOrDefault(SettingsKey::language).toString();
    // The stored code must match exactly, including case. With no match the combo stays on its
    // first item.
    const int index = ui->languageCombo->findData(stored, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->languageCombo->setCurrentIndex(index);
    // The flag is set only after filling, so the index changes caused by addItem during the first
    // fill post no language event.
    languagesPopulated = true;
}

void SettingsStandardPage::on_resetButton_clicked()
{
    // The defaults are written first, and then populateData moves every box and the combo to them.
    Settings().resetToDefaults();
    populateData();
}

void SettingsStandardPage::on_languageCombo_currentIndexChanged(int index)
{
    if (!languagesPopulated)
        return;
    const QString code = ui->languageCombo->itemData(index).toString();
    // Posting queues the event on the application object, so the switch happens after this slot
    // returns.
    QCoreApplication::postEvent(QCoreApplication::instance(), new CH::SetLanguageEvent(code));
}

void SettingsStandardPage::on_autoUpdateCheck_clicked(bool checked)
{
    Settings().setValue(SettingsKey::autoUpdate, checked);
    // This option is the only one that also emits a signal; the other boxes just store their key.
    emit setAutoUpdate(checked);
}

void SettingsStandardPage::on_backupCheck_clicked(bool checked)
{
    Settings().setValue(SettingsKey::createBackup, checked);
}

void SettingsStandardPage::on_autoRepairCheck_clicked(bool checked)
{
    Settings().setValue(SettingsKey::autoRepair, checked);
}

void SettingsStandardPage::on_repairUntilCleanCheck_clicked(bool checked)
{
    Settings().setValue(SettingsKey::repairUntilClean, checked);
}

void SettingsStandardPage::on_minimizeToTrayCheck_clicked(bool checked)
{
    Settings().setValue(SettingsKey::minimizeToTrayWhileScanning, checked);
}

void SettingsStandardPage::on_minimizeCheck_clicked(bool checked)
{
    Settings().setValue(SettingsKey::minimizeWhileScanning, checked);
}

void SettingsStandardPage::on_closeAfterRepairCheck_clicked(bool checked)
{
    Settings().setValue(SettingsKey::closeAfterRepair, checked);
}

void SettingsStandardPage::on_backButton_clicked()
{
    switchPage(MainWindow::SettingsPageIndex);
}

void SettingsStandardPage::on_standardSettingsLabelPressed()
{
    switchPage(MainWindow::SettingsPageIndex);
}
