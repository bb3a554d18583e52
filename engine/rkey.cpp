/*
 * Wraps registry keys of the current platform target and writes them out in the ".reg" text
 * format. An RKey holds explicitly shared RKeyData: the open handle, the root and name it was
 * opened from, its display path, the last status and the enumeration cursors, so copies share one
 * handle and one cursor. A key opened below another keeps its parent's data alive, because its
 * handle was opened relative to the parent's. regDataToVariant turns stored bytes into QVariants,
 * and exportData with formatRegData turns them into value lines that give back the stored bytes.
 * deleteKey and exportKey walk subtrees with explicit stacks and treat link keys as keys of their
 * own.
 */
#include "engine/rkey.h"

#include "platform/target.h"

#include <QStringList>
#include <QTextStream>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace Tidy {

namespace {

struct RootEntry {
    const char *name;
    platform::RegHandle handle;
};

// The order in which names are matched.
constexpr RootEntry kRoots[] = {
    {"HKEY_CLASSES_ROOT", platform::HKeyClassesRoot},
    {"HKEY_LOCAL_MACHINE", platform::HKeyLocalMachine},
    {"HKEY_CURRENT_USER", platform::HKeyCurrentUser},
    {"HKEY_USERS", platform::HKeyUsers},
    {"HKEY_CURRENT_CONFIG", platform::HKeyCurrentConfig},
    {"HKEY_PERFORMANCE_DATA", platform::HKeyPerformanceData},
    {"HKEY_PERFORMANCE_NLSTEXT", platform::HKeyPerformanceNlsText},
    {"HKEY_PERFORMANCE_TEXT", platform::HKeyPerformanceText},
};

// Left in lastError by setValue when the key is closed or the type is none of those it writes.
constexpr qint32 kErrorInvalidData = 13;

// Built once on first use; rawValueName, valueAt and formatRegValueLine compare against it.
const QString &defaultName()
{
    static const QString name = defaultValueName();
    return name;
}

// The default value is stored under an empty name, so its display name maps to an empty view; any
// other name passes through as it is.
std::u16string_view rawValueName(const QString &name)
{
    if (name == defaultName())
        return {};
    return toU16View(name);
}

// Writes lower-case two-digit hex per byte, with commas between and no trailing comma. The output
// grows once by 3n-1 characters, so bytes 0x0A,0xFF append "0a,ff". The early return for zero
// bytes keeps that size from becoming -1.
void appendHexBytes(QString &out, const unsigned char *bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    if (size == 0)
        return;
    const qsizetype start = out.size();
    out.resize(start + qsizetype(size) * 3 - 1);
    QChar *p = out.data() + start;
    for (std::size_t i = 0; i < size; ++i) {
        if (i)
            *p++ = QLatin1Char(',');
        *p++ = QLatin1Char(digits[bytes[i] >> 4]);
        *p++ = QLatin1Char(digits[bytes[i] & 0xF]);
    }
}

// Each UTF-16 unit goes out low byte first, so "A" becomes 41,00. first is shared across calls so
// that several texts form one comma-separated list; an empty text writes nothing and leaves first
// as it was.
void appendUtf16Bytes(QString &out, const QString &text, bool &first)
{
    if (text.isEmpty())
        return;
    std::vector<unsigned char> bytes(std::size_t(text.size()) * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        bytes[std::size_t(i) * 2] = static_cast<unsigned char>(unit & 0xFF);
        bytes[std::size_t(i) * 2 + 1] = static_cast<unsigned char>(unit >> 8);
    }
    if (!first)
        out += QLatin1Char(',');
    appendHexBytes(out, bytes.data(), bytes.size());
    first = false;
}

// The type number is written in lower-case hex without padding: type 7 gives "hex(7):".
QString hexPrefix(quint32 type)
{
    return QStringLiteral("hex(%1):").arg(type, 0, 16);
}

QString rawHex(quint32 type, const QByteArray &bytes)
{
    // Binary is the one type written as plain "hex:"; every other type keeps its number in the
    // prefix, so the restore gets the same type back.
    QString out = type == platform::regtype::Binary ? QStringLiteral("hex:") : hexPrefix(type);
    appendHexBytes(out, reinterpret_cast<const unsigned char *>(bytes.constData()),
                   std::size_t(bytes.size()));
    return out;
}

// Whether a REG_SZ reads back the same from a quoted string: whole UTF-16
// units ending in the one NUL that the import adds, and no NUL before it.
bool quotedSzKeepsData(const std::vector<std::uint8_t> &raw)
{
    // For stored bytes 41 00 00 00 the test passes. 41 00 (no terminator), 41 00 00 (odd length)
    // and 41 00 00 00 42 00 00 00 (NUL inside) all fail and are exported as bytes.
    if (raw.size() < 2 || raw.size() % 2 != 0)
        return false;
    const std::size_t last = raw.size() - 2;
    if (raw[last] != 0 || raw[last + 1] != 0)
        return false;
    for (std::size_t i = 0; i < last; i += 2) {
        if (raw[i] == 0 && raw[i + 1] == 0)
            return false;
    }
    return true;
}

// The data of one value as the export writes it: the converted data where
// its text form restores the stored bytes, the raw bytes otherwise.
QVariant exportData(const std::vector<std::uint8_t> &raw, quint32 type)
{
    namespace rt = platform::regtype;
    const auto bytes = [&raw] {
        return QByteArray(reinterpret_cast<const char *>(raw.data()), qsizetype(raw.size()));
    };
    switch (type) {
    case rt::Sz:
        // The converted string keeps the final NUL unit, which formatRegData cuts off before
        // quoting; the import adds it back.
        return quotedSzKeepsData(raw) ? regDataToVariant(raw.data(), raw.size(), type) : bytes();
    case rt::ExpandSz:
        // The UTF-16 text form cannot hold a byte left over.
        if (raw.size() % 2 != 0)
            return bytes();
        // regDataToVariant keeps every unit of the text, NULs included, and formatRegData writes
        // ExpandSz as hex of all units, so an even-sized value reads back byte for byte.
        return regDataToVariant(raw.data(), raw.size(), type);
    case rt::MultiSz:
        // The list form adds a terminator to every string: a list without
        // its final one would come back longer. The stored bytes are the
        // same hex(7): line for every well-formed list.
        return bytes();
    case rt::Binary:
        return bytes();
    // A DWORD or QWORD of the wrong size would be padded or cut by the conversion, so only an
    // exact size of 4 or 8 bytes is converted.
    case rt::Dword:
        return raw.size() == 4 ? regDataToVariant(raw.data(), raw.size(), type) : bytes();
    case rt::Qword:
        return raw.size() == 8 ? regDataToVariant(raw.data(), raw.size(), type) : bytes();
    default:
        // A "dword:" line would come back as REG_DWORD: big-endian DWORDs,
        // like the types without a text form, are kept as bytes.
        return bytes();
    }
}

// A ".reg" file is read line by line: a line feed in a key or value name
// would split its line, and nothing in the format can stand for it.
bool lineCanHold(const QString &name)
{
    return !name.contains(QLatin1Char('\n'));
}

// reason may be null when the caller wants no explanation.
void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

QString unwritableKey(const QString &path)
{
    return QStringLiteral("the key name %1 holds a line break, which a backup file cannot hold")
            .arg(path);
}

QString unwritableValue(const QString &path, const QString &name)
{
    return QStringLiteral("the value name %1 of %2 holds a line break, which a backup file cannot"
                          " hold")
            .arg(name, path);
}

void writeLine(QTextStream &stream, const QString &line)
{
    // Backup files end their lines with CR LF whatever the host.
    stream << line << "\r\n";
    // Flushed after each line, so whatever was written before a later failure is already in the
    // device.
    stream.flush();
}

// Whether the key name below parent is a link key itself; its stored
// target bytes go to target.
bool linkAt(platform::Registry &registry, platform::RegHandle parent, std::u16string_view name,
            std::vector<std::uint8_t> *target = nullptr)
{
    platform::ScopedKey link(registry);
    if (registry.openLink(parent, name, platform::KeyRead, link.out()) != platform::err::Success)
        return false;
    // Any failure to open the key or to read its link flag counts as not a link; the link value is
    // read only when target is given.
    bool isLink = false;
    if (registry.isLink(link.get(), isLink) != platform::err::Success || !isLink)
        return false;
    if (target) {
        std::uint32_t type = 0;
        registry.queryValue(link.get(), platform::LinkValueName, &type, target);
    }
    return true;
}

// Deletes the link key name below parent itself, never its target.
bool deleteLink(platform::Registry &registry, platform::RegHandle parent, std::u16string_view name)
{
    {
        platform::ScopedKey link(registry);
        // Deleting with an empty subkey name removes the opened key itself; the scope closes that
        // handle before the check below.
        if (registry.openLink(parent, name, platform::KeyAllAccess, link.out())
                    != platform::err::Success
            || registry.deleteKey(link.get(), u"") != platform::err::Success)
            return false;
    }
    // Success is confirmed by reopening: only FileNotFound counts, so a key that still opens, or
    // any other error, reports failure.
    platform::ScopedKey again(registry);
    return registry.openLink(parent, name, platform::KeyRead, again.out())
        == platform::err::FileNotFound;
}

// The block of a link key: its path and the one value that makes it a link,
// which the restore turns into a link again.
void writeLinkBlock(QTextStream &stream, const QString &path, const std::vector<std::uint8_t> &target)
{
    writeLine(stream, QLatin1Char('[') + path + QLatin1Char(']'));
    // Link data goes through exportData's default case, so it is always written as hex with the
    // link type's number.
    writeLine(stream, QLatin1Char('"') + escapeRegText(fromU16(platform::LinkValueName))
                      + QStringLiteral("\"=")
                      + formatRegData(exportData(target, platform::regtype::Link),
                                      platform::regtype::Link));
    // The empty line ends the block, as it does after every key block.
    writeLine(stream, QString());
}

} // namespace

// ---------------------------------------------------------------------------
// Data conversion and formatting

QVariant regDataToVariant(const void *data, std::size_t size, quint32 type)
{
    namespace rt = platform::regtype;
    // Types without a conversion, such as the link type, give an invalid QVariant, which is why
    // exportData keeps their bytes.
    const auto *bytes = static_cast<const unsigned char *>(data);
    auto text = [&] {
        // size / 2 units are copied, so an odd last byte is dropped and sizes 0 and 1 give an
        // empty string; any final NUL stays in the string.
        QString s(qsizetype(size / 2), Qt::Uninitialized);
        if (size >= 2)
            std::memcpy(s.data(), bytes, (size / 2) * 2);
        return s;
    };
    // Reads up to width bytes, low byte first, and treats missing ones as zero: the bytes 01 02
    // read as a DWORD give 0x0201.
    auto littleEndian = [&](std::size_t width) {
        quint64 v = 0;
        for (std::size_t i = 0; i < width && i < size; ++i)
            v |= quint64(bytes[i]) << (8 * i);
        return v;
    };
    switch (type) {
    case rt::Sz:
    case rt::ExpandSz:
        return text();
    case rt::Binary:
        return QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
    case rt::Dword:
    case rt::DwordBigEndian:
        // DwordBigEndian is read little-endian too, and formatRegData writes it back with
        // qToLittleEndian, so the stored bytes come out unchanged.
        return QVariant::fromValue(uint(littleEndian(4)));
    case rt::Qword:
        return QVariant::fromValue(qulonglong(littleEndian(8)));
    case rt::MultiSz: {
        // split always yields at least one part, so last is safe. Example: "a\0b\0\0" splits into
        // a, b, "", "" and loses only the final empty part, giving a, b, ""; formatRegData adds
        // one NUL to each and gets the same bytes back. Empty data gives an empty list.
        QStringList list = text().split(QChar(0));
        if (list.last().isEmpty())
            list.removeLast();
        return list;
    }
    default:
        return QVariant();
    }
}

// A backslash or double quote gets a backslash before it: a"b\c becomes a\"b\\c.
QString escapeRegText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString formatRegData(const QVariant &data, quint32 type)
{
    namespace rt = platform::regtype;
    // Raw bytes from exportData are written as hex with the type's own prefix; for Binary the
    // switch does the same with "hex:".
    const bool raw = data.typeId() == QMetaType::QByteArray;
    if (raw && type != rt::Binary)
        return rawHex(type, data.toByteArray());

    switch (type) {
    case rt::Sz: {
        // The quoted form stops at the first NUL, which drops the terminator the conversion keeps;
        // exportData only sends Sz text here when that NUL is the last unit.
        const QString stored = data.toString();
        const qsizetype nul = stored.indexOf(QChar(0));
        const QString text = nul < 0 ? stored : stored.left(nul);
        // A line break cannot stand in a quoted string: keep such texts
        // exact as bytes.
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
            QString out = hexPrefix(type);
            bool first = true;
            // The hex form writes the whole stored string, terminator included, not only the part
            // before the NUL.
            appendUtf16Bytes(out, stored, first);
            return out;
        }
        return QLatin1Char('"') + escapeRegText(text) + QLatin1Char('"');
    }
    case rt::ExpandSz: {
        QString out = hexPrefix(type);
        bool first = true;
        appendUtf16Bytes(out, data.toString(), first);
        return out;
    }
    case rt::Binary:
        return rawHex(type, data.toByteArray());
    case rt::Dword:
        // Written as eight zero-padded hex digits: 255 gives "dword:000000ff".
        return QStringLiteral("dword:%1").arg(quint32(data.toULongLong()), 8, 16, QLatin1Char('0'));
    case rt::DwordBigEndian: {
        // "dword:" would be read back as REG_DWORD: write the stored bytes.
        unsigned char bytes[4];
        qToLittleEndian<quint32>(quint32(data.toULongLong()), bytes);
        QString out = hexPrefix(type);
        appendHexBytes(out, bytes, sizeof bytes);
        return out;
    }
    case rt::MultiSz: {
        QString out = hexPrefix(type);
        bool first = true;
        static const QString terminator(1, QChar(0));
        // Each string is written with one NUL after it, and first threads the commas through all
        // of them; an empty list leaves only the prefix.
        for (const QString &s : data.toStringList())
            appendUtf16Bytes(out, s + terminator, first);
        return out;
    }
    case rt::Qword: {
        unsigned char bytes[8];
        // A QWORD goes out as its eight bytes, low byte first, under its hex prefix.
        qToLittleEndian<quint64>(data.toULongLong(), bytes);
        QString out = hexPrefix(type);
        appendHexBytes(out, bytes, sizeof bytes);
        return out;
    }
    default:
        // An unknown type without raw bytes has no text form and gives an empty string.
        return QString();
    }
}

QString formatRegValueLine(const QString &name, const QVariant &data, quint32 type)
{
    // The display name of the default value becomes @=; any other name is quoted and escaped.
    const QString head = name == defaultName()
            ? QStringLiteral("@=")
            : QLatin1Char('"') + escapeRegText(name) + QStringLiteral("\"=");
    return head + formatRegData(data, type);
}

// ---------------------------------------------------------------------------
// RKeyData

RKeyData::~RKeyData()
{
    // Predefined root handles are never closed here.
    if (handle && registry && !platform::isPredefinedRoot(handle))
        registry->closeKey(handle);
    // Release a chain of parents one by one rather than through nested
    // destructors, so that very deep chains do not exhaust the stack.
    QExplicitlySharedDataPointer<RKeyData> p(std::move(parent));
    // Each pass moves the grandparent out of a parent held only by p, then drops that parent. Its
    // parent pointer is already empty, so its destructor does not recurse. The walk stops at a
    // node still shared with another key, which p's destructor merely releases.
    while (p && p->ref.loadAcquire() == 1) {
        QExplicitlySharedDataPointer<RKeyData> next(std::move(p->parent));
        p = std::move(next);
    }
}

// ---------------------------------------------------------------------------
// RKey

QString RKey::canonicalPath() const
{
    // Asks the registry for the key's kernel path and maps its hive prefix back to a root name;
    // paths under other prefixes give an empty string.
    if (!isOpen())
        return QString();
    std::u16string location;
    if (registry()->canonicalPath(d->handle, location) != platform::err::Success)
        return QString();
    // The kernel's namespace: \Registry\Machine\... and \Registry\User\...
    const QString path = fromU16(location);
    static const struct {
        const char *prefix;
        const char *root;
    } kHives[] = {
        {"\\REGISTRY\\MACHINE", "HKEY_LOCAL_MACHINE"},
        {"\\REGISTRY\\USER", "HKEY_USERS"},
    };
    for (const auto &hive : kHives) {
        const QLatin1String prefix(hive.prefix);
        if (!path.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString rest = path.mid(prefix.size());
        // The prefix must end at a backslash or at the end of the path, so \REGISTRY\MACHINEX does
        // not match. Example: \REGISTRY\MACHINE\SOFTWARE\X gives HKEY_LOCAL_MACHINE\SOFTWARE\X.
        if (rest.isEmpty() || rest.startsWith(QLatin1Char('\\')))
            return QLatin1String(hive.root) + rest;
    }
    return QString();
}

QString RKey::canonicalPathOf(const QString &fullPath)
{
    QString keyPath = fullPath;
    QString valueName;
    // Everything from "@->" on is taken as the value part, kept verbatim and appended to the
    // canonical key path; only the key part is opened, read-only.
    const qsizetype separator = fullPath.indexOf(QLatin1String("@->"));
    if (separator >= 0) {
        keyPath = fullPath.left(separator);
        valueName = fullPath.mid(separator);
    }
    const QString canonical = RKey(keyPath, platform::KeyRead).canonicalPath();
    // Empty when the key does not open or has no canonical path.
    return canonical.isEmpty() ? QString() : canonical + valueName;
}

QString RKey::rootName(platform::RegHandle root)
{
    for (const RootEntry &entry : kRoots) {
        if (entry.handle == root)
            return QLatin1String(entry.name);
    }
    return QString();
}

platform::RegHandle RKey::rootFromName(const QString &name)
{
    for (const RootEntry &entry : kRoots) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.handle;
    }
    // Gives 0 for an unknown name, which open() turns into InvalidHandle.
    return 0;
}

RKey::RKey() : d(new RKeyData) {}

RKey::RKey(const QString &fullPath, quint32 access) : d(new RKeyData)
{
    // Split at the first backslash: "HKEY_CURRENT_USER\Software\X" gives root HKEY_CURRENT_USER
    // and name "Software\X"; a bare root name opens the root itself with an empty name.
    const qsizetype slash = fullPath.indexOf(QLatin1Char('\\'));
    d->root = rootFromName(slash < 0 ? fullPath : fullPath.left(slash));
    d->name = slash < 0 ? QString() : fullPath.mid(slash + 1);
    d->access = access;
    // Without a current target the registry stays null and open() fails with InvalidHandle.
    if (auto target = platform::currentTarget())
        d->registry = target->registry();
    open();
}

RKey::RKey(platform::RegHandle root, const QString &relativePath, quint32 access)
    : d(new RKeyData)
{
    d->root = root;
    d->name = relativePath;
    d->access = access;
    if (auto target = platform::currentTarget())
        d->registry = target->registry();
    open();
}

RKey::RKey(const RKey &parent, const QString &childName, quint32 access) : d(new RKeyData)
{
    d->root = parent.d->handle;
    d->name = childName;
    d->access = access;
    d->registry = parent.d->registry;
    // childName is opened relative to the parent's handle, and keeping the parent's data keeps
    // that handle open as long as this key lives.
    d->parent = parent.d;
    // A closed parent leaves this key closed with InvalidHandle and an empty path.
    if (!d->root) {
        d->lastError = platform::err::InvalidHandle;
        return;
    }
    const platform::Status status =
            d->registry->openKey(d->root, toU16View(childName), access, d->handle);
    d->lastError = status;
    if (status != platform::err::Success) {
        d->handle = 0;
        return;
    }
    d->path = parent.d->path + QLatin1Char('\\') + childName;
}

RKey::RKey(const RKey &other) = default;
RKey &RKey::operator=(const RKey &other) = default;
RKey::~RKey() = default;

void RKey::open()
{
    if (!d->registry || !d->root) {
        d->lastError = platform::err::InvalidHandle;
        return;
    }
    const platform::Status status =
            d->registry->openKey(d->root, toU16View(d->name), d->access, d->handle);
    d->lastError = status;
    if (status != platform::err::Success) {
        d->handle = 0;
        return;
    }
    // The path starts with the table's spelling of the root, so "hkey_current_user\X" opens as
    // "HKEY_CURRENT_USER\X".
    d->path = rootName(d->root);
    if (!d->name.isEmpty())
        d->path += QLatin1Char('\\') + d->name;
}

platform::Registry *RKey::registry() const
{
    return d->registry.get();
}

bool RKey::isOpen() const { return d->handle != 0; }
QString RKey::name() const { return d->name; }
QString RKey::path() const { return d->path; }
qint32 RKey::lastError() const { return d->lastError; }

bool RKey::hasNoValues() const
{
    if (!isOpen())
        return false;
    platform::KeyInfo info;
    if (registry()->queryInfo(d->handle, info) != platform::err::Success)
        return false;
    // Also false when the key is closed or the query fails, so false does not prove that values
    // exist.
    return info.values == 0 && info.maxValueDataLength == 0;
}

QString RKey::subKeyAt(quint32 index) const
{
    if (!isOpen())
        return QString();
    std::u16string name;
    // Any failure, the end of the list included, gives an empty name, which the enumerators take
    // as the end.
    if (registry()->enumKey(d->handle, index, name) != platform::err::Success)
        return QString();
    return fromU16(name);
}

bool RKey::valueAt(quint32 index, RKeyValue &value, bool withData) const
{
    if (!isOpen())
        return false;
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // Without withData no data buffer is passed, and data stays an invalid QVariant.
    if (registry()->enumValue(d->handle, index, name, &type, withData ? &data : nullptr)
        != platform::err::Success)
        return false;
    // The default value's empty stored name becomes defaultName.
    value.name = name.empty() ? defaultName() : fromU16(name);
    value.type = type;
    value.data = withData ? regDataToVariant(data.data(), data.size(), type) : QVariant();
    return true;
}

QString RKey::firstSubKey() const
{
    // The cursor lives in the shared data, so copies of a key advance one cursor. -1 marks the
    // end, so later nextSubKey calls return empty without a query.
    d->subKeyIndex = 0;
    const QString name = subKeyAt(0);
    if (name.isEmpty())
        d->subKeyIndex = -1;
    return name;
}

QString RKey::nextSubKey() const
{
    if (d->subKeyIndex < 0)
        return QString();
    ++d->subKeyIndex;
    const QString name = subKeyAt(quint32(d->subKeyIndex));
    if (name.isEmpty())
        d->subKeyIndex = -1;
    return name;
}

RKeyValue RKey::firstValue() const
{
    RKeyValue value;
    d->valueIndex = 0;
    if (!valueAt(0, value))
        d->valueIndex = -1;
    return value;
}

RKeyValue RKey::nextValue() const
{
    RKeyValue value;
    if (d->valueIndex < 0)
        return value;
    ++d->valueIndex;
    // At the end the cursor turns -1 and the value comes back default-constructed.
    if (!valueAt(quint32(d->valueIndex), value)) {
        d->valueIndex = -1;
        value = RKeyValue();
    }
    return value;
}

bool RKey::readValueRaw(std::u16string_view rawName, RKeyValue &value) const
{
    if (!isOpen())
        return false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    if (registry()->queryValue(d->handle, rawName, &type, &data) != platform::err::Success)
        return false;
    value.type = type;
    value.data = regDataToVariant(data.data(), data.size(), type);
    return true;
}

bool RKey::readValue(RKeyValue &value) const
{
    // value.name selects the value, and its type and data are filled in; the default's display
    // name maps to the empty stored name.
    return readValueRaw(rawValueName(value.name), value);
}

bool RKey::deleteValue(const QString &name)
{
    if (!isOpen())
        return false;
    const platform::Status status = registry()->deleteValue(d->handle, rawValueName(name));
    // A value that is already absent counts as deleted.
    return status == platform::err::Success || status == platform::err::FileNotFound;
}

bool RKey::setValue(const QString &name, quint32 type, const QVariant &data)
{
    namespace rt = platform::regtype;
    // Preset so that a closed key or a type outside the switch returns false with this code.
    d->lastError = kErrorInvalidData;
    if (!isOpen())
        return false;
    const std::u16string_view rawName = toU16View(name);
    switch (type) {
    case rt::Sz:
    case rt::ExpandSz: {
        const QString text = data.toString();
        // Writes the units of text as they are, two bytes each: "abc" gives 6 bytes, with a NUL
        // only if text holds one.
        d->lastError = registry()->setValue(d->handle, rawName, type, text.constData(),
                                            std::size_t(text.size()) * 2);
        break;
    }
    case rt::Dword:
    case rt::DwordBigEndian: {
        unsigned char bytes[4];
        // The number is cut to 32 bits and stored low byte first: -1 gives ff,ff,ff,ff.
        qToLittleEndian<quint32>(quint32(data.toLongLong()), bytes);
        d->lastError = registry()->setValue(d->handle, rawName, type, bytes, sizeof bytes);
        break;
    }
    case rt::Qword: {
        // An int is sign-extended; an unsigned 64-bit number is kept whole.
        const quint64 v = data.typeId() == QMetaType::ULongLong ? data.toULongLong()
                                                                : quint64(data.toLongLong());
        unsigned char bytes[8];
        qToLittleEndian<quint64>(v, bytes);
        d->lastError = registry()->setValue(d->handle, rawName, type, bytes, sizeof bytes);
        break;
    }
    default:
        break;
    }
    return d->lastError == 0;
}

RKey RKey::createSubKey(const QString &childName)
{
    if (!isOpen() || childName.isEmpty()) {
        // The returned key is built from an empty path, so it is closed.
        d->lastError = isOpen() ? platform::err::InvalidParameter : platform::err::InvalidHandle;
        return RKey(QString());
    }
    platform::RegHandle created = 0;
    d->lastError = registry()->createKey(d->handle, toU16View(childName), d->access, created);
    if (d->lastError != platform::err::Success)
        return RKey(QString());
    // The new handle is closed at once; the child returned below is a separate open of the same
    // key.
    if (!platform::isPredefinedRoot(created))
        registry()->closeKey(created);

    // Reopen by full path, in this key's registry.
    const QString fullPath = d->path + QLatin1Char('\\') + childName;
    // Example: path HKEY_CURRENT_USER\Software and childName X give root HKEY_CURRENT_USER and
    // name Software\X. The child has no parent link and keeps RKeyData's default access, not this
    // key's.
    const qsizetype slash = fullPath.indexOf(QLatin1Char('\\'));
    RKey child;
    child.d->root = rootFromName(fullPath.left(slash));
    child.d->name = fullPath.mid(slash + 1);
    child.d->registry = d->registry;
    child.open();
    return child;
}

bool RKey::deleteKey()
{
    if (!isOpen() || !d->root)
        return false;
    // Never remove a whole hive.
    if (d->name.isEmpty() && platform::isPredefinedRoot(d->root))
        return false;
    // A link is removed itself; what it points to stays.
    if (linkAt(*d->registry, d->root, toU16View(d->name))) {
        // This key's handle is closed and cleared first, so this key ends closed whatever
        // deleteLink returns.
        if (!platform::isPredefinedRoot(d->handle))
            d->registry->closeKey(d->handle);
        d->handle = 0;
        return deleteLink(*d->registry, d->root, toU16View(d->name));
    }

    // Depth first without recursion: a frame per open key, its subkey
    // names collected before anything below it is deleted.
    struct Frame {
        RKey key;
        QStringList names;
        qsizetype next = 0;
    };
    // Names are collected in full before deletion starts, because enumeration is by index and
    // removing subkeys would change what later indexes return.
    auto collect = [](const RKey &key) {
        QStringList names;
        for (quint32 i = 0;; ++i) {
            const QString name = key.subKeyAt(i);
            if (name.isEmpty())
                break;
            names.append(name);
        }
        return names;
    };

    std::vector<Frame> stack;
    // The first frame copies *this and so shares its data: when that frame's key is closed and
    // deleted, this key ends closed too.
    stack.push_back({*this, collect(*this), 0});
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next < top.names.size()) {
            const QString &name = top.names.at(top.next++);
            platform::Registry &reg = *top.key.d->registry;
            // A link below is removed as itself and never descended into.
            if (linkAt(reg, top.key.d->handle, toU16View(name))) {
                if (!deleteLink(reg, top.key.d->handle, toU16View(name)))
                    return false;
                continue;
            }
            RKey child(top.key, name);
            // A child that does not open is passed over; its parent's delete below then decides
            // the outcome.
            if (child.isOpen()) {
                QStringList names = collect(child);
                // push_back may move the frames, so top is not used again before the loop fetches
                // it anew.
                stack.push_back({std::move(child), std::move(names), 0});
            }
            continue;
        }
        RKeyData &k = *top.key.d;
        // All names of this frame are done. Its own handle is closed before the key is deleted by
        // name from its root, which for child frames is the parent's handle.
        if (!k.root || !k.handle)
            return false;
        platform::Registry &reg = *k.registry;
        if (!platform::isPredefinedRoot(k.handle))
            reg.closeKey(k.handle);
        k.handle = 0;
        const std::u16string_view name = toU16View(k.name);
        if (reg.deleteKey(k.root, name) != platform::err::Success)
            return false;
        platform::RegHandle again = 0;
        // If the key still opens after the delete, the walk stops with false.
        if (reg.openKey(k.root, name, k.access, again) == platform::err::Success) {
            if (!platform::isPredefinedRoot(again))
                reg.closeKey(again);
            return false;
        }
        // Popping the frame drops its key, whose handle is already 0 and is not closed again.
        stack.pop_back();
    }
    return true;
}

bool RKey::exportBlock(QTextStream &stream, QString *reason) const
{
    // The key path is checked before anything is written; a bad value name is found only after the
    // header and earlier value lines are out.
    if (!lineCanHold(d->path)) {
        setReason(reason, unwritableKey(d->path));
        return false;
    }
    writeLine(stream, QLatin1Char('[') + d->path + QLatin1Char(']'));
    platform::Registry &reg = *registry();
    for (std::uint32_t i = 0;; ++i) {
        std::u16string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        // Enumeration stops at the first failure, the end of the values included.
        if (reg.enumValue(d->handle, i, name, &type, &data) != platform::err::Success)
            break;
        const QString text = fromU16(name);
        if (!lineCanHold(text)) {
            setReason(reason, unwritableValue(d->path, text));
            return false;
        }
        // The stored name decides between "@" and a quoted name, so that a
        // value literally named "(default)" is kept apart from the default.
        const QString head = name.empty()
                ? QStringLiteral("@=")
                : QLatin1Char('"') + escapeRegText(text) + QStringLiteral("\"=");
        // exportData decides for each value between the converted form and raw bytes.
        writeLine(stream, head + formatRegData(exportData(data, type), type));
    }
    writeLine(stream, QString());
    return true;
}

bool RKey::exportKey(QTextStream &stream, QString *reason) const
{
    // A closed key writes nothing and still counts as success.
    if (!isOpen())
        return true;
    struct Frame {
        RKey key;
        quint32 next = 0;
    };
    // Links are written as links, never with what they point to.
    std::vector<std::uint8_t> target;
    // A link at this key yields its link block alone.
    if (d->root && linkAt(*registry(), d->root, toU16View(d->name), &target)) {
        if (!lineCanHold(d->path)) {
            setReason(reason, unwritableKey(d->path));
            return false;
        }
        writeLinkBlock(stream, d->path, target);
        return true;
    }
    // Blocks come out in pre-order, each key before its subkeys.
    if (!exportBlock(stream, reason))
        return false;
    std::vector<Frame> stack;
    stack.push_back({*this, 0});
    while (!stack.empty()) {
        Frame &top = stack.back();
        // Each frame enumerates its subkeys by index; an empty name ends the frame.
        const QString name = top.key.subKeyAt(top.next++);
        if (name.isEmpty()) {
            stack.pop_back();
            continue;
        }
        if (linkAt(*registry(), top.key.d->handle, toU16View(name), &target)) {
            // Only the name is checked, since the parent's path already passed when its block was
            // written.
            if (!lineCanHold(name)) {
                setReason(reason, unwritableKey(top.key.path() + QLatin1Char('\\') + name));
                return false;
            }
            writeLinkBlock(stream, top.key.d->path + QLatin1Char('\\') + name, target);
            continue;
        }
        RKey child(top.key, name);
        if (!child.isOpen()) {
            // Left out, as a key that denies access; but a name that no
            // backup can hold is never passed over silently.
            if (!lineCanHold(name)) {
                setReason(reason, unwritableKey(top.key.path() + QLatin1Char('\\') + name));
                return false;
            }
            continue;
        }
        if (!child.exportBlock(stream, reason))
            return false;
        // The child's frame goes on top after its block, so its subtree is written before the next
        // sibling.
        stack.push_back({std::move(child), 0});
    }
    return true;
}

bool RKey::exportValue(QTextStream &stream, const QString &valueName, QString *reason) const
{
    if (!isOpen())
        return true;
    // Both names are checked before anything is written.
    if (!lineCanHold(d->path)) {
        setReason(reason, unwritableKey(d->path));
        return false;
    }
    if (!lineCanHold(valueName)) {
        setReason(reason, unwritableValue(d->path, valueName));
        return false;
    }
    writeLine(stream, QLatin1Char('[') + d->path + QLatin1Char(']'));
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // A value that cannot be read leaves the key header alone in the stream and still returns
    // true.
    if (registry()->queryValue(d->handle, rawValueName(valueName), &type, &data)
        != platform::err::Success)
        return true;
    // formatRegValueLine picks @= by comparing valueName with the display name of the default
    // value.
    writeLine(stream, formatRegValueLine(valueName, exportData(data, type), type));
    return true;
}

} // namespace Tidy
