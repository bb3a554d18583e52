/*
 * Tests the branding names and the settings store against temporary data folders. init creates
 * fresh folders and cleanup removes them, so each test function starts from the defaults. Branding
 * getters and settings keys are checked against their default values and types. setBranding is
 * checked for where the settings file lives before and after initApplicationIdentity re-applies
 * the names. resetToDefaults must clear only its reset keys, and each value type must survive
 * being written to an INI file and parsed again from a fresh copy.
 */
#include "app/branding.h"
#include "app/settings.h"

#include "brandingstore.h"
#include "support/testsupport.h"

#include <QBitArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTest>
#include <QTime>
#include <QTimeZone>

#include <memory>

using Getter = QString (*)();
// Registering the function-pointer type lets it be used as a QTest data column.
Q_DECLARE_METATYPE(Getter)

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void brandingDefaults_data();
    void brandingDefaults();
    void settingsDefaults_data();
    void settingsDefaults();
    void brandingMovesSettings();
    void emptyBrandingNamesKeepDefaults();
    void resetToDefaults();
    void valuesRoundTripThroughFile_data();
    void valuesRoundTripThroughFile();

private:
    // Held by pointer so init and cleanup can create and destroy a fresh set for every test
    // function.
    std::unique_ptr<TestSupport::TempDataFolders> m_folders;
};

void TestSettings::init()
{
    // Every Settings file in these tests is expected under this object's common() folder.
    m_folders = std::make_unique<TestSupport::TempDataFolders>();
    QVERIFY(m_folders->isValid());
}

void TestSettings::cleanup()
{
    m_folders.reset();
}

void TestSettings::brandingDefaults_data()
{
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QString>("expected");
    // Each row checks one getter with no branding file present, so the built-in name is returned.
    QTest::newRow("Company") << Getter(companyName) << "clear-harbor";
    QTest::newRow("Product") << Getter(productName) << "PeakPace PC";
    QTest::newRow("Domain") << Getter(domainName) << "www.peakpace-pc.example/";
    QTest::newRow("supportEmail") << Getter(supportEmail) << "support@peakpace-pc.example";
    QTest::newRow("faqUrl") << Getter(faqUrl) << "www.peakpace-pc.example/";
    QTest::newRow("Version") << Getter(versionString) << "1.0.16";
}

void TestSettings::brandingDefaults()
{
    QFETCH(Getter, getter);
    QFETCH(QString, expected);
    QCOMPARE(getter(), expected);
    // These identity checks repeat on every row. They confirm that start-up applied the default
    // company and product names.
    QCOMPARE(extendedLogging(), false);
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("clear-harbor"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("PeakPace PC"));
}

void TestSettings::settingsDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    // The default schedule has 7 weekday bits with only bit 0 set.
    QBitArray monday(7);
    monday.setBit(0);
    QTest::newRow("Language") << "Language" << QVariant(QString());
    QTest::newRow("Version") << "Version" << QVariant(QStringLiteral("1.0.16"));
    QTest::newRow("autoUpdate") << "autoUpdate" << QVariant(true);
    QTest::newRow("autoRepair") << "autoRepair" << QVariant(false);
    QTest::newRow("closeAfterRepair") << "closeAfterRepair" << QVariant(false);
    QTest::newRow("minimizeWhileScanning") << "minimizeWhileScanning" << QVariant(false);
    QTest::newRow("minimizeToTrayWhileScanning") << "minimizeToTrayWhileScanning" << QVariant(false);
    QTest::newRow("createBackup") << "createBackup" << QVariant(true);
    QTest::newRow("showStartupPopup") << "showStartupPopup" << QVariant(true);
    QTest::newRow("scheduleActivated") << "scheduleActivated" << QVariant(false);
    QTest::newRow("scheduleMode") << "scheduleMode" << QVariant(1);
    QTest::newRow("scheduleWeekdays") << "scheduleWeekdays" << QVariant(monday);
    QTest::newRow("scheduleTime") << "scheduleTime" << QVariant(QTime(11, 0));
    // The default scan selection is 15 areas, all on.
    QTest::newRow("scanSettings") << "scanSettings" << QVariant(QBitArray(15, true));
    QTest::newRow("latestScanDateTime") << "latestScanDateTime" << QVariant(QDateTime());
    QTest::newRow("lastScanErrorsFound") << "lastScanErrorsFound" << QVariant(0);
    QTest::newRow("notFixedErrors") << "notFixedErrors" << QVariant(0);
    QTest::newRow("lastPCStatus") << "lastPCStatus" << QVariant(0);
    // The "data" key has no default: an invalid QVariant.
    QTest::newRow("data") << "data" << QVariant();
}

void TestSettings::settingsDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    const Settings settings;
    QCOMPARE(settings.fileName(), m_folders->common() + "/clear-harbor/PeakPace PC.conf");
    // The key is absent from the file, so the value must come from the defaults. The type is
    // compared separately so that a default of the wrong type fails even when the values would
    // compare equal.
    QVERIFY(!settings.contains(key));
    const QVariant value = settings.valueOrDefault(key);
    QCOMPARE(value.metaType(), expected.metaType());
    QCOMPARE(value, expected);
}

void TestSettings::brandingMovesSettings()
{
    // setBranding writes Brand.conf in the common folder, and the name getters pick up the new
    // names right away.
    setBranding(BrandingKey::company, QStringLiteral("Acme Tools"));
    setBranding(BrandingKey::product, QStringLiteral("Zeta"));
    QVERIFY(QFile::exists(m_folders->common() + "/TidySolution/Brand.conf"));
    QCOMPARE(companyName(), QStringLiteral("Acme Tools"));
    QCOMPARE(productName(), QStringLiteral("Zeta"));

    // The settings stay where they were until start-up applies the names.
    QCOMPARE(Settings().fileName(), m_folders->common() + "/clear-harbor/PeakPace PC.conf");
    // Only initApplicationIdentity moves the organization and application names, and Settings
    // derives its file path from those.
    CH::initApplicationIdentity();
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Acme Tools"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Zeta"));

    const QString moved = m_folders->common() + "/Acme Tools/Zeta.conf";
    {
        Settings settings;
        QCOMPARE(settings.fileName(), moved);
        // The block ends the Settings object so the file is written before it is checked.
        // versionString then reads the stored Version, 2.5.1, not the built-in one.
        settings.setValue(SettingsKey::version, QStringLiteral("2.5.1"));
    }
    QVERIFY(QFile::exists(moved));
    QCOMPARE(versionString(), QStringLiteral("2.5.1"));
}

void TestSettings::emptyBrandingNamesKeepDefaults()
{
    // Empty names would leave the settings without a writable location.
    setBranding(BrandingKey::company, QString());
    // Empty names are ignored, so the getters keep the defaults.
    setBranding(BrandingKey::product, QString());
    QCOMPARE(companyName(), QStringLiteral("clear-harbor"));
    QCOMPARE(productName(), QStringLiteral("PeakPace PC"));
}

void TestSettings::resetToDefaults()
{
    {
        Settings settings;
        // Each reset key gets the opposite of its default as a bool, so resetToDefaults has to
        // change every one of them.
        for (const QString &key : Settings::resetKeys())
            settings.setValue(key, !Settings::defaultValue(key).toBool());
        // Language and scheduleActivated are not reset keys. They show what the reset must leave
        // alone.
        settings.setValue(SettingsKey::language, QStringLiteral("de_DE"));
        settings.setValue(SettingsKey::scheduleActivated, true);
    }
    // The temporary Settings is destroyed at the end of the statement, writing the reset before it
    // is read back.
    Settings().resetToDefaults();

    const Settings settings;
    QCOMPARE(settings.value(SettingsKey::autoUpdate, true).toBool(), true);
    QCOMPARE(settings.value(SettingsKey::createBackup, true).toBool(), true);
    QCOMPARE(settings.value(SettingsKey::autoRepair, false).toBool(), false);
    QCOMPARE(settings.value(SettingsKey::closeAfterRepair, false).toBool(), false);
    QCOMPARE(settings.value(SettingsKey::minimizeWhileScanning, false).toBool(), false);
    QCOMPARE(settings.value(SettingsKey::minimizeToTrayWhileScanning, false).toBool(), false);
    // The reset removes the keys rather than writing default values into the file.
    for (const QString &key : Settings::resetKeys())
        QVERIFY2(!settings.contains(key), qPrintable(key));
    // Keys outside the six stay.
    QCOMPARE(settings.value(SettingsKey::language).toString(), QStringLiteral("de_DE"));
    QCOMPARE(settings.value(SettingsKey::scheduleActivated).toBool(), true);
}

void TestSettings::valuesRoundTripThroughFile_data()
{
    QTest::addColumn<QVariant>("value");

    // Bits 0, 4 and 6 set out of 7.
    QBitArray weekdays(7);
    weekdays.setBit(0);
    weekdays.setBit(4);
    weekdays.setBit(6);
    // Fifteen bits with 3 and 14 cleared. Clearing the last position checks that the final bit
    // survives.
    QBitArray scanAreas(15, true);
    scanAreas.clearBit(3);
    scanAreas.clearBit(14);
    const QDate date(2026, 3, 29);
    QTest::newRow("weekdays") << QVariant(weekdays);
    QTest::newRow("scan areas") << QVariant(scanAreas);
    // An empty bit array must come back empty, not invalid.
    QTest::newRow("no bits") << QVariant(QBitArray());
    QTest::newRow("time") << QVariant(QTime(11, 0));
    QTest::newRow("time with ms") << QVariant(QTime(23, 59, 58, 999));
    QTest::newRow("midnight") << QVariant(QTime(0, 0));
    QTest::newRow("local date time")
        << QVariant(QDateTime(date, QTime(2, 30, 15, 123), Qt::LocalTime));
    QTest::newRow("utc date time") << QVariant(QDateTime(date, QTime(2, 30, 15, 123), Qt::UTC));
    // The current time carries milliseconds and a local time spec.
    QTest::newRow("now") << QVariant(QDateTime::currentDateTime());
    QTest::newRow("invalid date time") << QVariant(QDateTime());
    // The text mixes INI separators, a quote, a backslash, non-ASCII characters and a newline.
    QTest::newRow("text") << QVariant(QStringLiteral("de_DE; a=b, \"q\" \\ \u00e9\u4e2d\n"));
    // The length 7 is given explicitly because the bytes contain a NUL.
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff=;,\n", 7));
    QTest::newRow("int") << QVariant(-42);
    QTest::newRow("bool") << QVariant(true);
}

void TestSettings::valuesRoundTripThroughFile()
{
    QFETCH(QVariant, value);
    // The slash puts the value in an INI group.
    const QString key = QStringLiteral("group/value");
    QString fileName;
    {
        Settings settings;
        settings.setValue(key, value);
        // The file name is kept because the Settings object writes its file when the block ends.
        fileName = settings.fileName();
    }
    // A copy under a new name is parsed afresh; QSettings caches files it
    // has seen.
    const QString copy = m_folders->root() + "/copy.conf";
    QVERIFY(QFile::copy(fileName, copy));
    // The file is read as a plain INI QSettings, independent of the Settings class.
    const QSettings reread(copy, QSettings::IniFormat);
    QCOMPARE(reread.status(), QSettings::NoError);
    QVariant back = reread.value(key);
    QVERIFY(back.isValid());
    // Plain numbers and flags come back as text, as they do from the
    // registry; the structured types keep their own type.
    QVERIFY(back.convert(value.metaType()));
    QCOMPARE(back, value);
    // QDateTime equality compares instants, so validity and time spec are checked on their own:
    // local and UTC must not swap.
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        QCOMPARE(back.toDateTime().isValid(), value.toDateTime().isValid());
        QCOMPARE(back.toDateTime().timeSpec(), value.toDateTime().timeSpec());
    }
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
