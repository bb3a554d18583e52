// Registry keys: an open key with its full textual path, enumeration, value
// access, recursive delete and export to a backup stream.
//
// Every key goes through the registry of the current platform target
// (platform::currentTarget()->registry()), taken when a key is opened from
// a root; a key opened from a parent uses the parent's registry. So the same
// code runs on the Windows registry, a Wine prefix or an in-memory store.
#pragma once

#include "platform/registry.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <string_view>

QT_BEGIN_NAMESPACE
class QTextStream;
QT_END_NAMESPACE

namespace Tidy {

// Conversions between QString and the platform's UTF-16 strings. The view
// borrows the QString's buffer; keep the QString alive while it is used.
inline std::u16string_view toU16View(const QString &text)
{
    return std::u16string_view(reinterpret_cast<const char16_t *>(text.constData()),
                               std::size_t(text.size()));
}
inline QString fromU16(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

// One value of a key: from an enumeration (data null) or a read.
struct RKeyValue {
    QString name; // "(default)" for the key's unnamed default value
    QVariant data;
    quint32 type = 0;
};

// The name under which the unnamed default value of a key is reported.
inline QString defaultValueName() { return QStringLiteral("(default)"); }

// Registry data as a QVariant, by type code:
//   1, 2 (SZ, EXPAND_SZ)  QString of size/2 units as stored (a stored
//                         terminating NUL stays in the string)
//   3 (BINARY)            QByteArray of the bytes
//   4, 5 (DWORD, DWORD_BIG_ENDIAN)  uint of the first four bytes, little
//                         endian (no swapping for 5), missing bytes zero
//   11 (QWORD)            qulonglong of the first eight bytes, little
//                         endian, missing bytes zero (toUInt() gives the
//                         low half)
//   7 (MULTI_SZ)          QStringList: the text split at every NUL; an
//                         empty piece after the final NUL is not an entry
//                         (a, NUL, b, NUL, NUL gives "a", "b", "")
//   anything else         null QVariant
QVariant regDataToVariant(const void *data, std::size_t size, quint32 type);

// The data text of a value line in a registry editor file (".reg", version
// 5), after "=":
//   1 REG_SZ          "escaped text", cut before its first NUL; a text
//                     with CR or LF: hex(1): the UTF-16 bytes of the whole
//                     text
//   2 REG_EXPAND_SZ   hex(2): the UTF-16 bytes of the whole text
//   3 REG_BINARY      hex: the bytes
//   4 REG_DWORD       dword:%08x of toUInt()
//   5 (big endian)    hex(5): the four bytes of toUInt(), low byte first
//                     (the bytes as stored; "dword:" would import as 4)
//   7 REG_MULTI_SZ    hex(7): for each string its UTF-16 bytes and 00,00
//   11 REG_QWORD      hex(b): eight bytes of toULongLong(), low byte first
//   other types       nothing
// A QByteArray given for any type but 3 is written as hex(N): of its
// bytes. The export passes the stored bytes wherever the forms above
// would not import them back byte for byte: types 0, 6, 8, 9, 10, above
// 11; DWORD/QWORD data of an unusual size; strings of an odd byte count;
// a REG_SZ that is empty, lacks its terminating NUL or has anything after
// its first NUL; every REG_MULTI_SZ (the same hex(7): line as the list
// form for a well-formed list, and exact for one without its final NUL).
// Byte lists: two lowercase digits per byte, comma separated, one line.
QString formatRegData(const QVariant &data, quint32 type);
// A whole value line: "@=" for "(default)", else "escaped name"= ; then
// formatRegData.
QString formatRegValueLine(const QString &name, const QVariant &data, quint32 type);
// Backslashes doubled and double quotes preceded by a backslash.
QString escapeRegText(const QString &text);

class RKeyData : public QSharedData
{
public:
    RKeyData() = default;
    ~RKeyData();
    RKeyData(const RKeyData &) = delete;
    RKeyData &operator=(const RKeyData &) = delete;

    platform::RegHandle root = 0; // predefined root or the parent's handle
    QString path;                 // full path; empty when the open failed
    QString name;                 // relative path or child name as passed
    quint32 access = platform::KeyAllAccess;
    platform::RegHandle handle = 0; // 0 = not open
    qint64 subKeyIndex = -1;
    qint64 valueIndex = -1;
    qint32 lastError = 0;

    std::shared_ptr<platform::Registry> registry;
    // A key opened from a parent keeps the parent open: its root is the
    // parent's handle.
    QExplicitlySharedDataPointer<RKeyData> parent;
};

class RKey
{
public:
    // A key that is not open (empty path).
    RKey();
    // From a full path such as "HKEY_LOCAL_MACHINE\SOFTWARE\Foo": the first
    // path component names the root (compared case-insensitively); the rest
    // is the relative path. A path without a root name does not open.
    explicit RKey(const QString &fullPath, quint32 access = platform::KeyAllAccess);
    // From a predefined root and a path relative to it (empty: the root).
    RKey(platform::RegHandle root, const QString &relativePath,
         quint32 access = platform::KeyAllAccess);
    // The child of an open key.
    RKey(const RKey &parent, const QString &childName, quint32 access = platform::KeyAllAccess);

    RKey(const RKey &other);
    RKey &operator=(const RKey &other);
    ~RKey();

    bool isOpen() const;
    // The relative path or child name as passed to the constructor.
    QString name() const;
    // The full path; empty when the open failed.
    QString path() const;
    // Windows error code of the last open, create or write (0 = success).
    qint32 lastError() const;
    // No values and no value data; subkeys are not considered. False when
    // the key cannot be queried.
    bool hasNoValues() const;

    // Enumeration. The positions are shared by copies of this key. Empty
    // names mark the end (or a failure).
    QString firstSubKey() const;
    QString nextSubKey() const;
    // Name ("(default)" for the unnamed value) and type; data stays null.
    RKeyValue firstValue() const;
    RKeyValue nextValue() const;

    // Enumeration by index, leaving the shared positions alone. subKeyAt
    // returns an empty name at the end. valueAt returns false at the end;
    // with withData it also reads type and data as readValue does.
    QString subKeyAt(quint32 index) const;
    bool valueAt(quint32 index, RKeyValue &value, bool withData = false) const;

    // Reads the value named value.name ("(default)": the unnamed default).
    // On success sets value.type and value.data; on failure leaves value
    // unchanged.
    bool readValue(RKeyValue &value) const;
    // "(default)" deletes the unnamed default value. A value that does not
    // exist counts as deleted.
    bool deleteValue(const QString &name);
    // Types 1, 2: the text as UTF-16 without terminator; 4, 5: 4 bytes of
    // toUInt(); 11: 8 bytes of toLongLong(); other types write nothing and
    // fail. The name is passed as is.
    bool setValue(const QString &name, quint32 type, const QVariant &data);

    // Creates (or opens) the child and returns it opened by full path; a key
    // that is not open on failure.
    RKey createSubKey(const QString &childName);
    // Deletes the key and its whole subtree. False when anything could not
    // be removed (the key still exists afterwards) or when the key is a
    // hive root. Closes this key. A link key (the key itself or one in the
    // subtree) is deleted as a link: what it points to is left alone.
    bool deleteKey();

    // Writes the key block of a backup file: "[path]", one line per value,
    // an empty line, then every subkey that opens, depth first. A link key
    // is written as itself: "[path]" and its only value,
    // "SymbolicLinkValue"=hex(6):<target>, nothing of what it points to.
    // False, with the reason, when a key or value name holds a line feed,
    // which no ".reg" line can hold: the writing stops before that name, so
    // the stream holds an incomplete block (write into a buffer first).
    bool exportKey(QTextStream &stream, QString *reason = nullptr) const;
    // Writes "[path]" and, if it can be read, the line of that one value
    // ("(default)": the unnamed default value). False, writing nothing,
    // when the key path or the value name holds a line feed.
    bool exportValue(QTextStream &stream, const QString &valueName,
                     QString *reason = nullptr) const;

    // Where this key lives after every registry link on the way, as a full
    // path below HKEY_LOCAL_MACHINE or HKEY_USERS (names in their stored
    // case): keys reached through HKEY_CLASSES_ROOT, HKEY_CURRENT_USER or a
    // link give the path of the one key behind them. Two open keys are the
    // same key exactly when their canonical paths are equal without regard
    // to case. Empty when the key is not open or cannot be located.
    QString canonicalPath() const;
    // The canonical path of the key at fullPath, or of the key part of a
    // value problem's path ("key@->value" gives "canonical key@->value").
    // Empty when the key does not open.
    static QString canonicalPathOf(const QString &fullPath);

    // Full name of a predefined root; empty for any other handle.
    static QString rootName(platform::RegHandle root);
    // The predefined root whose name is rootName (case-insensitive); 0 if
    // none.
    static platform::RegHandle rootFromName(const QString &rootName);

private:
    void open();
    platform::Registry *registry() const;
    bool readValueRaw(std::u16string_view rawName, RKeyValue &value) const;
    bool exportBlock(QTextStream &stream, QString *reason) const;

    QExplicitlySharedDataPointer<RKeyData> d;
};

} // namespace Tidy
