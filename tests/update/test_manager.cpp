// Update runs of Tidy::Update::Manager against real servers on 127.0.0.1,
// serving trees made by the publishing tool.
#include "update/manager.h"
#include "update/publish/publish.h"

#include "app/branding.h"

#include "logrecorder.h"
#include "servers.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Tidy::Update;
using UpdateTest::ServerProcess;
using UpdateTest::TruncatingServer;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data, bool executable = false)
{
    // Parent folders are created first, so callers can write at any depth.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    // Adds only the owner's execute bit, which is enough for isExecutable() checks made by the
    // test's own user.
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    return true;
}

// Relative path to content of every file below folder.
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    // Hidden entries are included so that dot-named leftovers such as ".unpack-..." folders
    // appear; only files are listed, so empty folders alone still give an empty map.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(root.relativeFilePath(path), readAll(path));
    }
    return files;
}

Publish::ArchiveEntry fileEntry(const QByteArray &name, const QByteArray &data)
{
    Publish::ArchiveEntry entry;
    entry.name = name;
    entry.data = data;
    return entry;
}

QString baseUrl(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1/updates").arg(port);
}

// error is set when Manager::error fires; finished and available are set from availableBinUpdate;
// resources comes from resourcesUpdated; log holds the lines recorded during the run.
struct Outcome {
    bool error = false;
    bool finished = false;
    bool available = false;
    QStringList resources;
    QStringList log;
    QString logText() const { return log.join(QLatin1Char('\n')); }
};

} // namespace

// Each test builds a fresh install and release in its own caseN folder under m_dir, starts
// whatever servers it needs, runs the Manager with runUpdate and then checks files, signals and
// log lines.
class TestUpdateManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void networkErrorTexts_data();
    void networkErrorTexts();
    void installsResourcesAndStagesProgramFiles();
    void failsOverToTheNextAddress();
    void failures_data();
    void failures();
    void archiveWithAnExtraFile();
    void downloadCutShort();
    void deletingTheManagerCancels();
    void proxies_data();
    void proxies();
    void signedIndexes_data();
    void signedIndexes();

private:
    // The installed program: two resources, the program, the Updater and a
    // library.
    QString makeInstall(const QStringList &urls, int proxyType = 0, quint16 proxyPort = 0);
    // The release on the server: a changed and a new resource, a changed
    // program and Updater, a new plug-in in a subfolder.
    QString makeRelease();
    bool publishRelease(const QString &serverRoot, const QStringList &urls,
                        const QByteArray &secretKey = QByteArray());
    Outcome runUpdate();
    // Every staged file carries the release's content.
    void verifyStagingHoldsOnlyReleaseFiles();

    QTemporaryDir m_dir;
    QString m_work;
    QString m_install;
    QString m_release;
    std::unique_ptr<TestSupport::TempDataFolders> m_data;
    LogRecorder *m_log = nullptr;
    int m_case = 0;
};

void TestUpdateManager::initTestCase()
{
    // Every folder the test makes lives in m_dir, so a failed check stops before anything is
    // written elsewhere.
    QVERIFY(m_dir.isValid());
    // Set before any settings are read, so configuration written during the tests goes into the
    // temporary folder.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    // Installed once for the whole process, since writers are never removed; each run clears it
    // instead.
    m_log = LogRecorder::install();
}

void TestUpdateManager::init()
{
    // Counting up gives every test function and data row a new folder, e.g. case1 and then case2,
    // so no run sees another run's files.
    m_work = m_dir.filePath(QStringLiteral("case%1").arg(++m_case));
    m_install = m_work + QStringLiteral("/install");
    // The release is rebuilt for every case because failures() and archiveWithAnExtraFile() damage
    // the published copies.
    m_release = makeRelease();
    m_data = std::make_unique<TestSupport::TempDataFolders>();
}

void TestUpdateManager::cleanup()
{
    // Drops the data folders after each case, so keys and data from one run cannot leak into the
    // next.
    m_data.reset();
}

QString TestUpdateManager::makeInstall(const QStringList &urls, int proxyType, quint16 proxyPort)
{
    // Compared with makeRelease, the theme and libcore.so are the same on both sides; later checks
    // expect neither of them to be downloaded or staged.
    writeAll(m_install + QStringLiteral("/Resources/ui_de.qm"), "de old");
    writeAll(m_install + QStringLiteral("/Resources/default.theme"), "theme");
    writeAll(m_install + QStringLiteral("/PeakPacePC"), "program old", true);
    writeAll(m_install + QStringLiteral("/") + updaterFileName(), "updater old", true);
    writeAll(m_install + QStringLiteral("/lib/libcore.so"), "core");

    Settings settings;
    settings->urls = urls;
    settings->binPath = QStringLiteral("/ch/tidy/v1/bin/");
    settings->resPath = QStringLiteral("/ch/tidy/v1/res/");
    if (proxyType != 0) {
        settings->proxyEnabled = true;
        settings->proxyType = proxyType;
        settings->proxyHost = QStringLiteral("127.0.0.1");
        settings->proxyPort = proxyPort;
        settings->proxyUser = QStringLiteral("me");
        settings->proxyPassword = QStringLiteral("s3cr3t-pw");
    }
    // The settings are written as update.cfg in the install, where the Manager reads them.
    writeAll(m_install + QStringLiteral("/update.cfg"), settingsXml(settings));
    return m_install;
}

QString TestUpdateManager::makeRelease()
{
    const QString release = m_work + QStringLiteral("/release");
    writeAll(release + QStringLiteral("/Resources/ui_de.qm"), "de new");
    writeAll(release + QStringLiteral("/Resources/ui_fr.qm"), "fr");
    writeAll(release + QStringLiteral("/Resources/default.theme"), "theme");
    writeAll(release + QStringLiteral("/PeakPacePC"), "program new", true);
    writeAll(release + QStringLiteral("/") + updaterFileName(), "updater new", true);
    writeAll(release + QStringLiteral("/lib/libcore.so"), "core");
    writeAll(release + QStringLiteral("/plugins/platforms/libqxcb.so"), "plugin");
    return release;
}

bool TestUpdateManager::publishRelease(const QString &serverRoot, const QStringList &urls,
                                       const QByteArray &secretKey)
{
    // An empty secretKey is what the unsigned rows of signedIndexes pass.
    Publish::Options options;
    options.urls = urls;
    options.secretKey = secretKey;
    QString error;
    const bool done = Publish::publish(m_release, serverRoot + QStringLiteral("/updates"), options,
                                       nullptr, &error);
    // The caller only sees the bool, so the reason is printed to the test output.
    if (!done)
        qWarning("publish: %s", qPrintable(error));
    return done;
}

Outcome TestUpdateManager::runUpdate()
{
    // Clearing first leaves only this run's lines in outcome.log.
    m_log->clear();
    Outcome outcome;
    {
        // The Manager lives only inside this block, so it is destroyed before the log is read, and
        // anything it logs on destruction is included.
        Manager manager(m_install);
        QEventLoop loop;
        // The loop quits at the first error or bin-update signal, whichever comes first.
        connect(&manager, &Manager::error, &loop, [&] {
            outcome.error = true;
            loop.quit();
        });
        connect(&manager, &Manager::availableBinUpdate, &loop, [&](bool available) {
            outcome.finished = true;
            outcome.available = available;
            loop.quit();
        });
        // resourcesUpdated does not end the loop, since the binary phase still follows it.
        connect(&manager, &Manager::resourcesUpdated, &loop,
                [&](const QStringList &files) { outcome.resources = files; });
        // If nothing arrives within 90 s, the loop quits with error and finished both false, so
        // checks fail instead of the test hanging.
        QTimer::singleShot(90000, &loop, &QEventLoop::quit);
        manager.start();
        loop.exec();
    }
    outcome.log = m_log->lines();
    return outcome;
}

void TestUpdateManager::verifyStagingHoldsOnlyReleaseFiles()
{
    // Every staged file must also exist in the release with the same bytes; a missing staging
    // folder gives an empty map and passes.
    const QMap<QString, QByteArray> staged = tree(m_install + QStringLiteral("/updates"));
    const QMap<QString, QByteArray> release = tree(m_release);
    for (auto it = staged.cbegin(); it != staged.cend(); ++it) {
        QVERIFY2(release.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(it.value(), release.value(it.key()));
    }
}

void TestUpdateManager::networkErrorTexts_data()
{
    // Some codes have their own text after "Update failed: "; the others, as the last rows show,
    // give just "Update failed".
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("host not found")
        << int(QNetworkReply::HostNotFoundError)
        << "Update failed: the remote host name was not found (invalid hostname)";
    QTest::newRow("proxy authentication")
        << int(QNetworkReply::ProxyAuthenticationRequiredError)
        << "Update failed: the proxy requires authentication in order to honour the request but "
           "did not accept any credentials offered (if any)";
    QTest::newRow("401") << int(QNetworkReply::ContentAccessDenied)
                         << "Update failed: the access to the remote content was denied (HTTP "
                            "error 401)";
    QTest::newRow("unknown content")
        << int(QNetworkReply::UnknownContentError)
        << "Update failed: an unknonwn error related to the remote content was detected";
    QTest::newRow("canceled, not in the table") << int(QNetworkReply::OperationCanceledError)
                                                << "Update failed";
    QTest::newRow("content gone") << int(QNetworkReply::ContentGoneError) << "Update failed";
    QTest::newRow("server error 500") << int(QNetworkReply::InternalServerError)
                                      << "Update failed";
    QTest::newRow("protocol failure") << int(QNetworkReply::ProtocolFailure) << "Update failed";
}

void TestUpdateManager::networkErrorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    m_log->clear();
    QCOMPARE(networkErrorText(QNetworkReply::NetworkError(code)), text);
    // networkErrorText also logs its result as exactly one error line.
    QCOMPARE(m_log->lines(), QStringList{QStringLiteral("E ") + text});
}

void TestUpdateManager::installsResourcesAndStagesProgramFiles()
{
    ServerProcess http;
    const QString root = m_work + QStringLiteral("/server");
    QVERIFY(QDir().mkpath(root));
    // The server is started before publishing because the published URLs contain its port.
    QVERIFY(http.startHttp(root));
    const QStringList urls{baseUrl(http.port())};
    QVERIFY(publishRelease(root, urls));
    makeInstall(urls);

    Outcome run = runUpdate();
    QVERIFY2(run.finished && !run.error, qPrintable(run.logText()));
    QVERIFY(run.available);
    // Only changed or new resources are reported; default.theme is the same as the installed one
    // and is left out.
    QCOMPARE(run.resources, QStringList({"ui_de.qm", "ui_fr.qm"}));
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_de.qm")), QByteArray("de new"));
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_fr.qm")), QByteArray("fr"));
    QVERIFY(!QFileInfo::exists(m_install + QStringLiteral("/Resources/ui_de.qm.bak")));
    // The Updater is replaced during the run; the program waits in staging.
    QCOMPARE(readAll(m_install + QLatin1Char('/') + updaterFileName()), QByteArray("updater new"));
    QVERIFY(QFileInfo(m_install + QLatin1Char('/') + updaterFileName()).isExecutable());
    QCOMPARE(readAll(m_install + QStringLiteral("/PeakPacePC")), QByteArray("program old"));
    const QMap<QString, QByteArray> staged = tree(m_install + QStringLiteral("/updates"));
    // Only the program and the new plug-in are staged: the Updater was replaced directly, and
    // libcore.so is unchanged.
    QCOMPARE(staged.keys(), QStringList({"PeakPacePC", "plugins/platforms/libqxcb.so"}));
    QCOMPARE(staged.value(QStringLiteral("PeakPacePC")), QByteArray("program new"));
    QVERIFY(QFileInfo(m_install + QStringLiteral("/updates/PeakPacePC")).isExecutable());
    // update.cfg was used once; its encrypted copy stands in.
    QVERIFY(!QFileInfo::exists(m_install + QStringLiteral("/update.cfg")));
    QVERIFY(QFileInfo::exists(updateDataPath()));

    const QString base = baseUrl(http.port());
    // Order matters: all resource downloads come before any install, and the binary URL adds
    // "x64/" below binPath.
    const QStringList expected{
        QStringLiteral("I Update configuration URL: %1/ch/tidy/v1").arg(base),
        QStringLiteral("I Resource update URL: %1/ch/tidy/v1/res/").arg(base),
        QStringLiteral("I ui_de.qm resource update downloaded"),
        QStringLiteral("I ui_fr.qm resource update downloaded"),
        QStringLiteral("I ui_de.qm resource update installed"),
        QStringLiteral("I ui_fr.qm resource update installed"),
        QStringLiteral("I Binary update URL: %1/ch/tidy/v1/bin/x64/").arg(base),
        QStringLiteral("I PeakPacePC bin updated downloaded"),
        QStringLiteral("I %1 bin updated downloaded").arg(updaterFileName()),
        QStringLiteral("I The Updater is updated"),
        QStringLiteral("I plugins/platforms/libqxcb.so bin updated downloaded"),
    };
    QCOMPARE(run.log, expected);

    // A second run reuses the good staged files and downloads nothing; the
    // leftovers of a killed run go.
    QVERIFY(writeAll(m_install + QStringLiteral("/updates/lib/libnew.so.av"), "partial"));
    QVERIFY(writeAll(m_install + QStringLiteral("/updates/Resources/.unpack-x1y2z3/ui_de.qm"), "x"));
    // Python's server logs each request line, so counting ".av HTTP" counts archive requests; the
    // number must not grow during the second run.
    const int archivesBefore = int(http.log().count(QLatin1String(".av HTTP")));
    run = runUpdate();
    QVERIFY2(run.finished && run.available, qPrintable(run.logText()));
    QCOMPARE(int(http.log().count(QLatin1String(".av HTTP"))), archivesBefore);
    QVERIFY(run.log.contains(QStringLiteral("I No resources update available")));
    QCOMPARE(tree(m_install + QStringLiteral("/updates")).keys(),
             QStringList({"PeakPacePC", "plugins/platforms/libqxcb.so"}));

    // A staged file that went bad is replaced.
    QVERIFY(writeAll(m_install + QStringLiteral("/updates/PeakPacePC"), "damaged"));
    run = runUpdate();
    QVERIFY2(run.finished && run.available, qPrintable(run.logText()));
    QCOMPARE(int(http.log().count(QLatin1String("PeakPacePC.av HTTP"))), 2);
    QCOMPARE(readAll(m_install + QStringLiteral("/updates/PeakPacePC")), QByteArray("program new"));

    // Once the staged files are installed, nothing is left to do.
    QVERIFY(QFile::remove(m_install + QStringLiteral("/PeakPacePC")));
    QVERIFY(QFile::rename(m_install + QStringLiteral("/updates/PeakPacePC"),
                          m_install + QStringLiteral("/PeakPacePC")));
    QVERIFY(QDir().mkpath(m_install + QStringLiteral("/plugins")));
    QVERIFY(QFile::rename(m_install + QStringLiteral("/updates/plugins/platforms"),
                          m_install + QStringLiteral("/plugins/platforms")));
    run = runUpdate();
    QVERIFY2(run.finished && !run.available, qPrintable(run.logText()));
    QVERIFY(run.log.contains(QStringLiteral("I No bin update available")));
}

void TestUpdateManager::failsOverToTheNextAddress()
{
    ServerProcess http;
    const QString root = m_work + QStringLiteral("/server");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(http.startHttp(root));
    // A free port with nothing listening, so requests to the first address are refused.
    const QString down = baseUrl(UpdateTest::freePort());
    const QString up = baseUrl(http.port());
    QVERIFY(publishRelease(root, {down, up}));
    makeInstall({down, up});

    const Outcome run = runUpdate();
    QVERIFY2(run.finished && !run.error, qPrintable(run.logText()));
    const QString refused = QStringLiteral("E Update failed: the remote server refused the "
                                           "connection (the server is not accepting requests)");
    const QStringList expectedStart{
        QStringLiteral("I Update configuration URL: %1/ch/tidy/v1").arg(down),
        QStringLiteral("I Resource update URL: %1/ch/tidy/v1/res/").arg(down),
        refused,
        QStringLiteral("I Trying next fail over way"),
        QStringLiteral("I Resource update URL: %1/ch/tidy/v1/res/").arg(up),
    };
    // The run must begin with the refusal at the first address and then switch to the second.
    QCOMPARE(run.log.mid(0, expectedStart.size()), expectedStart);
    // The binary phase starts again from the first address.
    const qsizetype bin = run.log.indexOf(
        QStringLiteral("I Binary update URL: %1/ch/tidy/v1/bin/x64/").arg(down));
    QVERIFY(bin > 0);
    QCOMPARE(run.log.mid(bin + 1, 3),
             QStringList({refused, QStringLiteral("I Trying next fail over way"),
                          QStringLiteral("I Binary update URL: %1/ch/tidy/v1/bin/x64/").arg(up)}));
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_fr.qm")), QByteArray("fr"));
}

void TestUpdateManager::failures_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("logged"); // lines the log must hold
    QTest::addColumn<bool>("resourcesInstalled");

    QTest::newRow("404") << "nothing published"
                         << QStringList{"E Update failed: the remote content was not found at the "
                                        "server (HTTP error 404)"}
                         << false;
    QTest::newRow("connection refused")
        << "server down"
        << QStringList{"E Update failed: the remote server refused the connection (the server is "
                       "not accepting requests)"}
        << false;
    QTest::newRow("corrupted resource archive")
        << "flip ui_de.qm" << QStringList{"E Discarded ui_de.qm invalid res update. Update failed."}
        << false;
    QTest::newRow("HTML page with status 200")
        << "html ui_de.qm"
        << QStringList{"E Unknown error", "E Discarded ui_de.qm invalid res update. Update failed."}
        << false;
    QTest::newRow("archive of other content")
        << "other ui_de.qm" << QStringList{"E Discarded ui_de.qm invalid res update. Update failed."}
        << false;
    QTest::newRow("truncated program archive")
        << "truncate PeakPacePC"
        << QStringList{"E Discarded PeakPacePC invalid bin update. Update failed"} << true;
    QTest::newRow("index path climbs out")
        << "index ../../escaped"
        << QStringList{"E Invalid resources update descriptor"} << false;
    QTest::newRow("absolute index path")
        << "index /tmp/escaped" << QStringList{"E Invalid resources update descriptor"} << false;
    QTest::newRow("index is not an index")
        << "index garbage" << QStringList{"E Invalid resources update descriptor"} << false;
}

void TestUpdateManager::failures()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, logged);
    QFETCH(bool, resourcesInstalled);

    ServerProcess http;
    const QString root = m_work + QStringLiteral("/server");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(http.startHttp(root));
    const QStringList urls{baseUrl(http.port())};
    const QString product = root + QStringLiteral("/updates/ch/tidy/v1");
    if (damage != QLatin1String("nothing published"))
        QVERIFY(publishRelease(root, urls));
    makeInstall(urls);

    // "flip ui_de.qm" splits into "flip" and "ui_de.qm", "server down" into "server" and "down",
    // and "index ../../escaped" into "index" and "../../escaped".
    const QString what = damage.section(QLatin1Char(' '), 0, 0);
    const QString file = damage.section(QLatin1Char(' '), 1);
    // The program's archive sits under bin/x64 and all others under res; the "server" and "index"
    // rows do not use this path.
    const QString archive = product
        + (file == QLatin1String("PeakPacePC") ? QStringLiteral("/bin/x64/") : QStringLiteral("/res/"))
        + file + QStringLiteral(".av");
    QString error;
    if (what == QLatin1String("server")) {
        http.stop();
    } else if (what == QLatin1String("flip")) {
        QByteArray bytes = readAll(archive);
        // Changes byte 32, the first byte after the 32-byte header described in test_archive.
        bytes[32] = char(bytes[32] ^ 0x40);
        QVERIFY(writeAll(archive, bytes));
    } else if (what == QLatin1String("html")) {
        QVERIFY(writeAll(archive, "<html><body><h1>Service unavailable</h1></body></html>"));
    } else if (what == QLatin1String("other")) {
        // A valid archive, but with content other than what the index lists.
        QVERIFY(Publish::writeArchive(archive, {fileEntry("ui_de.qm", "evil")}, &error));
    } else if (what == QLatin1String("truncate")) {
        QByteArray bytes = readAll(archive);
        bytes.chop(bytes.size() / 2);
        QVERIFY(writeAll(archive, bytes));
    } else if (what == QLatin1String("index")) {
        // Replaces res/index.xml either with something that is not an index or with a single entry
        // whose path is file.
        const QByteArray index = file == QLatin1String("garbage")
            ? QByteArray("<html>oops</html>")
            : "<files><file><path>" + file.toUtf8()
                + "</path><checksum>00000000000000000000000000000000</checksum></file></files>";
        QVERIFY(writeAll(product + QStringLiteral("/res/index.xml"), index));
    }

    const Outcome run = runUpdate();
    // Every row must end in an error, never in a finished run.
    QVERIFY2(run.error && !run.finished, qPrintable(run.logText()));
    for (const QString &line : logged)
        QVERIFY2(run.log.contains(line), qPrintable(run.logText()));
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_de.qm")),
             resourcesInstalled ? QByteArray("de new") : QByteArray("de old"));
    // Neither the program nor the Updater may change in any failure row, including the one where
    // resources were installed.
    QCOMPARE(readAll(m_install + QStringLiteral("/PeakPacePC")), QByteArray("program old"));
    QCOMPARE(readAll(m_install + QLatin1Char('/') + updaterFileName()), QByteArray("updater old"));
    // Any staged file must match the release, so a damaged or foreign download must not be left in
    // staging.
    verifyStagingHoldsOnlyReleaseFiles();
    QVERIFY(!QFileInfo::exists(m_work + QStringLiteral("/escaped")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escaped")));
}

void TestUpdateManager::archiveWithAnExtraFile()
{
    ServerProcess http;
    const QString root = m_work + QStringLiteral("/server");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(http.startHttp(root));
    const QStringList urls{baseUrl(http.port())};
    QVERIFY(publishRelease(root, urls));
    makeInstall(urls);
    // The resource itself is right; the archive smuggles in a program file
    // and a file for the Resources folder.
    QString error;
    // Replaces the published resource archive with one that also carries a program file and a file
    // for the Resources folder, both with wrong content.
    QVERIFY(Publish::writeArchive(root + QStringLiteral("/updates/ch/tidy/v1/res/ui_de.qm.av"),
                                  {fileEntry("ui_de.qm", "de new"), fileEntry("PeakPacePC", "evil"),
                                   fileEntry("main.png", "evil")},
                                  &error));

    const Outcome run = runUpdate();
    QVERIFY2(run.finished, qPrintable(run.logText()));
    QCOMPARE(run.resources, QStringList({"ui_de.qm", "ui_fr.qm"}));
    QVERIFY(!QFileInfo::exists(m_install + QStringLiteral("/Resources/main.png")));
    // A staged PeakPacePC containing "evil" would differ from the release's "program new" and fail
    // here.
    verifyStagingHoldsOnlyReleaseFiles();
}

void TestUpdateManager::downloadCutShort()
{
    const QString root = m_work + QStringLiteral("/server");
    // The server reads files only when they are requested, so publishing after it has started
    // works; its port is needed for the URLs.
    TruncatingServer server(root, TruncatingServer::Close);
    const QStringList urls{baseUrl(server.port())};
    QVERIFY(publishRelease(root, urls));
    makeInstall(urls);

    const Outcome run = runUpdate();
    // Every archive is cut short and then closed, so the run must fail.
    QVERIFY2(run.error, qPrintable(run.logText()));
    QVERIFY(server.archiveRequests() > 0);
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_de.qm")), QByteArray("de old"));
    verifyStagingHoldsOnlyReleaseFiles();
    // No partial download may stay in staging.
    QVERIFY(tree(m_install + QStringLiteral("/updates")).isEmpty());
}

void TestUpdateManager::deletingTheManagerCancels()
{
    const QString root = m_work + QStringLiteral("/server");
    // In Stall mode the first archive download hangs after half its bytes, leaving the Manager
    // busy.
    TruncatingServer server(root, TruncatingServer::Stall);
    const QStringList urls{baseUrl(server.port())};
    QVERIFY(publishRelease(root, urls));
    makeInstall(urls);

    bool ended = false;
    auto manager = std::make_unique<Manager>(m_install);
    connect(manager.get(), &Manager::error, this, [&] { ended = true; });
    connect(manager.get(), &Manager::availableBinUpdate, this, [&] { ended = true; });
    manager->start();
    // The first archive is half downloaded and the server stalls.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_install + QStringLiteral("/updates/Resources/ui_de.qm.av")).size() > 0,
                             30000);
    QVERIFY(manager->isRunning());
    manager.reset();

    // Destroying it must emit neither signal, not even once events have been processed for another
    // 200 ms.
    QVERIFY(!ended);
    QTest::qWait(200);
    QVERIFY(!ended);
    // The partial archive must be removed, and the resource left as it was.
    QVERIFY(tree(m_install + QStringLiteral("/updates")).isEmpty());
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_de.qm")), QByteArray("de old"));
}

void TestUpdateManager::proxies_data()
{
    // type is the proxyType given to makeInstall (2 for HTTP, 1 for SOCKS 5, as the row names
    // say); typeText is the word the Manager logs for it.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typeText");
    QTest::newRow("HTTP, tinyproxy") << 2 << "http";
    QTest::newRow("SOCKS 5, microsocks") << 1 << "sock5";
}

void TestUpdateManager::proxies()
{
    QFETCH(int, type);
    QFETCH(QString, typeText);
    ServerProcess http;
    const QString root = m_work + QStringLiteral("/server");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(http.startHttp(root));
    ServerProcess proxy;
    if (type == 2)
        QVERIFY(proxy.startHttpProxy(QStringLiteral("me"), QStringLiteral("s3cr3t-pw")));
    else
        QVERIFY(proxy.startSocksProxy(QStringLiteral("me"), QStringLiteral("s3cr3t-pw")));
    const QStringList urls{baseUrl(http.port())};
    QVERIFY(publishRelease(root, urls));
    makeInstall(urls, type, proxy.port());
    // The server's configuration keeps the proxy (the client adopts it).
    const QString serverCfg = root + QStringLiteral("/updates/ch/tidy/v1/update.cfg");
    // The published update.cfg is replaced by the install's, which holds the proxy settings.
    QVERIFY(QFile::remove(serverCfg));
    QVERIFY(QFile::copy(m_install + QStringLiteral("/update.cfg"), serverCfg));

    const Outcome run = runUpdate();
    QVERIFY2(run.finished && !run.error, qPrintable(run.logText() + proxy.log()));
    const QStringList expected{
        QStringLiteral("I Proxy type: %1").arg(typeText),
        QStringLiteral("I Proxy host: 127.0.0.1"),
        QStringLiteral("I Proxy port: %1").arg(proxy.port()),
        QStringLiteral("I Proxy user: me"),
        QStringLiteral("I Proxy password: (set)"),
    };
    // The proxy settings are logged first, with the password shown only as "(set)".
    QCOMPARE(run.log.mid(0, expected.size()), expected);
    // The password must appear neither in the log nor in the data file that takes over from
    // update.cfg.
    QVERIFY(!run.logText().contains(QLatin1String("s3cr3t-pw")));
    QVERIFY(!readAll(updateDataPath()).contains("s3cr3t-pw"));
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_fr.qm")), QByteArray("fr"));

    // The proxy carried the requests.
    const QString proxyLog = proxy.log();

    const QString target = QStringLiteral("127.0.0.1:%1").arg(http.port());
    // The HTTP proxy logs each full GET URL, including the target; microsocks logs one "connected
    // to" line per connection, and at least five are required.
    if (type == 2)
        QVERIFY2(proxyLog.contains(QStringLiteral("GET http://%1/updates/ch/tidy/v1/res/ui_fr.qm.av")
                                       .arg(target)),
                 qPrintable(proxyLog));
    else
        QVERIFY2(proxyLog.count(QStringLiteral("connected to %1").arg(target)) >= 5,
                 qPrintable(proxyLog));
}

void TestUpdateManager::signedIndexes_data()
{
    QTest::addColumn<bool>("sign");
    QTest::addColumn<QString>("configuredKey"); // "right", "other", "broken" or ""
    QTest::addColumn<bool>("succeeds");
    // Failures are expected when a key is configured and the index is not signed with it, or when
    // the configured key is not a key at all.
    QTest::newRow("signed, right key") << true << "right" << true;
    QTest::newRow("signed, no key configured") << true << "" << true;
    QTest::newRow("unsigned, no key configured") << false << "" << true;
    QTest::newRow("signed with another key") << true << "other" << false;
    QTest::newRow("unsigned, key configured") << false << "right" << false;
    QTest::newRow("configured key is not a key") << true << "broken" << false;
}

void TestUpdateManager::signedIndexes()
{
    QFETCH(bool, sign);
    QFETCH(QString, configuredKey);
    QFETCH(bool, succeeds);
    QByteArray publicKey;
    QByteArray secretKey;
    QByteArray otherPublic;
    QByteArray otherSecret;
    // Two fresh key pairs for each row: one to sign with, and one to stand for a wrong key.
    QVERIFY(Publish::generateKeyPair(publicKey, secretKey));
    QVERIFY(Publish::generateKeyPair(otherPublic, otherSecret));

    ServerProcess http;
    const QString root = m_work + QStringLiteral("/server");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(http.startHttp(root));
    const QStringList urls{baseUrl(http.port())};
    QVERIFY(publishRelease(root, urls, sign ? secretKey : QByteArray()));
    makeInstall(urls);
    // An empty configuredKey leaves the branding setting unwritten, giving the "no key configured"
    // rows.
    if (!configuredKey.isEmpty()) {
        QSettings branding(CH::systemScope(), QLatin1String(BrandingKey::organization),
                           QLatin1String(BrandingKey::application));
        // "right" stores the signing public key, "other" stores the second public key, and any
        // other value stores the bytes "not a key".
        branding.setValue(QLatin1String(PublicKeyBrandingKey),
                          configuredKey == QLatin1String("right")   ? publicKey.toBase64()
                              : configuredKey == QLatin1String("other") ? otherPublic.toBase64()
                                                                        : QByteArray("not a key"));
    }

    const Outcome run = runUpdate();
    QCOMPARE(run.finished, succeeds);
    QCOMPARE(run.error, !succeeds);
    QCOMPARE(readAll(m_install + QStringLiteral("/Resources/ui_de.qm")),
             succeeds ? QByteArray("de new") : QByteArray("de old"));
    // A rejected index must leave nothing staged.
    if (!succeeds)
        QVERIFY(tree(m_install + QStringLiteral("/updates")).isEmpty());
}

QTEST_GUILESS_MAIN(TestUpdateManager)
#include "test_manager.moc"
