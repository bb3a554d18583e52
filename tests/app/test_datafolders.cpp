#include "app/branding.h"
#include "app/settings.h"

#include "scopeddatafolders.h"

#include <platform/environment.h>
#include <platform/filesystem.h>
#include <platform/strings.h>
#include <platform/target.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

// A target that knows some special folders of drive C: and keeps that
// drive in a host folder, as a Wine prefix keeps drive_c.
class FolderTarget : public platform::Target,
                     public platform::Environment,
                     public platform::FileSystem,
                     public std::enable_shared_from_this<FolderTarget>
{
public:
    FolderTarget(QString driveC, std::map<int, std::u16string> folders)
        : m_driveC(std::move(driveC))
        , m_folders(std::move(folders))
    {
    }

    // Target
    std::shared_ptr<platform::Registry> registry() override { return nullptr; }
    std::shared_ptr<platform::FileSystem> fileSystem() override { return shared_from_this(); }
    std::shared_ptr<platform::Environment> environment() override { return shared_from_this(); }
    bool save(std::string *) override { return true; }
    std::string description() const override { return "folder target"; }

    // Environment
    bool expand(std::u16string_view text, std::u16string &result) override
    {
        result = text;
        return true;
    }
    bool variable(std::u16string_view, std::u16string &) override { return false; }
    bool specialFolder(int csidl, std::u16string &path) override
    {
        const auto it = m_folders.find(csidl);
        if (it == m_folders.end())
            return false;
        path = it->second;
        return true;
    }
    bool userDisplayName(std::u16string &) override { return false; }
    bool userLogonName(std::u16string &) override { return false; }

    // FileSystem: only hostPath matters here.
    std::uint32_t logicalDrives() override { return 1u << 2; }
    bool exists(std::u16string_view) override { return false; }
    bool isDirectory(std::u16string_view) override { return false; }
    bool list(std::u16string_view, std::vector<platform::DirEntry> &) override { return false; }
    bool findPrefix(std::u16string_view, std::u16string_view, std::u16string *) override
    {
        return false;
    }
    bool rename(std::u16string_view, std::u16string_view, bool) override { return false; }
    bool makePath(std::u16string_view) override { return false; }
    bool remove(std::u16string_view) override { return false; }
    std::string hostPath(std::u16string_view path) override
    {
        if (path.size() < 2 || platform::upcase(path[0]) != u'C' || path[1] != u':')
            return {};
        QString rest = QString::fromStdU16String(std::u16string(path.substr(2)));
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return QString(m_driveC + rest).toStdString();
    }
    std::u16string windowsPath(const std::string &) override { return {}; }

private:
    QString m_driveC;
    std::map<int, std::u16string> m_folders;
};

} // namespace

class TestDataFolders : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void environmentVariablesWin();
    void targetFolders();
    void fallbackWhenTargetCannotTell_data();
    void fallbackWhenTargetCannotTell();
    void resourcesPath();
};

void TestDataFolders::cleanup()
{
    platform::setCurrentTarget(nullptr);
    qunsetenv("PEAKPACE_DATA_DIR");
    qunsetenv("PEAKPACE_USER_DATA_DIR");
    qunsetenv("XDG_DATA_HOME");
}

void TestDataFolders::environmentVariablesWin()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The variables win over the target's folders.
    platform::setCurrentTarget(std::make_shared<FolderTarget>(
        dir.path() + "/drive_c",
        std::map<int, std::u16string>{{platform::csidl::CommonAppData, u"C:\\ProgramData"},
                                      {platform::csidl::AppData, u"C:\\users\\me\\Roaming"}}));
    qputenv("PEAKPACE_DATA_DIR", (dir.path() + "/machine/").toLocal8Bit());
    qputenv("PEAKPACE_USER_DATA_DIR", (dir.path() + "/a/b/user").toLocal8Bit());

    QCOMPARE(commonDataPath(), dir.path() + "/machine");
    QVERIFY(!QFileInfo::exists(dir.path() + "/a"));
    QCOMPARE(userDataPath(), dir.path() + "/a/b/user");
    QVERIFY(QFileInfo(dir.path() + "/a/b/user").isDir());

    CH::applyDataLocations();
    CH::initApplicationIdentity();
    QCOMPARE(Settings().fileName(), dir.path() + "/machine/clear-harbor/PeakPace PC.conf");
}

void TestDataFolders::targetFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString driveC = dir.path() + "/drive_c";
    platform::setCurrentTarget(std::make_shared<FolderTarget>(
        driveC,
        std::map<int, std::u16string>{{platform::csidl::CommonAppData, u"C:\\ProgramData\\"},
                                      {platform::csidl::AppData,
                                       u"c:\\users\\me\\AppData\\Roaming"}}));

    const QString common = driveC + "/ProgramData/PeakPacePC";
    QCOMPARE(commonDataPath(), common);
    CH::applyDataLocations();

    // The branding values live in the data folder, and the company names
    // the user's folder.
    ScopedDataFolders::setBranding(BrandingKey::company, QStringLiteral("Acme"));
    QVERIFY(QFileInfo::exists(common + "/TidySolution/Brand.conf"));
    const QString user = driveC + "/users/me/AppData/Roaming/Acme";
    QCOMPARE(userDataPath(), user);
    QVERIFY(QFileInfo(user).isDir());

    CH::initApplicationIdentity();
    {
        Settings settings;
        QCOMPARE(settings.fileName(), common + "/Acme/PeakPace PC.conf");
        settings.setValue(SettingsKey::autoRepair, true);
    }

    // Another target brings other folders once the locations are applied
    // again; the first target's settings stay behind.
    const QString otherC = dir.path() + "/other_c";
    platform::setCurrentTarget(std::make_shared<FolderTarget>(
        otherC, std::map<int, std::u16string>{{platform::csidl::CommonAppData, u"C:\\Data"}}));
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    QCOMPARE(companyName(), QStringLiteral("clear-harbor"));
    const Settings settings;
    QCOMPARE(settings.fileName(), otherC + "/Data/PeakPacePC/clear-harbor/PeakPace PC.conf");
    QCOMPARE(settings.valueOrDefault(SettingsKey::autoRepair).toBool(), false);
}

void TestDataFolders::fallbackWhenTargetCannotTell_data()
{
    QTest::addColumn<bool>("withTarget");
    QTest::newRow("no target") << false;
    QTest::newRow("target without the folders") << true;
}

void TestDataFolders::fallbackWhenTargetCannotTell()
{
    QFETCH(bool, withTarget);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), dir.path());
    if (withTarget) {
        platform::setCurrentTarget(std::make_shared<FolderTarget>(
            dir.path() + "/drive_c", std::map<int, std::u16string>{}));
    }

    QCOMPARE(commonDataPath(), dir.path() + "/PeakPacePC");
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    QCOMPARE(Settings().fileName(), dir.path() + "/PeakPacePC/clear-harbor/PeakPace PC.conf");
    QCOMPARE(userDataPath(), dir.path() + "/clear-harbor");
    QVERIFY(QFileInfo(dir.path() + "/clear-harbor").isDir());
}

void TestDataFolders::resourcesPath()
{
    QCOMPARE(::resourcesPath(), QCoreApplication::applicationDirPath() + "/Resources/");
}

QTEST_GUILESS_MAIN(TestDataFolders)
#include "test_datafolders.moc"
