#include "app/branding.h"
#include "app/log.h"
#include "app/settings.h"

#include "brandingstore.h"
#include "support/wineprefix.h"

#include <platform/memory_target.h>
#include <platform/target.h>
#include <platform/wine/wine_prefix.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The program's folders inside a real Wine prefix.
class TestDataFoldersWine : public QObject
{
    Q_OBJECT

private slots:
    void foldersInsidePrefix();
};

void TestDataFoldersWine::foldersInsidePrefix()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY2(copy.isValid(), qPrintable(copy.error()));
    std::string error;
    const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    platform::setCurrentTarget(prefix);

    const QString common = copy.dir() + "/drive_c/ProgramData/PeakPacePC";
    QCOMPARE(commonDataPath(), common);
    CH::applyDataLocations();

    // Branding values, program settings and the log all land in the
    // prefix's data folder; the company names the user's folder.
    setBranding(BrandingKey::company, QStringLiteral("Acme"));
    QVERIFY(QFileInfo(common + "/TidySolution/Brand.conf").isFile());
    CH::initApplicationIdentity();
    {
        Settings settings;
        QCOMPARE(settings.fileName(), common + "/Acme/PeakPace PC.conf");
        settings.setValue(SettingsKey::autoRepair, true);
    }
    QVERIFY(QFileInfo(common + "/Acme/PeakPace PC.conf").isFile());
    {
        CH::Log::File log(CH::Log::Info, true, QStringLiteral("activity"), 5242880, 1);
        QCOMPARE(log.fileName(), common + "/Logs/activity.log");
    }

    const QString user = userDataPath();
    QVERIFY2(user.startsWith(copy.dir() + "/drive_c/users/"), qPrintable(user));
    QVERIFY2(user.endsWith("/AppData/Roaming/Acme"), qPrintable(user));
    QVERIFY(QFileInfo(user).isDir());

    // Another target brings other locations once they are applied again;
    // the prefix keeps its settings.
    QTemporaryDir generic;
    QVERIFY(generic.isValid());
    qputenv("XDG_DATA_HOME", generic.path().toLocal8Bit());
    platform::setCurrentTarget(std::make_shared<platform::MemoryTarget>());
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    QCOMPARE(companyName(), QStringLiteral("clear-harbor"));
    const Settings settings;
    QCOMPARE(settings.fileName(), generic.path() + "/PeakPacePC/clear-harbor/PeakPace PC.conf");
    QCOMPARE(settings.valueOrDefault(SettingsKey::autoRepair).toBool(), false);
    qunsetenv("XDG_DATA_HOME");
    platform::setCurrentTarget(nullptr);
}

QTEST_GUILESS_MAIN(TestDataFoldersWine)
#include "test_datafolders_wine.moc"
