/*
 * Tests, on fresh copies of a real Wine prefix, that the program's settings, branding, log and
 * user folders stay inside the prefix's drive_c. Each test opens a WinePrefix on its copy, makes
 * it the current platform target, applies the data locations and checks the resulting paths.
 * registryCannotMoveDataOut rewrites the prefix's shell folder values to point outside and gives
 * branding names that climb out of their folders. linksOutOfDataFolder turns parts of the data
 * folder into symbolic links and expects checkDataFolder to refuse each one that leads out. Each
 * test sets the target back to nullptr when it ends.
 */
#include "app/branding.h"
#include "app/log.h"
#include "app/settings.h"

#include "brandingstore.h"
#include "support/wineprefix.h"

#include <platform/memory_target.h>
#include <platform/target.h>
#include <platform/wine/wine_prefix.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The program's folders inside a real Wine prefix.
class TestDataFoldersWine : public QObject
{
    Q_OBJECT

private slots:
    void foldersInsidePrefix();
    void registryCannotMoveDataOut();
    void linksOutOfDataFolder_data();
    void linksOutOfDataFolder();
};

namespace {

// Writes a shell folder value under the given root key; the result is false when the key cannot be
// created or the value cannot be set.
bool setFolderValue(platform::Registry &registry, platform::RegHandle root, const char16_t *name,
                    const QString &windowsPath)
{
    // ScopedKey closes the created key when the function returns.
    platform::ScopedKey key(registry);
    if (registry.createKey(root, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                                 u"User Shell Folders",
                           platform::KeyAllAccess, key.out())
        != platform::err::Success)
        return false;
    // Registry string data carries its terminating null. The size passed below is in bytes, two
    // per UTF-16 unit, terminator included.
    const std::u16string data = windowsPath.toStdU16String() + u'\0';
    return registry.setValue(key.get(), name, 1, data.data(), data.size() * 2)
        == platform::err::Success;
}

} // namespace

void TestDataFoldersWine::foldersInsidePrefix()
{
    TestSupport::WinePrefixCopy copy;
    QVERIFY2(copy.isValid(), qPrintable(copy.error()));
    std::string error;
    // On failure the result is null and error holds the reason, which QVERIFY2 prints.
    const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    platform::setCurrentTarget(prefix);

    const QString common = copy.dir() + "/drive_c/ProgramData/PeakPacePC";
    QCOMPARE(commonDataPath(), common);
    CH::applyDataLocations();

    // Branding values, program settings and the log all land in the
    // prefix's data folder; the company names the user's folder.
    setBranding(BrandingKey::company, QStringLiteral("Acme"));
    // setBranding writes to the system scope, which applyDataLocations pointed into the common
    // folder; hence the file appears there.
    QVERIFY(QFileInfo(common + "/TidySolution/Brand.conf").isFile());
    // The identity is read after the company is set, so the settings folder below is named Acme.
    CH::initApplicationIdentity();
    {
        Settings settings;
        QCOMPARE(settings.fileName(), common + "/Acme/PeakPace PC.conf");
        // The inner scope destroys the Settings object, which writes the file before the check
        // below.
        settings.setValue(SettingsKey::autoRepair, true);
    }
    QVERIFY(QFileInfo(common + "/Acme/PeakPace PC.conf").isFile());
    {
        CH::Log::File log(CH::Log::Info, true, QStringLiteral("activity"), 5242880, 1);
        // The log goes to a Logs folder inside the common folder, whatever the company name is.
        QCOMPARE(log.fileName(), common + "/Logs/activity.log");
    }

    const QString user = userDataPath();
    // The user folder is the Roaming AppData folder of a user in the prefix, with the company name
    // appended.
    QVERIFY2(user.startsWith(copy.dir() + "/drive_c/users/"), qPrintable(user));
    QVERIFY2(user.endsWith("/AppData/Roaming/Acme"), qPrintable(user));
    QVERIFY(QFileInfo(user).isDir());

    // Another target brings other locations once they are applied again;
    // the prefix keeps its settings.
    QTemporaryDir generic;
    QVERIFY(generic.isValid());
    // The in-memory target's fallback uses this folder, as in the test without Wine.
    qputenv("XDG_DATA_HOME", generic.path().toLocal8Bit());
    platform::setCurrentTarget(std::make_shared<platform::MemoryTarget>());
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    // The new system scope holds no branding values, so the company falls back to the default
    // name.
    QCOMPARE(companyName(), QStringLiteral("clear-harbor"));
    const Settings settings;
    QCOMPARE(settings.fileName(), generic.path() + "/PeakPacePC/clear-harbor/PeakPace PC.conf");
    // The false value shows that the fallback settings file is a different file, one that lacks
    // the value set inside the prefix.
    QCOMPARE(settings.valueOrDefault(SettingsKey::autoRepair).toBool(), false);
    qunsetenv("XDG_DATA_HOME");
    platform::setCurrentTarget(nullptr);
}

void TestDataFoldersWine::registryCannotMoveDataOut()
{
    // The prefix's registry puts the data folders on drive Z: (the host's
    // root) and its branding names climb out of their folders: the data
    // stays in drive_c under the default names.
    TestSupport::WinePrefixCopy copy;
    QVERIFY2(copy.isValid(), qPrintable(copy.error()));
    const QString outside = copy.scratchDir() + "/outside";
    QVERIFY(QDir().mkpath(outside + "/common"));
    QVERIFY(QDir().mkpath(outside + "/user"));
    std::string error;
    {
        const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
        QVERIFY2(prefix, error.c_str());
        auto registry = prefix->registry();
        QVERIFY(setFolderValue(*registry, platform::HKeyLocalMachine, u"Common AppData",
                               TestSupport::WinePrefixCopy::windowsPath(outside + "/common")));
        QVERIFY(setFolderValue(*registry, platform::HKeyCurrentUser, u"AppData",
                               TestSupport::WinePrefixCopy::windowsPath(outside + "/user")));
        QVERIFY2(prefix->save(&error), error.c_str());
    }
    const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    platform::setCurrentTarget(prefix);
    std::u16string asSet;
    // Confirms that the registry really reports a Z: path before the data locations are derived.
    QVERIFY(prefix->environment()->specialFolder(platform::csidl::CommonAppData, asSet));
    QVERIFY2(QString::fromStdU16String(asSet).startsWith(QLatin1String("Z:")),
             qPrintable(QString::fromStdU16String(asSet)));

    const QString common = copy.dir() + "/drive_c/ProgramData/PeakPacePC";
    // Despite the registry value, the common folder stays at its place in drive_c.
    QCOMPARE(commonDataPath(), common);
    CH::applyDataLocations();
    QString why;
    QVERIFY2(CH::checkDataFolder(&why), qPrintable(why));
    // Each name contains a climb, a separator or a drive, and each one leaves both names at their
    // defaults.
    for (const QString &name : {QStringLiteral("../../../../escape"), QStringLiteral(".."),
                                QStringLiteral("a/b"), QStringLiteral("C:\\x")}) {
        setBranding(BrandingKey::company, name);
        setBranding(BrandingKey::product, name);
        QCOMPARE(companyName(), QStringLiteral("clear-harbor"));
        QCOMPARE(productName(), QStringLiteral("PeakPace PC"));
    }
    // A plain name with spaces and digits is accepted as given.
    setBranding(BrandingKey::product, QStringLiteral("Peak Pace 2"));
    QCOMPARE(productName(), QStringLiteral("Peak Pace 2"));
    CH::initApplicationIdentity();
    // The settings file takes the accepted product name under the default company folder.
    QCOMPARE(Settings().fileName(), common + "/clear-harbor/Peak Pace 2.conf");
    const QString user = userDataPath();
    QVERIFY2(user.startsWith(copy.dir() + "/drive_c/"), qPrintable(user));
    // Nothing was written to either folder outside the prefix.
    for (const char *folder : {"/common", "/user"})
        QCOMPARE(QDir(outside + folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    platform::setCurrentTarget(nullptr);
}

void TestDataFoldersWine::linksOutOfDataFolder_data()
{
    // link: a path inside the data folder made a symbolic link; target:
    // where it points ("OUT" a folder outside the prefix, "IN" inside the
    // data folder).
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("safe");
    // An empty link makes the data folder itself the link; "../" makes the ProgramData folder
    // above it the link.
    QTest::newRow("data folder itself") << "" << "OUT" << false;
    QTest::newRow("ProgramData") << "../" << "OUT" << false;
    QTest::newRow("log folder") << "Logs" << "OUT" << false;
    QTest::newRow("log file, not there yet") << "Logs/activity.log" << "OUT/new.log" << false;
    QTest::newRow("backups") << "Backups" << "OUT" << false;
    QTest::newRow("ignore list") << "ignoreddata" << "OUT/ignored" << false;
    QTest::newRow("settings folder") << "clear-harbor" << "OUT" << false;
    // A relative target is resolved from the link's own folder and climbs out of the prefix.
    QTest::newRow("relative climb") << "Logs/activity.log" << "../../../../../outside/x" << false;
    // The only row whose target stays inside the data folder, so checkDataFolder must accept it.
    QTest::newRow("link inside the data folder") << "Backups" << "IN/Real" << true;
}

void TestDataFoldersWine::linksOutOfDataFolder()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(bool, safe);
    TestSupport::WinePrefixCopy copy;
    QVERIFY2(copy.isValid(), qPrintable(copy.error()));
    const QString outside = copy.scratchDir() + "/outside";
    QVERIFY(QDir().mkpath(outside));
    std::string error;
    const auto prefix = platform::WinePrefix::open(copy.dir().toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    platform::setCurrentTarget(prefix);

    const QString data = copy.dir() + "/drive_c/ProgramData/PeakPacePC";
    QVERIFY(QDir().mkpath(data + "/Logs"));
    QVERIFY(QDir().mkpath(data + "/Real"));
    // cleanPath resolves "../", so that row's path is the ProgramData folder itself.
    QString path = QDir::cleanPath(data + "/" + link);
    // Whatever stands at the link's place is removed so that symlink can create the link there; a
    // path that never existed passes as well.
    QVERIFY(QDir(path).removeRecursively() || !QFileInfo::exists(path));
    // The OUT placeholder is replaced before the IN placeholder.
    target.replace(QLatin1String("OUT"), outside).replace(QLatin1String("IN"), data);
    if (link.isEmpty() || link == QLatin1String("../")) {
        // Keep the folder's content beside, make the folder a link.
        QDir().mkpath(QFileInfo(path).path());
    }
    // Link paths such as Logs/activity.log need their parent folder to exist first.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // symlink takes the target first and the link path second; it returns 0 on success.
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
             0);

    CH::applyDataLocations();
    QString why;
    const bool ok = CH::checkDataFolder(&why);
    // The target is reset before the comparisons, because a failing QCOMPARE returns at once and
    // would leave the prefix set for the next row.
    platform::setCurrentTarget(nullptr);
    QCOMPARE(ok, safe);
    // A refusal must explain itself with a message that contains "lead".
    if (!safe)
        QVERIFY2(why.contains(QLatin1String("lead")), qPrintable(why));
    // The check must not have created anything through the link.
    QCOMPARE(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

QTEST_GUILESS_MAIN(TestDataFoldersWine)
#include "test_datafolders_wine.moc"
