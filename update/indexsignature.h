// Signed update indexes. The publisher signs every index.xml with an
// Ed25519 key and serves the signature beside it as index.xml + ".sig"
// (base64 text). A program configured with the public key refuses an index
// whose signature is missing or wrong; without a key, indexes are not
// checked.
//
// The key is compiled in (CMake cache variable PP_UPDATE_PUBLIC_KEY, base64)
// or, when none is, read from the read-only branding value
// "UpdatePublicKey" (base64). It never comes from the update configuration,
// which the server can change.
#pragma once

#include <QByteArray>
#include <QString>

namespace Tidy {
namespace Update {

inline constexpr char PublicKeyBrandingKey[] = "UpdatePublicKey";
inline constexpr char SignatureSuffix[] = ".sig";

struct IndexKey {
    // A key is configured; indexes must then carry a valid signature.
    bool configured = false;
    // The 32-byte public key; empty when the configured text is not one
    // (every index is then refused).
    QByteArray key;
};

IndexKey indexPublicKey();

// Whether signatureText (base64 of a detached Ed25519 signature, surrounding
// white space allowed) signs index under publicKey.
bool verifyIndexSignature(const QByteArray &index, const QByteArray &signatureText,
                          const QByteArray &publicKey);

} // namespace Update
} // namespace Tidy
