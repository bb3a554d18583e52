/*
 * Tests where the data folders and the settings file come from. The PEAKPACE_DATA_DIR and
 * PEAKPACE_USER_DATA_DIR variables are checked first; then an in-memory target that knows no
 * special folders, which falls back to the XDG generic data location. The resources folder is
 * checked last. cleanup resets the target and the variables after every test, so one test's
 * locations do not leak into the next.
 */
#include "app/branding.h"
#include "app/settings.h"

#include <platform/memory_target.h>
#include <platform/target.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestDataFolders : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void environmentVariablesWin();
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
    // The trailing slash is given on purpose; commonDataPath returns the path without it.
    qputenv("PEAKPACE_DATA_DIR", (dir.path() + "/machine/").toLocal8Bit());
    qputenv("PEAKPACE_USER_DATA_DIR", (dir.path() + "/a/b/user").toLocal8Bit());

    QCOMPARE(commonDataPath(), dir.path() + "/machine");
    // Asking for the common path creates nothing, while asking for the user path creates its whole
    // missing chain a/b/user.
    QVERIFY(!QFileInfo::exists(dir.path() + "/machine"));
    QVERIFY(!QFileInfo::exists(dir.path() + "/a"));
    QCOMPARE(userDataPath(), dir.path() + "/a/b/user");
    QVERIFY(QFileInfo(dir.path() + "/a/b/user").isDir());

    // Both calls must run before Settings is built, so that the settings file lies at
    // common/company/product.conf.
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    QCOMPARE(Settings().fileName(), dir.path() + "/machine/clear-harbor/PeakPace PC.conf");
}

void TestDataFolders::fallbackWhenTargetCannotTell()
{
    // The empty in-memory target knows no special folders.
    platform::setCurrentTarget(std::make_shared<platform::MemoryTarget>());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    // Confirms that Qt takes XDG_DATA_HOME, so the fallbacks below derive from this folder.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), dir.path());

    QCOMPARE(commonDataPath(), dir.path() + "/PeakPacePC");
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    QCOMPARE(Settings().fileName(), dir.path() + "/PeakPacePC/clear-harbor/PeakPace PC.conf");
    // The fallback user folder is the company name directly under the generic location, without
    // the PeakPacePC level that the common folder has.
    QCOMPARE(userDataPath(), dir.path() + "/clear-harbor");
    QVERIFY(QFileInfo(dir.path() + "/clear-harbor").isDir());
}

void TestDataFolders::resourcesPath()
{
    // The resources path ends with a slash, so callers append file names directly.
    QCOMPARE(::resourcesPath(), QCoreApplication::applicationDirPath() + "/Resources/");
}

QTEST_GUILESS_MAIN(TestDataFolders)
#include "test_datafolders.moc"
