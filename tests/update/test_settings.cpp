// Update settings: the configuration XML, the defaults, the encrypted store
// and the order in which "update.cfg" and "updatedata" are consulted; the
// update index and file checksums.
#include "update/components.h"
#include "update/indexxmlhandler.h"
#include "update/updatesettings.h"

#include "logrecorder.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Tidy::Update;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

const QByteArray kConfig = R"(<?xml version="1.0"?>
<product name="tidy">
  <id> ch </id>
  <version>v2</version>
  <urls>http://one.example/updates,http://two.example/updates</urls>
  <bin>bin</bin>
  <res>res</res>
  <proxy enabled="true">
    <type>socks5</type>
    <host>proxy.example</host>
    <port>1080</port>
    <user>me</user>
    <password>secret</password>
  </proxy>
</product>
)";

} // namespace

class TestUpdateSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void parsesConfiguration();
    void configurationCases_data();
    void configurationCases();
    void defaults();
    void saveAndLoadRoundTrip();
    void configurationFileIsUsedOnce();
    void brokenConfigurationFallsBack();
    void damagedStoreGivesNoSettings_data();
    void damagedStoreGivesNoSettings();
    void index_data();
    void index();
    void indexPaths_data();
    void indexPaths();
    void checksumsAndInventory();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestSupport::TempDataFolders> m_data;
    LogRecorder *m_log = nullptr;
};

void TestUpdateSettings::initTestCase()
{
    // Points the per-user config location at the temporary folder before anything is stored, so
    // store files written by these tests stay inside it.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    m_log = LogRecorder::install();
}

void TestUpdateSettings::init()
{
    // The previous data folders are destroyed before new ones are created, so the two sets never
    // exist at the same time.
    m_data.reset();
    m_data = std::make_unique<TestSupport::TempDataFolders>();
    // Each test starts with an empty log, so log checks see only its own messages.
    m_log->clear();
}

void TestUpdateSettings::parsesConfiguration()
{
    Settings settings;
    QVERIFY(parseSettings(kConfig, settings));
    QCOMPARE(settings->urls,
             QStringList({"http://one.example/updates", "http://two.example/updates"}));
    // The id " ch " is trimmed; paths are built as /id/name/version/bin/ and
    // /id/name/version/res/.
    QCOMPARE(settings->binPath, QStringLiteral("/ch/tidy/v2/bin/"));
    QCOMPARE(settings->resPath, QStringLiteral("/ch/tidy/v2/res/"));
    QVERIFY(settings->proxyEnabled);
    // The proxy type text is mapped to a number: socks5 gives 1 here, http gives 2 and an unknown
    // type gives 0 in the cases below.
    QCOMPARE(settings->proxyType, 1);
    QCOMPARE(settings->proxyHost, QStringLiteral("proxy.example"));
    QCOMPARE(settings->proxyPort, quint16(1080));
    QCOMPARE(settings->proxyUser, QStringLiteral("me"));
    QCOMPARE(settings->proxyPassword, QStringLiteral("secret"));
}

void TestUpdateSettings::configurationCases_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("proxyEnabled");
    QTest::addColumn<int>("proxyType");

    QTest::newRow("root not product")
        << QByteArray("<config name=\"x\"><urls>http://a</urls></config>") << false
        << QStringList() << false << 0;
    QTest::newRow("product without name")
        << QByteArray("<product><urls>http://a</urls></product>") << false << QStringList()
        << false << 0;
    QTest::newRow("product with empty name")
        << QByteArray("<product name=\"\"><urls>http://a</urls></product>") << false
        << QStringList() << false << 0;
    QTest::newRow("no urls") << QByteArray("<product name=\"x\"><id>a</id></product>") << false
                             << QStringList() << false << 0;
    QTest::newRow("not XML") << QByteArray("\x00\x01garbage", 9) << false << QStringList()
                             << false << 0;
    QTest::newRow("two commas keep an empty URL")
        << QByteArray("<product name=\"x\"><urls>http://a,,http://b</urls></product>") << true
        << QStringList({"http://a", "", "http://b"}) << false << 0;
    QTest::newRow("enabled TRUE is not true")
        << QByteArray("<product name=\"x\"><urls>http://a</urls><proxy enabled=\"TRUE\">"
                      "<type>http</type></proxy></product>")
        << true << QStringList({"http://a"}) << false << 2;
    QTest::newRow("elements anywhere, unknown type")
        << QByteArray("<product name=\"x\"><wrap><urls> http://a </urls></wrap>"
                      "<proxy enabled=\"true\"><type>ftp</type></proxy></product>")
        << true << QStringList({"http://a"}) << true << 0;
}

void TestUpdateSettings::configurationCases()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, parses);
    QFETCH(QStringList, urls);
    QFETCH(bool, proxyEnabled);
    QFETCH(int, proxyType);
    Settings settings = defaultSettings();
    QString error;
    QCOMPARE(parseSettings(xml, settings, &error), parses);
    if (!parses) {
        QVERIFY(!error.isEmpty());
        // A failed parse must fill the error text and leave the settings exactly as they were
        // passed in.
        QCOMPARE(settings, defaultSettings());
        return;
    }
    QCOMPARE(settings->urls, urls);
    QCOMPARE(settings->proxyEnabled, proxyEnabled);
    QCOMPARE(settings->proxyType, proxyType);
}

void TestUpdateSettings::defaults()
{
    const Settings settings = defaultSettings();
    QCOMPARE(settings->urls.size(), 1);
    QVERIFY(settings->urls.first().startsWith(QLatin1String("http://")));
    QVERIFY(settings->urls.first().endsWith(QLatin1String("/updates")));
    QCOMPARE(settings->binPath, QStringLiteral("/ch/tidy/v1/bin/"));
    QCOMPARE(settings->resPath, QStringLiteral("/ch/tidy/v1/res/"));
    QVERIFY(!settings->proxyEnabled);
    QCOMPARE(settings->proxyType, 0);
}

void TestUpdateSettings::saveAndLoadRoundTrip()
{
    Settings settings;
    QVERIFY(parseSettings(kConfig, settings));
    Settings changed = settings;
    changed->proxyType = 2;
    changed->proxyPort = 0;
    // Settings shares its data between copies; writing through changed must detach it and leave
    // the original untouched.
    QCOMPARE(settings->proxyType, 1); // the copy detached
    QVERIFY(changed != settings);

    QVERIFY(saveSettings(changed));
    QVERIFY(QFileInfo::exists(updateDataPath()));
    // After saving, no file with the ".zzz" suffix may be left next to the store.
    QVERIFY(!QFileInfo::exists(updateDataPath() + QStringLiteral(".zzz")));
    // The stored bytes must not contain the proxy password in plain text.
    QVERIFY(!readAll(updateDataPath()).contains("secret")); // encrypted
    Settings loaded;
    QVERIFY(loadStoredSettings(loaded));
    QCOMPARE(loaded, changed);
}

void TestUpdateSettings::configurationFileIsUsedOnce()
{
    const QString cfg = m_dir.filePath(QStringLiteral("once/update.cfg"));
    QVERIFY(writeAll(cfg, kConfig));
    Settings first;
    QVERIFY(loadSettings(cfg, first));
    // A successful load consumes update.cfg: the file is deleted once its content is kept in the
    // store.
    QVERIFY(!QFileInfo::exists(cfg));
    QCOMPARE(first->binPath, QStringLiteral("/ch/tidy/v2/bin/"));
    // The encrypted copy holds the file's own bytes.
    QByteArray stored = readAll(updateDataPath());
    // unprotectData decrypts in place; the store holds the file's raw bytes, not a re-serialized
    // form.
    QVERIFY(unprotectData(stored));
    QCOMPARE(stored, kConfig);

    Settings second;
    // With the file gone, the same call falls back to the store and returns equal settings.
    QVERIFY(loadSettings(cfg, second));
    QCOMPARE(second, first);
}

void TestUpdateSettings::brokenConfigurationFallsBack()
{
    const QString cfg = m_dir.filePath(QStringLiteral("broken/update.cfg"));
    Settings stored;
    QVERIFY(parseSettings(kConfig, stored));
    QVERIFY(saveSettings(stored));

    // A broken file with a good store: the store applies, the file stays.
    QVERIFY(writeAll(cfg, "<product><urls>x</urls></product>"));
    Settings settings;
    QVERIFY(loadSettings(cfg, settings));
    QCOMPARE(settings, stored);
    // A broken file is kept while a good store exists, and the reason is logged.
    QVERIFY(QFileInfo::exists(cfg));
    QVERIFY(m_log->lines().join(QLatin1Char('\n'))
                .contains(QLatin1String("The file is not an update configuration file.")));

    // Without a store the broken file is deleted and nothing loads.
    QVERIFY(QFile::remove(updateDataPath()));
    Settings none = defaultSettings();
    // Without a store the broken file is deleted, the call fails and the settings are left
    // unchanged.
    QVERIFY(!loadSettings(cfg, none));
    QVERIFY(!QFileInfo::exists(cfg));
    QCOMPARE(none, defaultSettings());
}

void TestUpdateSettings::damagedStoreGivesNoSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("not encrypted at all, just text");
    // Unencrypted XML in the store is rejected too, even though it is a valid configuration.
    QTest::newRow("plain XML") << kConfig;
    QTest::newRow("one byte") << QByteArray("\x01", 1);
}

void TestUpdateSettings::damagedStoreGivesNoSettings()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeAll(updateDataPath(), content));
    Settings settings = defaultSettings();
    // The configuration file path doesn't exist, so only the damaged store is consulted; it must
    // fail without touching the settings.
    QVERIFY(!loadSettings(m_dir.filePath(QStringLiteral("absent/update.cfg")), settings));
    QCOMPARE(settings, defaultSettings());

    // A damaged encrypted copy (one byte changed) is no better.
    Settings good;
    QVERIFY(parseSettings(kConfig, good));
    QVERIFY(saveSettings(good));
    QByteArray bytes = readAll(updateDataPath());
    // Flips the lowest bit of the middle byte, e.g. byte 50 of a 100-byte store; the store must
    // then fail to load.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
    QVERIFY(writeAll(updateDataPath(), bytes));
    QVERIFY(!loadStoredSettings(settings));
}

void TestUpdateSettings::index_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QStringList>("files"); // path=checksum, sorted
    QTest::newRow("wrapped entries")
        << QByteArray("<files><file><path> b.txt </path><checksum algorithm=\"MD5\">"
                      "ABCDEF</checksum></file><file><path>a/x.qm</path><checksum>01</checksum>"
                      "</file></files>")
        << true << QStringList({"a/x.qm=01", "b.txt=abcdef"});
    // An index with no entries is valid and gives an empty map.
    QTest::newRow("empty index") << QByteArray("<files/>") << true << QStringList();
    QTest::newRow("wrong root") << QByteArray("<index><path>a</path></index>") << false
                                << QStringList();
    QTest::newRow("HTML page") << QByteArray("<html><body>404</body></html>") << false
                               << QStringList();
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 zip") << false << QStringList();
}

void TestUpdateSettings::index()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, parses);
    QFETCH(QStringList, files);
    QMap<QString, QString> parsed;
    QString error;
    QCOMPARE(parseIndex(xml, parsed, &error), parses);
    if (!parses)
        QVERIFY(!error.isEmpty());
    QStringList pairs;
    // A QMap iterates in key order, so the pairs come out sorted to match the expected list.
    for (auto it = parsed.cbegin(); it != parsed.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value();
    QCOMPARE(pairs, files);
}

void TestUpdateSettings::indexPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "ui_de.qm" << true;
    QTest::newRow("nested") << "platforms/libqxcb.so" << true;
    // Two dots inside a name are allowed; only a whole ".." component is refused.
    QTest::newRow("dots in a name") << "a..b/c..d" << true;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("inner parent") << "a/../../x" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash") << "..\\x" << false;
    QTest::newRow("drive") << "C:/x" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "./x" << false;
    // Absolute, drive-letter, backslash, empty, "." or ".." components and empty components
    // between slashes are all refused.
    QTest::newRow("double slash") << "a//b" << false;
}

void TestUpdateSettings::indexPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(isSafeIndexPath(path), safe);
}

void TestUpdateSettings::checksumsAndInventory()
{
    const QString root = m_dir.filePath(QStringLiteral("install"));
    // 200000 bytes of the pattern i*7, wrapping modulo 256, checked against an MD5 of the whole
    // buffer computed in memory.
    QByteArray big(200000, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    QVERIFY(writeAll(root + QStringLiteral("/PeakPacePC"), "program"));
    QVERIFY(writeAll(root + QStringLiteral("/lib/big.so"), big));
    QVERIFY(writeAll(root + QStringLiteral("/Resources/ui_de.qm"), "de"));
    QVERIFY(writeAll(root + QStringLiteral("/plugins/resources/x.png"), "png"));

    QCOMPARE(Tidy::fileChecksum(root + QStringLiteral("/lib/big.so")),
             QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex()));
    // A missing file doesn't fail; it yields a fixed digest rather than an empty string.
    QCOMPARE(Tidy::fileChecksum(root + QStringLiteral("/missing")),
             QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));

    Tidy::Components components(root);
    // Files under Resources and plugins/resources count as resources; the other two, PeakPacePC
    // and lib/big.so, are binaries, keyed by paths relative to the root.
    QCOMPARE(components.binaries().keys().size(), 2);
    QCOMPARE(components.binaries().value(QStringLiteral("PeakPacePC")),
             QString::fromLatin1(
                 QCryptographicHash::hash("program", QCryptographicHash::Md5).toHex()));
    QVERIFY(components.binaries().contains(QStringLiteral("lib/big.so")));
    QVERIFY(components.resources().contains(QStringLiteral("Resources/ui_de.qm")));
    QVERIFY(components.resources().contains(QStringLiteral("plugins/resources/x.png")));

    QVERIFY(writeAll(root + QStringLiteral("/Resources/ui_de.qm"), "changed"));
    // refresh() rescans the folder, so the resource entry then matches the rewritten file's
    // checksum.
    components.refresh();
    QCOMPARE(components.resources().value(QStringLiteral("Resources/ui_de.qm")),
             Tidy::fileChecksum(root + QStringLiteral("/Resources/ui_de.qm")));
}

QTEST_GUILESS_MAIN(TestUpdateSettings)
#include "test_settings.moc"
