// A build with the public key compiled in (PP_UPDATE_PUBLIC_KEY): that key
// decides, whatever the branding store holds.
#include "update/indexsignature.h"

#include "app/branding.h"

#include "support/testsupport.h"

#include <QSettings>
#include <QTest>

#include <sodium.h>

using namespace Tidy::Update;

class TestCompiledKey : public QObject
{
    Q_OBJECT

private slots:
    void compiledKeyWins();
};

// A random key is stored in the branding settings, and the checks then show that indexPublicKey
// still returns the compiled key and that signatures are judged by it alone.
void TestCompiledKey::compiledKeyWins()
{
    // sodium_init returns a negative value only on failure; a second call returns 1, which is also
    // accepted.
    QVERIFY(sodium_init() >= 0);
    // The build supplies both keys as base64; the secret key has to match the compiled public key
    // for the first verification to pass.
    const QByteArray secret = QByteArray::fromBase64(TEST_SECRET_KEY);
    const QByteArray compiled = QByteArray::fromBase64(TEST_PUBLIC_KEY);
    const TestSupport::TempDataFolders data;
    QSettings branding(CH::systemScope(), QLatin1String(BrandingKey::organization),
                       QLatin1String(BrandingKey::application));
    unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
    unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
    // A fresh random key pair. Its public half is written under the branding key, and sync()
    // stores it before indexPublicKey reads the settings.
    crypto_sign_keypair(otherPublic, otherSecret);
    branding.setValue(QLatin1String(PublicKeyBrandingKey),
                      QByteArray(reinterpret_cast<char *>(otherPublic), sizeof otherPublic).toBase64());
    branding.sync();

    const IndexKey key = indexPublicKey();
    QVERIFY(key.configured);
    QCOMPARE(key.key, compiled);

    const QByteArray index("<files/>");
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(index.constData()),
                         static_cast<unsigned long long>(index.size()),
                         reinterpret_cast<const unsigned char *>(secret.constData()));
    // The index signed with the secret matching the compiled key must verify against key.key.
    QVERIFY(verifyIndexSignature(index, signature.toBase64(), key.key));
    // The same index signed with the random secret key must be rejected, so the branding store's
    // key plays no part.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(index.constData()),
                         static_cast<unsigned long long>(index.size()), otherSecret);
    QVERIFY(!verifyIndexSignature(index, signature.toBase64(), key.key));
}

QTEST_GUILESS_MAIN(TestCompiledKey)
#include "test_compiledkey.moc"
