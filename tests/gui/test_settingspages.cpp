// The settings, schedule, ignore-list, start-up and Reverse Repair pages,
// driven on xcb against a copy of a wineboot prefix, with the real
// application object (language switches) and the peakpace program (repair,
// ignore list) working on the same data folders.
#include "app/application.h"
#include "app/branding.h"
#include "app/settings.h"
#include "app/theme.h"
#include "gui/mainwindow.h"
#include "gui/optionspage.h"
#include "gui/reverserepairpage.h"
#include "gui/reverserepairtablewidget.h"
#include "gui/settingsignorelistpage.h"
#include "gui/settingspage.h"
#include "gui/settingsscheduledscanpage.h"
#include "gui/settingsstandardpage.h"
#include "gui/startupitemstreewidget.h"
#include "gui/switchpageevent.h"
#include "platform/target.h"
#include "platform/wine/wine_prefix.h"
#include "repair/backupfiles.h"
#include "repair/scanconsumer.h"
#include "repair/setfile.h"
#include "support/messageboxes.h"
#include "support/testsupport.h"
#include "support/wineprefix.h"

#include <QAbstractButton>
#include <QBitArray>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimeEdit>

#include <memory>

namespace {

// Points at the application object built in main before the tests run; tests use it to set the
// target folder and to read the active language after combo changes.
CH::Application *application = nullptr;
// Set in main from a TempDataFolders object declared before the application, so it outlives both
// the application and the test object; initTestCase fails at once if it is not valid.
TestSupport::TempDataFolders *folders = nullptr;

// Per-user Run key where the startup tests add the PPTool value with wine reg; the doubled
// backslashes are C++ escapes, so the key itself holds single ones.
const QString kUserRun =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
// After a startup entry is switched off, the tests expect a subkey of this key named after the
// entry, holding its command; switching it on again must delete that subkey.
const QString kStartupReg =
    QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Shared Tools\\MSConfig\\startupreg");

// Stands in for the main window: records the pages asked for.
class PageHost : public QWidget
{
public:
    // Page numbers in the order their SwitchPageEvents arrived; the hub test clears this list
    // before clicking and then compares it as a whole.
    QList<int> pages;

protected:
    // Only events whose type matches SwitchPageEvent::eventType() are recorded, so other custom
    // events cannot add stray numbers to the list.
    void customEvent(QEvent *event) override
    {
        if (event->type() == SwitchPageEvent::eventType())
            pages.append(static_cast<SwitchPageEvent *>(event)->page());
    }
};

// Searches all descendants of the page by object name. A missing widget logs a warning naming it
// and yields nullptr, so a renamed widget shows up in the log next to the failure that follows.
template <typename T>
T *child(QWidget *page, const char *name)
{
    T *widget = page->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no %s", name);
    return widget;
}

// Runs wineserver with WINEPREFIX set to the copied prefix. The tests pass -p to keep a server
// running on the prefix and -k to stop it. If wineserver is not on PATH, a fixed install path is
// used instead.
bool runWineServer(const QString &prefixDir, const QStringList &arguments)
{
    QString server = QStandardPaths::findExecutable(QStringLiteral("wineserver"));
    if (server.isEmpty())
        server = QStringLiteral("/usr/lib/wine/wineserver64");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), prefixDir);
    process.setProcessEnvironment(env);
    process.start(server, arguments);
    // Returns true only when the process finishes within 60 s and exits with code 0; a timeout or
    // a failed start returns false before the exit code is read.
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

} // namespace

// One instance runs every slot in declaration order, and the pages built in initTestCase are
// shared across slots. Later slots rely on earlier ones: the language switch uses the combo that
// languageList filled, and the refused-switch test expects PPTool to be switched on, as
// startupSwitchOffAndOn leaves it.
class TestSettingsPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void hubNavigatesAndChecksForUpdate();
    void standardCheckBoxesStoreTheirKeys_data();
    void standardCheckBoxesStoreTheirKeys();
    void resetRestoresDefaults();
    void languageList();
    void languageSwitchRetranslatesEveryPage();
    void scheduleDefaultsAndEnabling_data();
    void scheduleDefaultsAndEnabling();
    void scheduleApply_data();
    void scheduleApply();
    void ignoreListRemovesEntries();
    void startupSwitchOffAndOn();
    void startupRefusedSwitchKeepsList();
    void reverseRepairRestoresCliRepair();
    void reverseRepairDamagedBackups();
    void pagesInMainWindow();

private:
    // Opens the prefix again and makes it the current target, so registry files that Wine changed
    // on disk are read afresh.
    void reopenTarget();
    // Runs Wine's reg command inside the prefix; the tests treat a false result from a query as
    // meaning the value is absent.
    bool wineReg(const QStringList &arguments, QString *output = nullptr);
    // exitCode stays -1 when the program timed out or did not exit normally, so a comparison with
    // 0 catches both cases.
    struct Run {
        int exitCode = -1;
        QString out;
    };
    // Runs the command-line program on the same prefix and data folders the pages use, so both
    // sides see one state.
    Run peakpace(const QStringList &arguments);
    // The six pages in a fixed order, used in initTestCase to hide all of them before the host is
    // shown.
    QList<QWidget *> allPages() const;

    std::unique_ptr<TestSupport::WinePrefixCopy> m_prefix;
    // The pages are reset before the consumer and the host they were built with, so no page
    // outlives the objects handed to its constructor.
    std::unique_ptr<PageHost> m_host;
    std::unique_ptr<ScanConsumer> m_consumer;
    std::unique_ptr<SettingsPage> m_hub;
    std::unique_ptr<SettingsStandardPage> m_standard;
    std::unique_ptr<SettingsScheduledScanPage> m_schedule;
    std::unique_ptr<SettingsIgnoreListPage> m_ignore;
    std::unique_ptr<OptionsPage> m_options;
    std::unique_ptr<ReverseRepairPage> m_reverse;
};

// The prefix copy is made and opened as the target before the application is pointed at it and
// initialised. The language is stored as en_GB so that later text comparisons are in English.
void TestSettingsPages::initTestCase()
{
    QVERIFY(folders->isValid());
    m_prefix = std::make_unique<TestSupport::WinePrefixCopy>();
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->error()));
    reopenTarget();
    application->setTargetDir(m_prefix->dir());
    QVERIFY(application->initialize(true));
    QVERIFY(application->theme());
    QVERIFY(!CH::GUI::Theme::instance()->pixmap(QStringLiteral("settings_symbole")).isNull());
    Settings().setValue(QLatin1String(SettingsKey::language), QStringLiteral("en_GB"));

    m_host = std::make_unique<PageHost>();
    m_host->resize(800, 450);
    m_consumer = std::make_unique<ScanConsumer>();
    m_hub = std::make_unique<SettingsPage>(m_consumer.get(), m_host.get());
    m_standard = std::make_unique<SettingsStandardPage>(m_consumer.get(), m_host.get());
    m_schedule = std::make_unique<SettingsScheduledScanPage>(m_consumer.get(), m_host.get());
    m_ignore = std::make_unique<SettingsIgnoreListPage>(m_consumer.get(), m_host.get());
    m_options = std::make_unique<OptionsPage>(m_consumer.get(), m_host.get());
    m_reverse = std::make_unique<ReverseRepairPage>(m_consumer.get(), m_host.get());
    // Hidden at the start so that each test shows only the page it drives and hides it again
    // afterwards.
    for (QWidget *page : allPages())
        page->hide();
    m_host->show();
    // Clicks on xcb need a mapped window, so the tests wait here until the host is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

// Resets in the reverse order of creation in initTestCase.
void TestSettingsPages::cleanupTestCase()
{
    m_reverse.reset();
    m_options.reset();
    m_ignore.reset();
    m_schedule.reset();
    m_standard.reset();
    m_hub.reset();
    m_consumer.reset();
    m_host.reset();
}

QList<QWidget *> TestSettingsPages::allPages() const
{
    return {m_hub.get(), m_standard.get(), m_schedule.get(),
            m_ignore.get(), m_options.get(), m_reverse.get()};
}

void TestSettingsPages::reopenTarget()
{
    std::string error;
    // On failure, open fills error and returns an empty target, and the QVERIFY2 reports that
    // text.
    auto target = platform::WinePrefix::open(m_prefix->dir().toStdString(), error);
    QVERIFY2(target, error.c_str());
    platform::setCurrentTarget(target);
}

// Prepends "reg", so the arguments are those of the reg command, for example {"query", key, "/v",
// name}.
bool TestSettingsPages::wineReg(const QStringList &arguments, QString *output)
{
    return m_prefix->runWine(QStringList{QStringLiteral("reg")} + arguments, output);
}

// Passes --wineprefix with the copied prefix ahead of the caller's arguments and sets
// WINEDEBUG=-all to silence Wine's debug channels, so the captured text is mostly the program's
// own.
TestSettingsPages::Run TestSettingsPages::peakpace(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PEAKPACE_PATH),
                  QStringList{QStringLiteral("--wineprefix"), m_prefix->dir()} + arguments);
    Run run;
    // After 300 s the process is killed and reaped, and the Run is returned as it was built:
    // exitCode -1 and empty output.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash also gives -1, so tests cannot tell it apart from a timeout; both fail the
    // comparison with 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Standard output comes first, then standard error, so the tests' contains() checks search
    // both streams.
    run.out = QString::fromUtf8(process.readAllStandardOutput())
              + QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Two buttons and one label are clicked; the label shows that captions navigate too. Each click
// must post its page number to the host.
void TestSettingsPages::hubNavigatesAndChecksForUpdate()
{
    SettingsPage *page = m_hub.get();
    page->show();
    m_host->pages.clear();
    QTest::mouseClick(child<QAbstractButton>(page, "standardSettingsButton"), Qt::LeftButton);
    QTest::mouseClick(child<QLabel>(page, "ignoreListLabel"), Qt::LeftButton);
    QTest::mouseClick(child<QAbstractButton>(page, "schedScanButton"), Qt::LeftButton);
    // QTRY_COMPARE keeps running the event loop until the list matches, so switch events that
    // arrive later still count.
    QTRY_COMPARE(m_host->pages, (QList<int>{7, 8, 9}));

    // Hovering a caption shows its button's hint.
    auto *hint = child<QLabel>(page, "ignoreListDescrLabel");
    QVERIFY(hint->text().isEmpty());
    // The hover slots are called by name instead of moving the mouse, so the hint depends only on
    // what these slots do.
    QVERIFY(QMetaObject::invokeMethod(page, "on_ignoreListLabelEntered"));
    QCOMPARE(hint->text(), QStringLiteral("List of errors you do not wish to correct"));
    QVERIFY(QMetaObject::invokeMethod(page, "on_ignoreListLabelLeft"));
    QVERIFY(hint->text().isEmpty());

    // One click must emit startUpdate exactly once and disable the button while the check runs.
    // The stopped slot then re-enables it, and its flag picks the label text: true gives
    // available, false gives installed.
    QSignalSpy start(page, &SettingsPage::startUpdate);
    auto *button = child<QAbstractButton>(page, "updateButton");
    auto *state = child<QLabel>(page, "updateStateLabel");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(start.count(), 1);
    QVERIFY(!button->isEnabled());
    QCOMPARE(state->text(), QStringLiteral("Checking For Update"));
    page->on_updateStopped(true);
    QVERIFY(button->isEnabled());
    QCOMPARE(state->text(), QStringLiteral("Update is available"));
    page->on_updateStopped(false);
    QCOMPARE(state->text(), QStringLiteral("Latest version is Installed"));
    page->hide();
}

// Each row names a checkbox, the settings key it writes and its state after resetToDefaults; only
// the backup and autoUpdate boxes start checked.
void TestSettingsPages::standardCheckBoxesStoreTheirKeys_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("initially");
    QTest::newRow("close") << "closeAfterRepairCheck" << SettingsKey::closeAfterRepair << false;
    QTest::newRow("minimize") << "minimizeCheck" << SettingsKey::minimizeWhileScanning << false;
    QTest::newRow("tray") << "minimizeToTrayCheck" << SettingsKey::minimizeToTrayWhileScanning
                          << false;
    QTest::newRow("autoRepair") << "autoRepairCheck" << SettingsKey::autoRepair << false;
    QTest::newRow("untilClean") << "repairUntilCleanCheck" << SettingsKey::repairUntilClean
                                << false;
    QTest::newRow("backup") << "backupCheck" << SettingsKey::createBackup << true;
    QTest::newRow("autoUpdate") << "autoUpdateCheck" << SettingsKey::autoUpdate << true;
}

void TestSettingsPages::standardCheckBoxesStoreTheirKeys()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(bool, initially);
    // Defaults are restored and copied into the page before each row, so rows do not inherit one
    // another's clicks.
    Settings().resetToDefaults();
    m_standard->populateData();
    m_standard->show();
    auto *check = child<QCheckBox>(m_standard.get(), qPrintable(box));
    QCOMPARE(check->isChecked(), initially);
    QSignalSpy autoUpdate(m_standard.get(), &SettingsStandardPage::setAutoUpdate);
    // The click lands 8 px from the left edge at mid-height, on the box's indicator, whatever the
    // widget's width.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    QCOMPARE(check->isChecked(), !initially);
    QCOMPARE(Settings().value(key), QVariant(!initially));
    // setAutoUpdate is emitted only for the autoUpdate box, and it carries the new checked state.
    QCOMPARE(autoUpdate.count(), key == QLatin1String(SettingsKey::autoUpdate) ? 1 : 0);
    if (autoUpdate.count())
        QCOMPARE(autoUpdate.first().first().toBool(), !initially);
    m_standard->hide();
}

// A click writes an explicit value for the backup key. Reset must re-check the box and remove the
// key from storage, not merely store the default.
void TestSettingsPages::resetRestoresDefaults()
{
    m_standard->show();
    auto *backup = child<QCheckBox>(m_standard.get(), "backupCheck");
    Settings().resetToDefaults();
    m_standard->populateData();
    QTest::mouseClick(backup, Qt::LeftButton, {}, QPoint(8, backup->height() / 2));
    QVERIFY(!backup->isChecked());
    QVERIFY(Settings().contains(QLatin1String(SettingsKey::createBackup)));
    // Defaults are reset in storage and then shown on the page again.
    QTest::mouseClick(child<QAbstractButton>(m_standard.get(), "resetButton"), Qt::LeftButton);
    QVERIFY(backup->isChecked());
    QVERIFY(!Settings().contains(QLatin1String(SettingsKey::createBackup)));
    m_standard->hide();
}

// The combo box lists one entry per translation file, named from the
// language list; junk lines in the list are skipped.
void TestSettingsPages::languageList()
{
    // Lines are Name|NativeName. The empty line, the line with an empty name, the line with no
    // separator and the control-byte line add no entries. A German file copied as ui_nl_BE.qm
    // gives a third translation with no list entry of its own.
    const QString folder = resourcesPath();
    const QString list = folder + QStringLiteral("languages.lst");
    const QString flemish = folder + QStringLiteral("ui_nl_BE.qm");
    QFile::remove(list);
    // QFile::copy does not overwrite an existing target, so a file left behind would make the copy
    // below fail.
    QFile::remove(flemish); // left by an interrupted run
    QVERIFY(QFile::copy(folder + QStringLiteral("ui_de_DE.qm"), flemish));
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // German appears twice; the expected text "Deutsch (German)" shows that the later,
        // space-padded line is the one used, with its fields trimmed.
        file.write("English|English\n\n|Leer\nno separator here\nGerman|\xc3\x9c" "bersetzt\n"
                   "\x01\x02|\n German | Deutsch \nFlemish|Vlaams\n");
    }
    m_standard->populateLanguagesCombo();
    auto *combo = child<QComboBox>(m_standard.get(), "languageCombo");
    QStringList texts, codes;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
        codes << combo->itemData(i).toString();
    }
    // One code per translation file, ordered by code. The current entry is still en_GB, the
    // language stored in initTestCase.
    QCOMPARE(codes, (QStringList{"de_DE", "en_GB", "nl_BE"}));
    QCOMPARE(texts, (QStringList{"Deutsch (German)", "English (English)", "Vlaams (Flemish)"}));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("en_GB"));

    // Without the list the bare language names show.
    QVERIFY(QFile::remove(list));
    // Without the list, the entries keep their codes but show only the language name.
    m_standard->populateLanguagesCombo();
    QCOMPARE(combo->itemText(0), QStringLiteral("German"));
    QCOMPARE(combo->itemText(2), QStringLiteral("Flemish"));
    QVERIFY(QFile::remove(flemish));
    // With the copied file gone, the refill must drop back to two entries and keep en_GB selected.
    m_standard->populateLanguagesCombo();
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentData().toString(), QStringLiteral("en_GB"));
    // The refill may queue language changes; waiting lets them run, so the check proves the
    // language did not move away from en_GB.
    QTest::qWait(50); // the refill's language events
    QCOMPARE(application->language(), QStringLiteral("en_GB"));
}

// Uses the combo as languageList left it, with two entries. Selecting German must store the code
// and retranslate all six pages, including pages that are hidden; selecting English brings the
// texts back.
void TestSettingsPages::languageSwitchRetranslatesEveryPage()
{
    auto *combo = child<QComboBox>(m_standard.get(), "languageCombo");
    const int german = combo->findData(QStringLiteral("de_DE"));
    QVERIFY(german >= 0);
    combo->setCurrentIndex(german);
    QTRY_COMPARE(application->language(), QStringLiteral("de_DE"));
    QCOMPARE(Settings().value(QLatin1String(SettingsKey::language)).toString(),
             QStringLiteral("de_DE"));
    // Retranslation follows the language change through events, so the first text check waits with
    // QTRY.
    QTRY_COMPARE(child<QLabel>(m_hub.get(), "standardSettingsLabel")->text(),
                 QStringLiteral("Standardeinstellungen"));
    QCOMPARE(child<QLabel>(m_standard.get(), "pageTitleLabel")->text(),
             QStringLiteral("STANDARDEINSTELLUNGEN"));
    QCOMPARE(child<QAbstractButton>(m_schedule.get(), "mondayCheck")->text(),
             QStringLiteral("Montag"));
    QCOMPARE(child<QLabel>(m_ignore.get(), "removeLabel")->text(), QStringLiteral("Entfernen"));
    QCOMPARE(child<QLabel>(m_options.get(), "label")->text(),
             QStringLiteral("Autostart-Programme"));
    QCOMPARE(child<QLabel>(m_reverse.get(), "actionLabel")->text(),
             QStringLiteral("Wiederherstellen"));

    combo->setCurrentIndex(combo->findData(QStringLiteral("en_GB")));
    QTRY_COMPARE(application->language(), QStringLiteral("en_GB"));
    QTRY_COMPARE(child<QLabel>(m_reverse.get(), "actionLabel")->text(), QStringLiteral("Restore"));
    QCOMPARE(child<QLabel>(m_options.get(), "label")->text(), QStringLiteral("Startup Programs"));
}

// Each row names the radio to pick once scanning is switched on, and whether the weekday boxes
// should then be enabled; only weekly enables them.
void TestSettingsPages::scheduleDefaultsAndEnabling_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<bool>("weekdaysEnabled");
    QTest::newRow("weekly") << "weeklyRadio" << true;
    QTest::newRow("daily") << "dailyRadio" << false;
    QTest::newRow("monthly") << "monthlyRadio" << false;
}

void TestSettingsPages::scheduleDefaultsAndEnabling()
{
    QFETCH(QString, radio);
    QFETCH(bool, weekdaysEnabled);
    Settings settings;
    // The four schedule keys are removed and synced, so the page built next reads the built-in
    // defaults: off, weekly, Monday only, 11:00.
    for (const char *key : {SettingsKey::scheduleActivated, SettingsKey::scheduleMode,
                            SettingsKey::scheduleWeekdays, SettingsKey::scheduleTime})
        settings.remove(QLatin1String(key));
    settings.sync();
    // A new page is built for each row, because the page reads the schedule when it is
    // constructed.
    SettingsScheduledScanPage page(m_consumer.get(), m_host.get());
    page.show();
    auto *activate = child<QCheckBox>(&page, "activateCheck");
    auto *monday = child<QCheckBox>(&page, "mondayCheck");
    QVERIFY(!activate->isChecked());
    QVERIFY(child<QRadioButton>(&page, "weeklyRadio")->isChecked());
    QVERIFY(monday->isChecked());
    QVERIFY(!child<QCheckBox>(&page, "tuesdayCheck")->isChecked());
    QCOMPARE(child<QTimeEdit>(&page, "timeEdit")->time(), QTime(11, 0));
    // While scanning is off, the radios, the time, its label and the weekday boxes are all
    // disabled.
    for (const char *name : {"dailyRadio", "weeklyRadio", "monthlyRadio", "timeEdit",
                             "atTimeLabel", "mondayCheck", "sundayCheck"})
        QVERIFY2(!child<QWidget>(&page, name)->isEnabled(), name);

    // Switching on enables the weekday boxes under the default weekly mode, before any radio is
    // clicked.
    QTest::mouseClick(activate, Qt::LeftButton, {}, QPoint(8, activate->height() / 2));
    QVERIFY(activate->isChecked());
    QVERIFY(monday->isEnabled());
    // The time edit is enabled in every mode; only the weekday boxes depend on the radio.
    auto *choice = child<QRadioButton>(&page, qPrintable(radio));
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
    QVERIFY(choice->isChecked());
    QCOMPARE(monday->isEnabled(), weekdaysEnabled);
    QCOMPARE(child<QWidget>(&page, "sundayCheck")->isEnabled(), weekdaysEnabled);
    QVERIFY(child<QWidget>(&page, "timeEdit")->isEnabled());
    // Switching off and on again follows the chosen radio.
    QTest::mouseClick(activate, Qt::LeftButton, {}, QPoint(8, activate->height() / 2));
    QVERIFY(!monday->isEnabled());
    QTest::mouseClick(activate, Qt::LeftButton, {}, QPoint(8, activate->height() / 2));
    QCOMPARE(monday->isEnabled(), weekdaysEnabled);
}

// Mode numbers as the rows show them: daily 0, weekly 1, monthly 2. In the unknown-mode row, a
// stored 5 leaves no radio checked, and applying saves 0.
void TestSettingsPages::scheduleApply_data()
{
    QTest::addColumn<int>("storedMode");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("appliedMode");
    // Stored mode 1 is weekly; clicking monthly must save 2.
    QTest::newRow("monthly") << 1 << "monthlyRadio" << 2;
    QTest::newRow("daily") << 1 << "dailyRadio" << 0;
    QTest::newRow("weekly") << 0 << "weeklyRadio" << 1;
    QTest::newRow("unknown mode, no radio") << 5 << "" << 0;
}

void TestSettingsPages::scheduleApply()
{
    QFETCH(int, storedMode);
    QFETCH(QString, radio);
    QFETCH(int, appliedMode);
    {
        // This Settings object is closed at the end of the block, before the page is built to read
        // the values.
        Settings settings;
        settings.setValue(QLatin1String(SettingsKey::scheduleActivated), true);
        settings.setValue(QLatin1String(SettingsKey::scheduleMode), storedMode);
        // Bit 2 maps to Wednesday, the box checked below, so bit 0 is Monday. Checking Friday adds
        // bit 4, so the saved array must hold bits 2 and 4.
        QBitArray days(7);
        days.setBit(2);
        settings.setValue(QLatin1String(SettingsKey::scheduleWeekdays), days);
    }
    SettingsScheduledScanPage page(m_consumer.get(), m_host.get());
    page.show();
    if (radio.isEmpty()) {
        for (const char *name : {"dailyRadio", "weeklyRadio", "monthlyRadio"})
            QVERIFY(!child<QRadioButton>(&page, name)->isChecked());
    } else {
        auto *choice = child<QRadioButton>(&page, qPrintable(radio));
        QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
    }
    QVERIFY(child<QCheckBox>(&page, "wednesdayCheck")->isChecked());
    auto *friday = child<QCheckBox>(&page, "fridayCheck");
    // Friday is saved even when the chosen mode disables the weekday boxes: every row expects bit
    // 4.
    friday->setChecked(true);
    child<QTimeEdit>(&page, "timeEdit")->setTime(QTime(6, 45));
    QSignalSpy changed(&page, &SettingsScheduledScanPage::changeSchedule);
    QTest::mouseClick(child<QAbstractButton>(&page, "applyButton"), Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    Settings settings;
    // Apply emits changeSchedule once and writes mode, activation, weekdays and time together;
    // 6:45 must come back unchanged.
    QCOMPARE(settings.value(QLatin1String(SettingsKey::scheduleMode)).toInt(), appliedMode);
    QCOMPARE(settings.value(QLatin1String(SettingsKey::scheduleActivated)).toBool(), true);
    QBitArray expected(7);
    expected.setBit(2);
    expected.setBit(4);
    QCOMPARE(settings.value(QLatin1String(SettingsKey::scheduleWeekdays)).toBitArray(), expected);
    QCOMPARE(settings.value(QLatin1String(SettingsKey::scheduleTime)).toTime(), QTime(6, 45));
}

// A damaged ignore file shows what can be read; removing entries saves the
// file, which the next controller and peakpace read.
void TestSettingsPages::ignoreListRemovesEntries()
{
    // Two registry paths and one file path, stored in the binary form of Tidy::encodeSet.
    const QStringList paths = {QStringLiteral("HKEY_CURRENT_USER\\Software\\A"),
                               QStringLiteral("HKEY_CURRENT_USER\\Software\\B"),
                               QStringLiteral("C:\\windows\\c.dll")};
    // Cutting 3 bytes off the end damages the last encoded string. The consumer must keep the two
    // strings it can still read and drop the cut one.
    QByteArray bytes = Tidy::encodeSet(QSet<QString>(paths.begin(), paths.end()));
    bytes.chop(3); // the last string cut short
    QDir().mkpath(QFileInfo(ScanConsumer::ignoreFilePath()).path());
    {
        QFile file(ScanConsumer::ignoreFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A new consumer reads the damaged file; the shared consumer from initTestCase is not used
    // here.
    ScanConsumer consumer;
    QCOMPARE(consumer.ignored().size(), 2);
    SettingsIgnoreListPage page(&consumer, m_host.get());
    page.show();
    auto *view = child<QListView>(&page, "ignoreListView");
    auto *remove = child<QAbstractButton>(&page, "removeButton");
    QCOMPARE(view->model()->rowCount(), 2);
    QVERIFY(!remove->isEnabled());
    // Set order decides which two paths survive and in which rows, so kept and gone are read from
    // the view rather than named in advance.
    const QString kept = view->model()->index(1, 0).data().toString();
    const QString gone = view->model()->index(0, 0).data().toString();
    // The tooltip repeats the full path, which a narrow list may cut off.
    QCOMPARE(view->model()->index(0, 0).data(Qt::ToolTipRole).toString(), gone);
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select);
    QVERIFY(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(view->model()->index(0, 0).data().toString(), kept);
    QVERIFY(!remove->isEnabled());
    // A new consumer reads the file again, which proves the removal was saved and not only dropped
    // from the view.
    QCOMPARE(ScanConsumer().ignored(), QSet<QString>{kept});

    // The command-line program reads the same ignore file and must list only the remaining path.
    const Run run = peakpace({QStringLiteral("ignore"), QStringLiteral("list")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(kept), qPrintable(run.out));
    QVERIFY2(!run.out.contains(gone), qPrintable(run.out));

    // Several at once.
    view->selectAll();
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(view->model()->rowCount(), 0);
    QVERIFY(ScanConsumer().ignored().isEmpty());
}

namespace {
// Startup entries sit under group items, so the search must be recursive; the first exact match is
// returned, or nullptr if there is none.
QTreeWidgetItem *findRow(StartupItemsTreeWidget *tree, const QString &name)
{
    const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}
} // namespace

void TestSettingsPages::startupSwitchOffAndOn()
{
    // Wine writes the value into the prefix's registry files; reopening the target below makes the
    // page read them.
    QVERIFY(wineReg({"add", kUserRun, "/v", "PPTool", "/t", "REG_SZ", "/d",
                     "C:\\windows\\notepad.exe /tray", "/f"}));
    // The page loads its tree when shown, so the target must be current before show().
    reopenTarget();
    m_options->show();
    StartupItemsTreeWidget *tree = m_options->tree();
    QVERIFY(tree->currentUserGroup());
    QCOMPARE(tree->currentUserGroup()->text(0), QStringLiteral("Current User Items"));
    QTreeWidgetItem *row = findRow(tree, QStringLiteral("PPTool"));
    QVERIFY(row);
    QCOMPARE(row->parent(), tree->currentUserGroup());
    QCOMPARE(row->text(1), QStringLiteral("C:\\windows\\notepad.exe /tray"));
    QCOMPARE(row->checkState(0), Qt::Checked);
    QVERIFY(tree->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff);

    auto *apply = child<QAbstractButton>(m_options.get(), "applyButton");
    row->setCheckState(0, Qt::Unchecked);
    {
        // Any message box that opens within 500 ms is closed and its text kept; an empty list
        // means the switch went through without a message.
        TestSupport::MessageBoxCloser closer(500);
        QTest::mouseClick(apply, Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY2(closer.texts().isEmpty(), qPrintable(closer.texts().join('\n')));
    }
    QString out;
    // Switching off moves the entry: its command is stored in a subkey under kStartupReg, and the
    // Run value disappears.
    QVERIFY(wineReg({"query", kStartupReg + "\\PPTool"}, &out));
    QVERIFY2(out.contains("notepad.exe /tray"), qPrintable(out));
    QVERIFY(!wineReg({"query", kUserRun, "/v", "PPTool"}));

    // Shown again: loaded from the switched-off layout (Wine has written
    // the files meanwhile, so the target is read again).
    reopenTarget();
    m_options->hide();
    m_options->show();
    row = findRow(tree, QStringLiteral("PPTool"));
    QVERIFY(row);
    QCOMPARE(row->checkState(0), Qt::Unchecked);
    // Switching on must reverse the move, restoring the Run value with the same command and
    // deleting the kStartupReg subkey.
    row->setCheckState(0, Qt::Checked);
    {
        TestSupport::MessageBoxCloser closer(500);
        QTest::mouseClick(apply, Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY2(closer.texts().isEmpty(), qPrintable(closer.texts().join('\n')));
    }
    QVERIFY(wineReg({"query", kUserRun, "/v", "PPTool"}, &out));
    QVERIFY2(out.contains("notepad.exe /tray"), qPrintable(out));
    QVERIFY(!wineReg({"query", kStartupReg + "\\PPTool"}));

    // The same state as the command line sees it.
    reopenTarget();
    // The target is reopened first, because Wine changed the files. The command line must still
    // list PPTool once it is back in Run.
    const Run run = peakpace({QStringLiteral("startup"), QStringLiteral("list")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("PPTool"), qPrintable(run.out));
    m_options->hide();
}

// A switch refused while Wine runs the prefix: a message, and the box
// shows the real state again.
void TestSettingsPages::startupRefusedSwitchKeepsList()
{
    // Starts from the state the previous test leaves: PPTool switched on and listed in Run.
    reopenTarget();
    m_options->show();
    StartupItemsTreeWidget *tree = m_options->tree();
    QTreeWidgetItem *row = findRow(tree, QStringLiteral("PPTool"));
    QVERIFY(row);
    QCOMPARE(row->checkState(0), Qt::Checked);
    // A persistent wineserver keeps the prefix in use, so the page's switch is refused.
    QVERIFY(runWineServer(m_prefix->dir(), {"-p"}));
    // If a check fails early, the guard still stops the server and waits for it, so later tests
    // find the prefix free.
    auto stopServer = qScopeGuard([this] {
        runWineServer(m_prefix->dir(), {"-k"});
        m_prefix->waitForServer();
    });
    // Gives the server time to start before the switch is tried.
    QTest::qWait(500);
    row->setCheckState(0, Qt::Unchecked);
    // Waits up to 15 s for the refusal message, which can take longer to appear than the quick
    // checks above.
    TestSupport::MessageBoxCloser closer(15000);
    QTest::mouseClick(child<QAbstractButton>(m_options.get(), "applyButton"), Qt::LeftButton);
    QTRY_COMPARE(closer.texts().size(), 1);
    QVERIFY2(closer.texts().first().contains("PPTool"), qPrintable(closer.texts().first()));
    // After the refusal, the row shows the real state again: still checked.
    QCOMPARE(row->checkState(0), Qt::Checked);
    // On the normal path the server is stopped here instead, so that waitForServer runs before reg
    // queries the prefix.
    stopServer.dismiss();
    runWineServer(m_prefix->dir(), {"-k"});
    m_prefix->waitForServer();
    QString out;
    QVERIFY(wineReg({"query", kUserRun, "/v", "PPTool"}, &out));
    m_options->hide();
}

// A repair made by peakpace is restored from the page; Wine sees the
// entry again and the backup is gone.
void TestSettingsPages::reverseRepairRestoresCliRepair()
{
    // A machine-wide Run value pointing at a missing program, which the scan's broken-startup
    // category is expected to find.
    const QString run = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    QVERIFY(wineReg({"add", run, "/v", "PPGone", "/t", "REG_SZ", "/d",
                     "C:\\nowhere\\gone.exe", "/f"}));
    // The command-line repair writes a backup into the shared data folders, where the Reverse
    // Repair page looks for it.
    Run repair = peakpace({QStringLiteral("scan"), QStringLiteral("--category"),
                           QStringLiteral("Broken Startup entries"), QStringLiteral("--repair")});
    QCOMPARE(repair.exitCode, 0);
    QVERIFY(!wineReg({"query", run, "/v", "PPGone"}));
    // The repair changed the registry files, so the target is reopened before the page reads them.
    reopenTarget();

    ReverseRepairTableWidget *table = m_reverse->table();
    m_reverse->show();
    // The backup list is refreshed asynchronously; the test waits for the refresh to finish and
    // then for exactly one row, the backup this scan made.
    m_reverse->checkBackup();
    QTRY_VERIFY(!table->isRefreshing());
    QTRY_COMPARE(table->rowCount(), 1);
    auto *restore = child<QAbstractButton>(m_reverse.get(), "restoreButton");
    QVERIFY(!restore->isEnabled());
    // Column 1 holds the number of repaired errors, at least one here; column 2 holds the kind of
    // backup.
    QVERIFY(table->item(0, 1)->text().toInt() >= 1);
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("Errors Repaired"));
    const QString regPath = table->regPath(0);
    // regPath uses native separators, so it is converted before the file is checked.
    QVERIFY(QFile::exists(QDir::fromNativeSeparators(regPath)));
    table->selectRow(0);
    QVERIFY(restore->isEnabled());
    QSignalSpy updated(m_reverse.get(), &ReverseRepairPage::updateErrorsNumber);
    {
        TestSupport::MessageBoxCloser closer(1000);
        // A restore that works must show no message, signal the new error count once, drop the row
        // and delete the backup file.
        QTest::mouseClick(restore, Qt::LeftButton);
        QVERIFY2(closer.texts().isEmpty(), qPrintable(closer.texts().join('\n')));
    }
    QCOMPARE(updated.count(), 1);
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(!QFile::exists(QDir::fromNativeSeparators(regPath)));
    QString out;
    QVERIFY(wineReg({"query", run, "/v", "PPGone"}, &out));
    QVERIFY2(out.contains("gone.exe"), qPrintable(out));
    m_reverse->hide();
}

// Damaged backups are listed with what can be read; a restore that fails
// says why and keeps the backup.
void TestSettingsPages::reverseRepairDamagedBackups()
{
    // A .reg and a .info file with the same base name form one backup; the lone .reg has a valid
    // header but a name that does not follow the timestamp pattern.
    const QString folder = Tidy::backupFolder();
    QVERIFY(QDir().mkpath(folder));
    // Returns true only if the file opens and every byte is written.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder + '/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write("2026-01-02_03-04-05.reg", "this is no registry file\n[HKEY_NOWHERE\n"));
    QVERIFY(write("2026-01-02_03-04-05.info", "\xff\xff\xff\xff\x01"));
    QVERIFY(write("not-a-date.reg", "Windows Registry Editor Version 5.00\n"));
    ReverseRepairTableWidget *table = m_reverse->table();
    m_reverse->show();
    m_reverse->checkBackup();
    QTRY_VERIFY(!table->isRefreshing());
    // Both .reg files are listed, the damaged pair and the lone file. The restore in the previous
    // test emptied the list, so these are the only rows.
    QTRY_COMPARE(table->rowCount(), 2);
    int damaged = -1;
    // Only the row whose name follows the timestamp pattern gets a first-column text; the other
    // row's first column stays empty.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->regPath(row).endsWith("2026-01-02_03-04-05.reg"))
            damaged = row;
        else
            QVERIFY(table->item(row, 0)->text().isEmpty());
    }
    QVERIFY(damaged >= 0);
    QVERIFY(!table->item(damaged, 0)->text().isEmpty());
    // The unreadable .info file gives a repaired count of "0" instead of dropping the row.
    QCOMPARE(table->item(damaged, 1)->text(), QStringLiteral("0"));
    table->selectRow(damaged);
    QSignalSpy updated(m_reverse.get(), &ReverseRepairPage::updateErrorsNumber);
    // Waits up to 15 s for the failure message, which must name the .reg file.
    TestSupport::MessageBoxCloser closer(15000);
    QTest::mouseClick(child<QAbstractButton>(m_reverse.get(), "restoreButton"), Qt::LeftButton);
    QTRY_COMPARE(closer.texts().size(), 1);
    QVERIFY2(closer.texts().first().contains("2026-01-02_03-04-05.reg"),
             qPrintable(closer.texts().first()));
    // A failed restore does not signal a new error count and keeps both the row and the file.
    QCOMPARE(updated.count(), 0);
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(QFile::exists(folder + "/2026-01-02_03-04-05.reg"));

    // Remove takes the pair away without asking.
    table->selectRow(damaged);
    // Remove deletes both files of the pair and its row.
    QTest::mouseClick(child<QAbstractButton>(m_reverse.get(), "removeButton"), Qt::LeftButton);
    QCOMPARE(table->rowCount(), 1);
    QVERIFY(!QFile::exists(folder + "/2026-01-02_03-04-05.reg"));
    QVERIFY(!QFile::exists(folder + "/2026-01-02_03-04-05.info"));
    m_reverse->hide();
}

// The window holds the pages in its slots; a schedule applied on the page
// reaches the window's scheduler, which then starts the scan at that time.
void TestSettingsPages::pagesInMainWindow()
{
    // A fake clock starting at 9:00; the hooks.now lambda reads this variable, so changing it
    // moves the window's clock.
    QDateTime now(QDate(2026, 12, 15), QTime(9, 0));
    // The hooks replace the clock, opening URLs, detached starts, quitting and the start-up popup,
    // so the window has no effects outside the test. They are set before the window is built.
    MainWindow::Hooks hooks = MainWindow::defaultHooks();
    hooks.now = [&now] { return now; };
    hooks.openUrl = [](const QUrl &) { return true; };
    hooks.startDetached = [](const QString &, const QStringList &, const QString &) {
        return true;
    };
    hooks.quit = [] {};
    hooks.startupPopup = [](ScanConsumer *, MainWindow *) { return nullptr; };
    MainWindow::setDefaultHooks(hooks);
    // Auto-update, the start-up popup and the schedule are switched off, so the window starts with
    // no schedule timer.
    Settings().setValue(QLatin1String(SettingsKey::autoUpdate), false);
    Settings().setValue(QLatin1String(SettingsKey::showStartupPopup), false);
    Settings().setValue(QLatin1String(SettingsKey::scheduleActivated), false);
    reopenTarget();
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(qobject_cast<ReverseRepairPage *>(window.page(MainWindow::ReverseRepairPageIndex)));
    QVERIFY(qobject_cast<SettingsStandardPage *>(window.page(MainWindow::SettingsStandardPageIndex)));
    QVERIFY(qobject_cast<SettingsIgnoreListPage *>(window.page(MainWindow::SettingsIgnoreListPageIndex)));
    QVERIFY(qobject_cast<OptionsPage *>(window.page(MainWindow::OptionsPageIndex)));
    auto *hub = qobject_cast<SettingsPage *>(window.page(MainWindow::SettingsPageIndex));
    QVERIFY(hub);
    auto *page = qobject_cast<SettingsScheduledScanPage *>(
        window.page(MainWindow::SettingsScheduledScanPageIndex));
    QVERIFY(page);
    QVERIFY(!window.scheduleTimer());

    // The hub's caption leads to the schedule page inside the window.
    window.switchPage(MainWindow::SettingsPageIndex);
    // Clicking the hub's caption must switch the window to the schedule page; QTRY waits for the
    // switch to arrive.
    QTest::mouseClick(child<QLabel>(hub, "schedScanLabel"), Qt::LeftButton);
    QTRY_COMPARE(window.currentPage(), int(MainWindow::SettingsScheduledScanPageIndex));
    auto *activate = child<QCheckBox>(page, "activateCheck");
    QTest::mouseClick(activate, Qt::LeftButton, {}, QPoint(8, activate->height() / 2));
    auto *daily = child<QRadioButton>(page, "dailyRadio");
    QTest::mouseClick(daily, Qt::LeftButton, {}, QPoint(8, daily->height() / 2));
    child<QTimeEdit>(page, "timeEdit")->setTime(QTime(14, 30));
    QTest::mouseClick(child<QAbstractButton>(page, "applyButton"), Qt::LeftButton);
    // Applying an active schedule on the page must create the window's timer and start it.
    QVERIFY(window.scheduleTimer() && window.scheduleTimer()->isActive());

    ScanConsumer *consumer = window.scanConsumer();
    // One minute before 14:30 no scan starts; at 14:30 checkSchedule must start one.
    now = QDateTime(QDate(2026, 12, 15), QTime(14, 29));
    window.checkSchedule();
    QVERIFY(!consumer->isScanning());
    now = QDateTime(QDate(2026, 12, 15), QTime(14, 30));
    QSignalSpy canceled(consumer, &ScanConsumer::scanCanceled);
    window.checkSchedule();
    QVERIFY(consumer->isScanning());
    consumer->cancelScan();
    // Cancelling can take a while to end a running scan, so this waits up to 120 s.
    QTRY_VERIFY_WITH_TIMEOUT(!consumer->isScanning(), 120000);

    // Switched off again on the page: the timer goes.
    QTest::mouseClick(activate, Qt::LeftButton, {}, QPoint(8, activate->height() / 2));
    QTest::mouseClick(child<QAbstractButton>(page, "applyButton"), Qt::LeftButton);
    // After switching off, either no timer remains or it is stopped.
    QVERIFY(!window.scheduleTimer() || !window.scheduleTimer()->isActive());
    window.hide();
}

int main(int argc, char **argv)
{
    // Declared before the application, so the data folders exist before it is built and are
    // destroyed after it.
    TestSupport::TempDataFolders dataFolders;
    folders = &dataFolders;
    // "ui_" is the prefix of the translation files that languageList copies and counts.
    CH::Application app(argc, argv, productName(), QStringLiteral("ui_"));
    application = &app;
    TestSettingsPages test;
    // Runs every private slot in declaration order on the one test object, which the shared page
    // state relies on.
    return QTest::qExec(&test, argc, argv);
}

#include "test_settingspages.moc"
