/*
 * Finds the Ed25519 public key for update indexes and checks detached signatures with libsodium.
 * indexPublicKey takes the compiled-in key text, or else the branding setting, and decodes it with
 * decodeKey. verifyIndexSignature then checks an index's bytes against a base64 signature under
 * that key.
 */
#include "update/indexsignature.h"

#include "app/branding.h"

#include <QSettings>

#include <sodium.h>

#ifndef PP_UPDATE_PUBLIC_KEY
#define PP_UPDATE_PUBLIC_KEY ""
#endif

namespace Tidy {
namespace Update {

namespace {

QByteArray decodeKey(const QByteArray &text)
{
    // Decoding is strict: any invalid base64 character, or a result that is not exactly
    // crypto_sign_PUBLICKEYBYTES long, gives an empty key.
    const auto decoded = QByteArray::fromBase64Encoding(
        text.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != qsizetype(crypto_sign_PUBLICKEYBYTES))
        return {};
    return decoded.decoded;
}

} // namespace

IndexKey indexPublicKey()
{
    IndexKey result;
    QByteArray text = QByteArray(PP_UPDATE_PUBLIC_KEY);
    // The branding setting is read only when no key text is compiled in.
    if (text.isEmpty()) {
        const QSettings store(CH::systemScope(), QLatin1String(BrandingKey::organization),
                              QLatin1String(BrandingKey::application));
        text = store.value(QLatin1String(PublicKeyBrandingKey)).toString().toLatin1();
    }
    // Text that is present but cannot be decoded still marks the key as configured, with an empty
    // key, so verifyIndexSignature refuses every index.
    if (text.trimmed().isEmpty())
        return result;
    result.configured = true;
    result.key = decodeKey(text);
    return result;
}

bool verifyIndexSignature(const QByteArray &index, const QByteArray &signatureText,
                          const QByteArray &publicKey)
{
    // An empty or wrong-sized key, or a libsodium that fails to initialise, refuses the signature.
    if (publicKey.size() != qsizetype(crypto_sign_PUBLICKEYBYTES) || sodium_init() < 0)
        return false;
    const auto signature = QByteArray::fromBase64Encoding(
        signatureText.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != qsizetype(crypto_sign_BYTES))
        return false;
    // crypto_sign_verify_detached returns 0 only when the signature matches the whole index under
    // the key.
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.decoded.constData()),
               reinterpret_cast<const unsigned char *>(index.constData()),
               static_cast<unsigned long long>(index.size()),
               reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
}

} // namespace Update
} // namespace Tidy
