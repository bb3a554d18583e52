// Helpers shared by the Wine registry tests.
#pragma once

#include "platform/registry.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <string>
#include <vector>

namespace winetest {

// Copies the UTF-16 code units unchanged, so a surrogate pair stays two units. The length counts
// units, not characters.
inline std::u16string u16(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size()));
}

// The inverse of u16, used to turn names returned by the registry back into QString for
// comparison.
inline QString qs(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// Copies the registry layer's byte vector into a QByteArray so stored data can be compared with
// QCOMPARE against utf16Bytes output.
inline QByteArray bytes(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

// UTF-16LE bytes of text, with a terminating NUL when terminate is set.
inline QByteArray utf16Bytes(const QString &text, bool terminate = true)
{
    // Each code unit is written low byte first, so "A" (0x0041) becomes 41 00, and with terminate
    // set the result is 41 00 00 00. This matches the layout Windows uses to store REG_SZ data.
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    if (terminate)
        out.append(2, '\0');
    return out;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Succeeds only when the open works and every byte is written; a short write counts as
    // failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Reads a value; returns false when it cannot be read.
inline bool query(platform::Registry &reg, platform::RegHandle root, const QString &path,
                  const QString &name, std::uint32_t &type, QByteArray &data)
{
    platform::ScopedKey key(reg);
    // Any status other than Success, whether from a missing key or a missing value, becomes a
    // plain false, so the caller cannot tell the causes apart.
    if (reg.openKey(root, u16(path), platform::KeyRead, key.out()) != platform::err::Success)
        return false;
    std::vector<std::uint8_t> raw;
    if (reg.queryValue(key.get(), u16(name), &type, &raw) != platform::err::Success)
        return false;
    // data is assigned only on success; after a false return it still holds whatever the caller
    // passed in.
    data = bytes(raw);
    return true;
}

inline platform::Status set(platform::Registry &reg, platform::RegHandle root, const QString &path,
                            const QString &name, std::uint32_t type, const QByteArray &data)
{
    platform::ScopedKey key(reg);
    // createKey is used rather than openKey so the helper can write below a path that does not
    // exist yet. Its status is returned unchanged so tests can compare exact error codes.
    const platform::Status st = reg.createKey(root, u16(path), platform::KeyAllAccess, key.out());
    if (st != platform::err::Success)
        return st;
    return reg.setValue(key.get(), u16(name), type, data.constData(), std::size_t(data.size()));
}

} // namespace winetest
