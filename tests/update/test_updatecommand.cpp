// "peakpace update", run as a process from a copy of the program in an
// installation folder, against a real HTTP server.
#include "update/publish/publish.h"
#include "update/updatesettings.h"

#include "servers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Tidy::Update;

namespace {

// Makes every missing parent folder first, so one call can write a deep path such as
// release/plugins/platforms/libqxcb.so. It returns true only when the file opened and the number
// of bytes written equals the data's size.
bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// An unopenable or missing file yields an empty array, so a content check on it fails instead of
// stopping the test; a missing file and an empty file compare alike.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// exitCode stays -1 when the run hung past the limit or ended abnormally, so such a run fails
// every check that expects 0 or 1.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// initTestCase() publishes one release that every case serves, while init() gives each test slot a
// fresh caseN folder with its own installation, data and config.
class TestUpdateCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void installsAndStages();
    void failureGoesToStderr();
    void systemInstallationIsNotUpdated();

private:
    // A copy of peakpace in a fresh installation folder with old files and
    // an update.cfg naming urls.
    void makeInstall(const QStringList &urls);
    // Runs the installed peakpace on prefix (empty: the template prefix).
    Run peakpace(const QStringList &arguments, const QString &prefix = {},
                 const QStringList &runAs = {});

    // Holds the release, the served tree and every case folder, so all of them go when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    // The current case's folder under m_dir, set anew by init() before each test.
    QString m_work;
    // makeInstall() must fill this folder before peakpace() runs, since the program is started
    // from the copy placed here.
    QString m_install;
    // Publish writes under its updates subfolder, which the /updates path in each case's url
    // points at.
    QString m_server;
    // Incremented before use, so the first test works in case1 and no two tests share a folder.
    int m_case = 0;
};

void TestUpdateCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // peakpace() passes this prefix as --wineprefix whenever a test gives none.
    QVERIFY(!qEnvironmentVariableIsEmpty("PP_TEST_WINEPREFIX"));
    // Readable for the unprivileged user of the last test.
    QFile::setPermissions(m_dir.path(), QFile::Permissions(0x7777));
    // The release on the server.
    const QString release = m_dir.filePath(QStringLiteral("release"));
    // Compared with makeInstall's old files, ui_de.qm changes, ui_fr.qm is new, and PeakPacePC and
    // the plugin are program files; installsAndStages expects the two .qm files installed and the
    // other two staged.
    writeAll(release + QStringLiteral("/Resources/ui_de.qm"), "de new");
    writeAll(release + QStringLiteral("/Resources/ui_fr.qm"), "fr");
    writeAll(release + QStringLiteral("/PeakPacePC"), "program new");
    writeAll(release + QStringLiteral("/plugins/platforms/libqxcb.so"), "plugin");
    m_server = m_dir.filePath(QStringLiteral("server"));
    Publish::Options options;
    // Written into the published update.cfg, which is deleted below.
    options.urls = QStringList{QStringLiteral("http://127.0.0.1:1/updates")};
    QString error;
    QVERIFY2(Publish::publish(release, m_server + QStringLiteral("/updates"), options, nullptr,
                              &error),
             qPrintable(error));
    // The server's configuration would replace the test's addresses.
    QVERIFY(QFile::remove(m_server + QStringLiteral("/updates/ch/tidy/v1/update.cfg")));
}

void TestUpdateCommand::init()
{
    m_work = m_dir.filePath(QStringLiteral("case%1").arg(++m_case));
    m_install = m_work + QStringLiteral("/install");
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/data")));
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/config")));
    // The Qt flags 0x7777 give everyone read, write and execute on the case folder, its data and
    // its config; the empty string stands for m_work itself.
    for (const char *folder : {"", "/data", "/config"})
        QFile::setPermissions(m_work + QLatin1String(folder), QFile::Permissions(0x7777));
}

void TestUpdateCommand::makeInstall(const QStringList &urls)
{
    QVERIFY(QDir().mkpath(m_install));
    // The copy runs from m_install, and installsAndStages expects the report to name exactly this
    // folder as the installation.
    QVERIFY(QFile::copy(QStringLiteral(PEAKPACE_PATH), m_install + QStringLiteral("/peakpace")));
    // "de old" must survive a failed update, and the absent ui_fr.qm shows whether a new resource
    // arrived.
    QVERIFY(writeAll(m_install + QStringLiteral("/Resources/ui_de.qm"), "de old"));
    QVERIFY(writeAll(m_install + QStringLiteral("/PeakPacePC"), "program old"));
    Settings settings;
    settings->urls = urls;
    // These paths lie under the /ch/tidy/v1 tree that publish built; its own update.cfg there was
    // removed in initTestCase().
    settings->binPath = QStringLiteral("/ch/tidy/v1/bin/");
    settings->resPath = QStringLiteral("/ch/tidy/v1/res/");
    QVERIFY(writeAll(m_install + QStringLiteral("/update.cfg"), settingsXml(settings)));
}

Run TestUpdateCommand::peakpace(const QStringList &arguments, const QString &prefix,
                                const QStringList &runAs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Data, config and HOME all point inside m_work, so each case starts with empty folders and
    // leaves the user's own untouched.
    env.insert(QStringLiteral("PEAKPACE_DATA_DIR"), m_work + QStringLiteral("/data/common"));
    env.insert(QStringLiteral("PEAKPACE_USER_DATA_DIR"), m_work + QStringLiteral("/data/user"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work + QStringLiteral("/config"));
    env.insert(QStringLiteral("HOME"), m_work + QStringLiteral("/config"));
    process.setProcessEnvironment(env);
    // For {"update", "--json"} with no prefix, this gives <install>/peakpace --wineprefix
    // <template prefix> update --json.
    const QStringList command = QStringList{m_install + QStringLiteral("/peakpace"),
                                            QStringLiteral("--wineprefix"),
                                            prefix.isEmpty()
                                                ? qEnvironmentVariable("PP_TEST_WINEPREFIX")
                                                : prefix}
        + arguments;
    // runAs goes in front, so setpriv ... -- starts first and runs peakpace; an empty runAs starts
    // peakpace directly.
    const QStringList full = runAs + command;
    process.start(full.first(), full.mid(1));
    Run run;
    // Two minutes at most; a hung process is killed and waited for, and a Run with exitCode -1 and
    // no output is returned.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // An abnormal end counts as -1 rather than whatever exit code QProcess reports.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void TestUpdateCommand::installsAndStages()
{
    UpdateTest::ServerProcess http;
    // Started before makeInstall, whose url needs the server's port.
    QVERIFY(http.startHttp(m_server));
    makeInstall({QStringLiteral("http://127.0.0.1:%1/updates").arg(http.port())});

    // --json makes standard output a JSON report, parsed below.
    const Run run = peakpace({QStringLiteral("update"), QStringLiteral("--json")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(report.value(QStringLiteral("installation")).toString(), m_install);
    QVERIFY(report.value(QStringLiteral("succeeded")).toBool());
    QCOMPARE(report.value(QStringLiteral("resourcesInstalled")).toArray(),
             QJsonArray({"ui_de.qm", "ui_fr.qm"}));
    QCOMPARE(report.value(QStringLiteral("staged")).toArray(),
             QJsonArray({"PeakPacePC", "plugins/platforms/libqxcb.so"}));
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_fr.qm")), QByteArray("fr"));
    // Program files are staged under updates in the installation; the old PeakPacePC stays in
    // place.
    QCOMPARE(readAll(m_install + QStringLiteral("/updates/PeakPacePC")), QByteArray("program new"));

    // Nothing new the second time; the text says what waits.
    const Run again = peakpace({QStringLiteral("update")});
    // Without --json the run prints text, checked here.
    QVERIFY2(again.exitCode == 0, qPrintable(again.out + again.err));
    QVERIFY2(again.out.contains(QLatin1String("Program files waiting in"))
                 && !again.out.contains(QLatin1String("Installed resources")),
             qPrintable(again.out));
}

void TestUpdateCommand::failureGoesToStderr()
{
    // Nothing listens on this port, so the connection is refused, which the expected message below
    // reports.
    makeInstall({QStringLiteral("http://127.0.0.1:%1/updates").arg(UpdateTest::freePort())});
    const Run run = peakpace({QStringLiteral("update")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String(
                 "peakpace: the update failed: Update failed: the remote server refused the "
                 "connection (the server is not accepting requests)")),
             qPrintable(run.err));
    // The failed update leaves the installed resource unchanged.
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_de.qm")), QByteArray("de old"));
}

void TestUpdateCommand::systemInstallationIsNotUpdated()
{
    // Installed by root, run by a user who cannot write there.
    UpdateTest::ServerProcess http;
    QVERIFY(http.startHttp(m_server));
    makeInstall({QStringLiteral("http://127.0.0.1:%1/updates").arg(http.port())});
    // The server and installation are made before this check, which skips the rest when not
    // running as root.
    if (::geteuid() != 0)
        QSKIP("needs root to run the program as another user");
    // 0x7555 gives read and execute to all and write to none, so the unprivileged run cannot write
    // to the installation.
    QFile::setPermissions(m_install, QFile::Permissions(0x7555));
    // The prefix must belong to that user (Wine refuses another's): a
    // copy of the template, given to it.
    const QString prefix = m_work + QStringLiteral("/nobody-prefix");
    // cp -a keeps the template's modes and structure in the copy.
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"),
                                                      qEnvironmentVariable("PP_TEST_WINEPREFIX"),
                                                      prefix}),
             0);
    // Data and config must belong to the same ids too, or the unprivileged run could not write
    // there.
    QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                               {QStringLiteral("-R"), QStringLiteral("65534:65534"), prefix, m_work + QStringLiteral("/data"),
                                m_work + QStringLiteral("/config")}),
             0);
    // setpriv sets real and effective user and group ids and clears supplementary groups; -- ends
    // its options so peakpace's own follow.
    const Run run = peakpace({QStringLiteral("update")},
                             prefix, {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                              QStringLiteral("--")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("cannot write to the program folder")),
             qPrintable(run.out + run.err));
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_de.qm")), QByteArray("de old"));
    // No staging folder is made either.
    QVERIFY(!QFileInfo::exists(m_install + QStringLiteral("/updates")));
    // No index.xml was requested, so the refusal came before any download.
    QVERIFY(!http.log().contains(QLatin1String("index.xml")));
}

QTEST_GUILESS_MAIN(TestUpdateCommand)
#include "test_updatecommand.moc"
