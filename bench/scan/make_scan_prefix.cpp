// Builds a large Wine prefix for the scan benchmark from a real prefix made
// by wineboot: the template's class, interface, type-library, software and
// user subtrees are copied under fresh names (class IDs and other GUIDs
// renamed consistently in key names and data, so that cross references stay
// intact) until the registry holds about the requested number of values. A
// chosen share of the copied file references is pointed at files that do
// not exist. The result is a prefix folder with big system.reg and user.reg
// whose drive C: is the template's (a symbolic link: nothing is written
// there).
//
// Usage: make_scan_prefix TEMPLATE OUT [--values N] [--missing PERCENT]
//                         [--seed S]
#include "platform/strings.h"
#include "platform/wine/wine_prefix.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <random>
#include <string>
#include <vector>

namespace {

using platform::RegHandle;
using platform::Registry;
using platform::ScopedKey;

// Copies the UTF-16 code units one for one into a QString; toU16 below does the reverse.
QString fromU16(const std::u16string &text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

std::u16string toU16(const QString &text)
{
    return std::u16string(reinterpret_cast<const char16_t *>(text.constData()),
                          std::size_t(text.size()));
}

// --missing is given in percent and divided by 100 in main, so the default 0.05 means 5 %.
struct Options {
    quint64 targetValues = 1000000;
    double missingShare = 0.05;
    quint32 seed = 1;
};

// Both counts and copies the template, one subtree at a time. collectSources must run before the
// first round, so that later rounds copy only the template's own subtrees, never an earlier copy.
// Each round renames GUIDs and marks file references for that round.
class Generator
{
public:
    // The generator is seeded from options.seed, so with the same template the same references are
    // broken on every run, as long as values are met in the same order.
    Generator(Registry &registry, const Options &options)
        : m_registry(registry), m_options(options), m_random(options.seed)
    {
    }

    // Running totals, increased by countKey, copyKey and maybeBreak; main reads them between
    // rounds and at the end.
    quint64 values() const { return m_values; }
    quint64 keys() const { return m_keys; }
    quint64 references() const { return m_references; }
    quint64 missing() const { return m_missing; }

    // Counts what the registry holds now.
    void count(RegHandle root, std::u16string_view path)
    {
        ScopedKey key(m_registry);
        // If the root cannot be opened, the totals stay as they were.
        if (m_registry.openKey(root, path, platform::KeyRead, key.out()) != platform::err::Success)
            return;
        countKey(key.get(), 0);
    }

    // Notes the subtrees to copy: the template's own, before any copy.
    void collectSources(const QString &userSid)
    {
        // Only entries that begin with '{' are kept, meaning the GUID-named children of each
        // table; they are renamed later rather than given a suffix.
        for (const char *table : {"CLSID", "Interface", "TypeLib"}) {
            const QString path = QStringLiteral("Software\\Classes\\") + QLatin1String(table);
            for (const QString &name : children(platform::HKeyLocalMachine, toU16(path))) {
                if (name.startsWith(QLatin1Char('{')))
                    m_tables << path + QLatin1Char('\\') + name;
            }
        }
        // File-extension keys (leading '.') and the GUID tables themselves are left out; the
        // tables are already covered above.
        for (const QString &name : children(platform::HKeyLocalMachine, u"Software\\Classes")) {
            if (!name.startsWith(QLatin1Char('.')) && !isTable(name))
                m_classNames << QStringLiteral("Software\\Classes\\") + name;
        }
        // Classes is handled by the two loops above, and Wow6432Node is never copied.
        for (const QString &name : children(platform::HKeyLocalMachine, u"Software")) {
            if (name != QLatin1String("Classes") && name != QLatin1String("Wow6432Node"))
                m_software << QStringLiteral("Software\\") + name;
        }
        const QString userSoftware = userSid + QStringLiteral("\\Software");
        for (const QString &name : children(platform::HKeyUsers, toU16(userSoftware)))
            m_user << userSoftware + QLatin1Char('\\') + name;
    }

    // One round: a copy of every source subtree under round-specific names.
    void round(int number)
    {
        // Stored here because renameGuids and maybeBreak read it while the round's copies are
        // made.
        m_round = number;
        // In round 3 the tag is " r3", so "Software\Wine" is copied to "Software\Wine r3".
        const QString tag = QStringLiteral(" r%1").arg(number);
        // Class, interface and library IDs are renamed.
        for (const QString &path : std::as_const(m_tables))
            copyTree(platform::HKeyLocalMachine, path, renameGuids(path));
        // Class names (ProgIDs and file types) and vendors get a suffix.
        for (const QString &path : std::as_const(m_classNames))
            copyTree(platform::HKeyLocalMachine, path, path + QStringLiteral(".r%1").arg(number));
        for (const QString &path : std::as_const(m_software))
            copyTree(platform::HKeyLocalMachine, path, path + tag);
        // The user hive is small: ten copies per round.
        for (const QString &path : std::as_const(m_user)) {
            // Round 2 makes "...\Software\X r2-0" through "...\Software\X r2-9".
            for (int copy = 0; copy < 10; ++copy)
                copyTree(platform::HKeyUsers, path, path + tag + QStringLiteral("-%1").arg(copy));
        }
    }

private:
    // Compares case-insensitively against the names that must not be copied as plain class names.
    static bool isTable(const QString &name)
    {
        for (const char *table : {"CLSID", "Interface", "TypeLib", "AppID", "Wow6432Node"}) {
            if (name.compare(QLatin1String(table), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    // Counts keys and values only; keys below depth 64 are not descended into, though their own
    // values are still counted.
    void countKey(RegHandle key, int depth)
    {
        ++m_keys;
        for (std::uint32_t i = 0;; ++i) {
            std::u16string name;
            if (m_registry.enumValue(key, i, name) != platform::err::Success)
                break;
            ++m_values;
        }
        if (depth > 64)
            return;
        for (std::uint32_t i = 0;; ++i) {
            std::u16string name;
            if (m_registry.enumKey(key, i, name) != platform::err::Success)
                break;
            ScopedKey child(m_registry);
            if (m_registry.openKey(key, name, platform::KeyRead, child.out()) == platform::err::Success)
                countKey(child.get(), depth + 1);
        }
    }

    // Returns an empty list when the key cannot be opened, so a missing source table just yields
    // nothing to copy.
    QStringList children(RegHandle root, std::u16string_view path)
    {
        QStringList names;
        ScopedKey key(m_registry);
        if (m_registry.openKey(root, path, platform::KeyRead, key.out()) != platform::err::Success)
            return names;
        for (std::uint32_t i = 0;; ++i) {
            std::u16string name;
            if (m_registry.enumKey(key.get(), i, name) != platform::err::Success)
                break;
            names << fromU16(name);
        }
        return names;
    }

    // GUIDs of a round: the fourth group carries the round number (from
    // 0xF001 on), so the same GUID is renamed the same way in key names and
    // in data.
    QString renameGuids(const QString &text) const
    {
        // Compiled once and shared by every call; it only matches GUIDs written in braces.
        static const QRegularExpression guid(QStringLiteral(
                "\\{([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{12})\\}"));
        // Fast path: text without '{' cannot hold a braced GUID and is returned unchanged.
        if (!text.contains(QLatin1Char('{')))
            return text;
        QString out;
        qsizetype last = 0;
        auto it = guid.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            out += text.mid(last, match.capturedStart() - last);
            // Only the fourth group is replaced, with 0xF000 plus the round in upper-case hex, and
            // the other groups are kept. In round 2, "{12345678-ABCD-4000-8000-0123456789AB}"
            // becomes "{12345678-ABCD-4000-F002-0123456789AB}". Because the result depends only on
            // the GUID and the round, every key name, value name and data string maps the same
            // way. The cap of 4095 rounds in main keeps the group at four digits (FFFF).
            out += QStringLiteral("{%1-%2-%3-%4-%5}")
                           .arg(match.captured(1), match.captured(2), match.captured(3),
                                QString::number(0xF000 + m_round, 16).toUpper(), match.captured(5));
            last = match.capturedEnd();
        }
        out += text.mid(last);
        return out;
    }

    // A file path in the data ("X:\...\name.ext", possibly quoted or with
    // arguments): with the chosen probability, its file name gets a prefix
    // that no file has.
    QString maybeBreak(const QString &text)
    {
        // Group 1 is the drive and folders, group 2 is the file name with an extension of 2 to 4
        // characters; only the first match in the text is used.
        static const QRegularExpression path(
                QStringLiteral("([A-Za-z]:\\\\(?:[^\\\\\"]+\\\\)*)([^\\\\\"/ ,]+\\.[A-Za-z0-9]{2,4})"));
        const auto match = path.match(text);
        if (!match.hasMatch())
            return text;
        // Every matched reference is counted, whether or not it ends up broken.
        ++m_references;
        // Draws a number in [0, 1); with a share of 0.05, about one reference in twenty falls
        // below it and is broken.
        if (m_chance(m_random) >= m_options.missingShare)
            return text;
        ++m_missing;
        QString out = text;
        // Inserts the marker just before the file name: in round 3, "C:\windows\system32\foo.dll"
        // becomes "C:\windows\system32\missing-3-foo.dll".
        out.insert(match.capturedStart(2), QStringLiteral("missing-%1-").arg(m_round));
        return out;
    }

    // Does nothing if the source cannot be opened or the target cannot be created.
    void copyTree(RegHandle root, const QString &from, const QString &to)
    {
        ScopedKey source(m_registry);
        if (m_registry.openKey(root, toU16(from), platform::KeyRead, source.out())
            != platform::err::Success)
            return;
        ScopedKey target(m_registry);
        if (m_registry.createKey(root, toU16(to), platform::KeyAllAccess, target.out())
            != platform::err::Success)
            return;
        copyKey(source.get(), target.get(), 0);
    }

    // Copies values and subkeys recursively, renaming GUIDs in names and string data as it goes.
    // Subkeys below depth 64 are not copied, as in countKey.
    void copyKey(RegHandle source, RegHandle target, int depth)
    {
        ++m_keys;
        for (std::uint32_t i = 0;; ++i) {
            std::u16string name;
            std::uint32_t type = 0;
            std::vector<std::uint8_t> data;
            if (m_registry.enumValue(source, i, name, &type, &data) != platform::err::Success)
                break;
            // Link-type values are skipped and not copied.
            if (type == platform::regtype::Link)
                continue;
            // Only the two string types are rewritten; their bytes are read as UTF-16, two bytes
            // per character.
            if (type == platform::regtype::Sz || type == platform::regtype::ExpandSz) {
                QString text(reinterpret_cast<const QChar *>(data.data()), qsizetype(data.size() / 2));
                const QString changed = maybeBreak(renameGuids(text));
                // The data buffer is replaced only when the text actually changed; otherwise the
                // original bytes are written as they are.
                if (changed != text) {
                    data.assign(reinterpret_cast<const std::uint8_t *>(changed.constData()),
                                reinterpret_cast<const std::uint8_t *>(changed.constData())
                                        + changed.size() * 2);
                }
            }
            const QString valueName = renameGuids(fromU16(name));
            m_registry.setValue(target, toU16(valueName), type, data.data(), data.size());
            // Counted for each value written; main compares this with the target to decide whether
            // another round is needed.
            ++m_values;
        }
        if (depth > 64)
            return;
        for (std::uint32_t i = 0;; ++i) {
            std::u16string name;
            if (m_registry.enumKey(source, i, name) != platform::err::Success)
                break;
            // Wow6432Node is skipped at every depth, matching its exclusion from the software
            // sources.
            if (platform::equalsNoCase(name, u"Wow6432Node"))
                continue;
            ScopedKey child(m_registry);
            if (m_registry.openKey(source, name, platform::KeyRead, child.out()) != platform::err::Success)
                continue;
            ScopedKey copy(m_registry);
            // Subkey names are renamed as well, so GUID-named children stay consistent with the
            // renamed data that refers to them.
            if (m_registry.createKey(target, toU16(renameGuids(fromU16(name))), platform::KeyAllAccess,
                                     copy.out())
                != platform::err::Success)
                continue;
            copyKey(child.get(), copy.get(), depth + 1);
        }
    }

    Registry &m_registry;
    Options m_options;
    // Feeds m_chance in maybeBreak; seeded once in the constructor.
    std::mt19937 m_random;
    std::uniform_real_distribution<double> m_chance{0.0, 1.0};
    // The round being copied; it is set by round() and used in the renamed GUIDs and the missing-
    // markers.
    int m_round = 0;
    // Source lists filled once by collectSources and reused unchanged by every round.
    QStringList m_tables;
    QStringList m_classNames;
    QStringList m_software;
    QStringList m_user;
    quint64 m_values = 0;
    quint64 m_keys = 0;
    quint64 m_references = 0;
    quint64 m_missing = 0;
};

// QFile::copy does not overwrite an existing file, so the target is removed first.
bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
    Options options;
    // Each recognised option is removed together with its value, and i stays put; anything else is
    // skipped, so the two positional arguments remain. An option given last without a value is
    // left in place and fails the count check below.
    for (int i = 0; i + 1 < args.size();) {
        bool ok = true;
        if (args.at(i) == QLatin1String("--values"))
            options.targetValues = args.at(i + 1).toULongLong(&ok);
        else if (args.at(i) == QLatin1String("--missing"))
            options.missingShare = args.at(i + 1).toDouble(&ok) / 100.0;
        else if (args.at(i) == QLatin1String("--seed"))
            options.seed = args.at(i + 1).toUInt(&ok);
        else {
            ++i;
            continue;
        }
        if (!ok) {
            err << "Bad number after " << args.at(i) << Qt::endl;
            return 2;
        }
        // Removes the option and its value; i is not advanced because the next argument has moved
        // to index i.
        args.remove(i, 2);
    }
    // Exactly the template and the output folder must remain.
    if (args.size() != 2) {
        err << "Usage: make_scan_prefix TEMPLATE OUT [--values N] [--missing PERCENT] [--seed S]"
            << Qt::endl;
        return 2;
    }
    const QString templateDir = QFileInfo(args.at(0)).absoluteFilePath();
    const QString outDir = QFileInfo(args.at(1)).absoluteFilePath();
    // The presence of system.reg is the only check that the template is a prefix.
    if (!QFileInfo::exists(templateDir + QLatin1String("/system.reg"))) {
        err << templateDir << " is not a Wine prefix (no system.reg)." << Qt::endl;
        return 3;
    }

    // The prefix folder: registry files copied, drive C: linked.
    QDir().mkpath(outDir + QLatin1String("/dosdevices"));
    for (const char *file : {"system.reg", "user.reg", "userdef.reg"}) {
        if (!copyFile(templateDir + QLatin1Char('/') + QLatin1String(file),
                      outDir + QLatin1Char('/') + QLatin1String(file))) {
            err << "Cannot copy " << file << " to " << outDir << Qt::endl;
            return 3;
        }
    }
    // QFile::link fails when the name already exists, so links from an earlier run are removed
    // first.
    QFile::remove(outDir + QLatin1String("/drive_c"));
    QFile::remove(outDir + QLatin1String("/dosdevices/c:"));
    QFile::remove(outDir + QLatin1String("/dosdevices/z:"));
    // c: uses a relative target that resolves to the output prefix's own drive_c link; z: points
    // at the filesystem root.
    if (!QFile::link(templateDir + QLatin1String("/drive_c"), outDir + QLatin1String("/drive_c"))
        || !QFile::link(QStringLiteral("../drive_c"), outDir + QLatin1String("/dosdevices/c:"))
        || !QFile::link(QStringLiteral("/"), outDir + QLatin1String("/dosdevices/z:"))) {
        err << "Cannot create the drive links in " << outDir << Qt::endl;
        return 3;
    }

    // This time covers opening, generating and saving, and it is the figure printed with the save
    // line.
    QElapsedTimer timer;
    timer.start();
    std::string error;
    const auto prefix = platform::WinePrefix::open(outDir.toStdString(), error);
    if (!prefix) {
        err << QString::fromStdString(error) << Qt::endl;
        return 3;
    }
    platform::WineRegistry &registry = *prefix->wineRegistry();
    const QString userSid = fromU16(registry.userSid());

    // A separate Generator is used so the template counts do not mix with the copy counts that
    // drive the loop.
    Generator counter(registry, options);
    counter.count(platform::HKeyLocalMachine, u"");
    counter.count(platform::HKeyUsers, u"");
    const quint64 templateValues = counter.values();
    out << "Template: " << counter.keys() << " keys, " << templateValues << " values" << Qt::endl;

    Generator generator(registry, options);
    // Sources are collected before the first round, so copies made by one round are never copied
    // again.
    generator.collectSources(userSid);
    int rounds = 0;
    // Stops once the template plus the copies reach the target, or after 4095 rounds, so the
    // fourth GUID group never goes past FFFF.
    while (templateValues + generator.values() < options.targetValues && rounds < 4095) {
        generator.round(++rounds);
        if (rounds % 10 == 0)
            out << "Round " << rounds << ": " << templateValues + generator.values() << " values"
                << Qt::endl;
    }
    out << "Copied " << generator.keys() << " keys and " << generator.values() << " values in "
        << rounds << " rounds; " << generator.missing() << " of " << generator.references()
        << " copied file references point at missing files" << Qt::endl;

    // The generated data is only in memory until this call; exit code 4 means saving failed.
    if (!prefix->save(&error)) {
        err << QString::fromStdString(error) << Qt::endl;
        return 4;
    }
    // Sizes are whole MiB, rounded down, so a file under 1 MiB prints as 0.
    out << "Saved " << outDir << " in " << timer.elapsed() << " ms (system.reg "
        << QFileInfo(outDir + QLatin1String("/system.reg")).size() / (1024 * 1024) << " MiB, user.reg "
        << QFileInfo(outDir + QLatin1String("/user.reg")).size() / (1024 * 1024) << " MiB)"
        << Qt::endl;
    return 0;
}
