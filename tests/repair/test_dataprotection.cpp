// Per-user data protection: round trips, altered and foreign blobs, and the
// key file that only its user may read.
#include "platform/dataprotection.h"

#include "repair/repairstats.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Bytes = std::vector<std::uint8_t>;

namespace {

// Copies the bytes of a QByteArray into the byte vector that the platform functions take. A
// literal such as "42" first becomes a QByteArray, so its terminating zero is not copied.
Bytes bytesOf(const QByteArray &data)
{
    return Bytes(data.cbegin(), data.cend());
}

// The key is expected at this path inside the temporary config folder, because init() points
// XDG_CONFIG_HOME there.
QString keyFile(const QTemporaryDir &config)
{
    return config.filePath(QStringLiteral("PeakPacePC/protection.key"));
}

} // namespace

// Each slot runs against its own empty config folder, so every test starts with no key and its
// first protect call creates one.
class TestDataProtection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void everyAlteredByteFails();
    void foreignKeyFails();
    void keyFileIsPrivate();
    void exposedKeyFileIsRefused_data();
    void exposedKeyFileIsRefused();
    void unprotectWithoutKeyFails();
    void failureLeavesOutputAlone();
    void qtWrappers();

private:
    // Created in init() and destroyed in cleanup(), which removes the folder together with any key
    // written into it.
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestDataProtection::init()
{
    // init() runs before each test function and each data row, so no key state carries over from
    // one run to the next.
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    // With the config home redirected, the key is written inside the temporary folder and not in
    // the real user's folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
}

void TestDataProtection::cleanup()
{
    // The variable is unset before the folder is deleted, so no later lookup resolves a path
    // inside a removed directory.
    qunsetenv("XDG_CONFIG_HOME");
    m_config.reset();
}

void TestDataProtection::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("decimal total") << QByteArray("1234");
    // The explicit length keeps the embedded zero byte. Without it the array would end before that
    // byte.
    QTest::newRow("binary") << QByteArray("\0\xff\x01\x80", 4);
    QTest::newRow("64 KiB") << QByteArray(65536, 'x');
}

void TestDataProtection::roundTrip()
{
    QFETCH(QByteArray, plain);
    Bytes sealed, opened;
    std::string error;
    QVERIFY2(platform::protectData(bytesOf(plain), sealed, error), error.c_str());
    // The sealed form must be strictly longer than the input, so even the empty row produces a
    // non-empty blob.
    QVERIFY(sealed.size() > std::size_t(plain.size()));
    QVERIFY2(platform::unprotectData(sealed, opened, error), error.c_str());
    QCOMPARE(opened, bytesOf(plain));

    // A fresh nonce every time: the same data never look the same twice.
    Bytes again;
    QVERIFY(platform::protectData(bytesOf(plain), again, error));
    QVERIFY(again != sealed);
}

void TestDataProtection::everyAlteredByteFails()
{
    Bytes sealed;
    std::string error;
    QVERIFY(platform::protectData(bytesOf("42"), sealed, error));
    // Flips the lowest bit of each byte in turn. Every position must make opening fail and must
    // leave an error text.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        Bytes altered = sealed;
        altered[i] ^= 0x01;
        Bytes out;
        QVERIFY2(!platform::unprotectData(altered, out, error), qPrintable(QString::number(i)));
        QVERIFY(!error.empty());
    }
    // Every truncation fails, from zero bytes up to one byte short of the full blob. A blob with
    // one extra zero byte appended fails as well.
    for (std::size_t size = 0; size < sealed.size(); ++size) {
        Bytes cut(sealed.begin(), sealed.begin() + std::ptrdiff_t(size));
        Bytes out;
        QVERIFY(!platform::unprotectData(cut, out, error));
    }
    Bytes longer = sealed;
    longer.push_back(0);
    Bytes out;
    QVERIFY(!platform::unprotectData(longer, out, error));
}

void TestDataProtection::foreignKeyFails()
{
    Bytes sealed;
    std::string error;
    QVERIFY(platform::protectData(bytesOf("secret"), sealed, error));

    // Another user's key (another config folder) cannot open it.
    QTemporaryDir other;
    // Pointing the config home at a second folder makes the next protect call create a separate
    // key there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
    Bytes foreign;
    QVERIFY(platform::protectData(bytesOf("theirs"), foreign, error));
    Bytes out;
    QVERIFY(!platform::unprotectData(sealed, out, error));
    // The failed open leaves the output vector empty.
    QVERIFY(out.empty());

    // Back in the first folder, its key opens its own blob but refuses the one sealed under the
    // other folder's key.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    QVERIFY(!platform::unprotectData(foreign, out, error));
    QVERIFY(platform::unprotectData(sealed, out, error));
    QCOMPARE(out, bytesOf("secret"));
}

void TestDataProtection::keyFileIsPrivate()
{
    Bytes sealed;
    std::string error;
    QVERIFY(platform::protectData(bytesOf("x"), sealed, error));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(keyFile(*m_config)).constData(), &st), 0);
    // The key file must be readable and writable by its owner only, with no set-id or sticky bits,
    // and it must hold exactly 32 bytes.
    QCOMPARE(int(st.st_mode & 07777), 0600);
    QCOMPARE(int(st.st_size), 32);
    QCOMPARE(::stat(QFile::encodeName(m_config->filePath(QStringLiteral("PeakPacePC"))).constData(),
                    &st),
             0);
    // Only the group and other bits of the folder are checked, and they must all be clear. The
    // owner bits are not checked.
    QCOMPARE(int(st.st_mode & 077), 0);
    // No temporary files are left beside it.
    QCOMPARE(QDir(m_config->filePath(QStringLiteral("PeakPacePC")))
                     .entryList(QDir::Files | QDir::Hidden)
                     .size(),
             1);
}

void TestDataProtection::exposedKeyFileIsRefused_data()
{
    // Each row widens the key file's mode in one way: group read, other read, or other write.
    QTest::addColumn<int>("mode");
    QTest::newRow("readable by all") << 0644;
    QTest::newRow("readable by the group") << 0640;
    QTest::newRow("writable by others") << 0602;
}

void TestDataProtection::exposedKeyFileIsRefused()
{
    QFETCH(int, mode);
    Bytes sealed;
    std::string error;
    QVERIFY(platform::protectData(bytesOf("x"), sealed, error));
    const QByteArray path = QFile::encodeName(keyFile(*m_config));
    // The mode is widened after the key exists, so the next calls meet an existing file with an
    // exposed mode rather than creating a new key.
    QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);

    Bytes out;
    QVERIFY(!platform::unprotectData(sealed, out, error));
    // The error text must mention "other users".
    QVERIFY2(error.find("other users") != std::string::npos, error.c_str());
    // Sealing is refused as well as opening, and the output vector stays empty.
    QVERIFY(!platform::protectData(bytesOf("y"), out, error));
    QVERIFY(out.empty());

    // Put right, it works again.
    QCOMPARE(::chmod(path.constData(), 0600), 0);
    QVERIFY(platform::unprotectData(sealed, out, error));
}

void TestDataProtection::unprotectWithoutKeyFails()
{
    // Decrypting never creates a key.
    Bytes blob(1 + 24 + 16 + 2, 0);
    // The first byte is 1 and the rest are zero. With no key on disk the open must fail, and the
    // check below shows it creates no key file.
    blob[0] = 1;
    Bytes out;
    std::string error;
    QVERIFY(!platform::unprotectData(blob, out, error));
    QVERIFY(!QFile::exists(keyFile(*m_config)));

    // A key file of the wrong size or a link is refused.
    QVERIFY(QDir().mkpath(m_config->filePath(QStringLiteral("PeakPacePC"))));
    QFile damaged(keyFile(*m_config));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The file gets five bytes instead of a full key and an owner-only mode. That way the size
    // check, not the permission check, is what makes sealing fail.
    damaged.write("short");
    damaged.close();
    QVERIFY(damaged.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(!platform::protectData(bytesOf("x"), out, error));
    QVERIFY2(error.find("damaged") != std::string::npos, error.c_str());
    QVERIFY(damaged.remove());
    // The key path becomes a symbolic link to a path that does not exist, and sealing through it
    // is refused.
    QVERIFY(QFile::link(m_config->filePath(QStringLiteral("elsewhere")), keyFile(*m_config)));
    QVERIFY(!platform::protectData(bytesOf("x"), out, error));
}

void TestDataProtection::failureLeavesOutputAlone()
{
    // The output is prefilled so the test can see that a failed open neither clears nor overwrites
    // it.
    Bytes out{9, 9};
    std::string error;
    QVERIFY(!platform::unprotectData(Bytes{1, 2, 3}, out, error));
    QCOMPARE(out, (Bytes{9, 9}));
}

void TestDataProtection::qtWrappers()
{
    QByteArray data("123");
    // The QByteArray wrappers work in place, replacing the array's contents with the sealed or
    // opened bytes on success.
    QVERIFY(Tidy::protectData(data));
    QVERIFY(data != "123");
    QByteArray copy = data;
    QVERIFY(Tidy::unprotectData(copy));
    QCOMPARE(copy, QByteArray("123"));
    QByteArray garbage("not protected");
    // On failure the wrapper leaves its argument unchanged.
    QVERIFY(!Tidy::unprotectData(garbage));
    QCOMPARE(garbage, QByteArray("not protected"));
}

QTEST_GUILESS_MAIN(TestDataProtection)
#include "test_dataprotection.moc"
