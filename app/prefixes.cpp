/*
 * Finds Wine prefixes by probing a fixed set of folders under the home folder and passing each
 * candidate to a Collector. The Collector keeps one entry per canonical path and fills in its
 * owner, registry size, wineserver state and latest scan. Steam libraries are found first:
 * VdfTokens splits each libraryfolders.vdf into tokens, steamLibraryFolders follows the block
 * nesting to pick out library paths, and each library then adds its compatdata subfolders. The
 * order of Collector::add calls decides which source and label a folder reached from two places
 * keeps.
 */
#include "app/prefixes.h"

#include "app/branding.h"
#include "app/settings.h"
#include "platform/wine/wine_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

namespace CH {

namespace {

const char *const kRegistryFiles[] = {"system.reg", "user.reg", "userdef.reg"};

// A branding name that may become a folder or file name.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

// Reads key from the branding .conf below dataFolder. A missing file and an empty stored value
// both give fallback, so an empty value never replaces the fallback.
QString brandingValue(const QString &dataFolder, const char *key, const char *fallback)
{
    const QString file = dataFolder + QLatin1String("/") + QLatin1String(BrandingKey::organization)
        + QLatin1Char('/') + QLatin1String(BrandingKey::application) + QLatin1String(".conf");
    if (!QFileInfo(file).isFile())
        return QLatin1String(fallback);
    const QString value = QSettings(file, QSettings::IniFormat).value(QLatin1String(key)).toString();
    return value.isEmpty() ? QLatin1String(fallback) : value;
}

// The latest scan recorded in the prefix's data folder (the standard one,
// C:\ProgramData\PeakPacePC); read only.
QDateTime latestScanOf(const QString &prefix)
{
    const QString data = prefix + QLatin1String("/drive_c/ProgramData/PeakPacePC");
    const QString company = brandingValue(data, BrandingKey::company, BrandingDefault::company);
    const QString product = brandingValue(data, BrandingKey::product, BrandingDefault::product);
    // Company and product become path parts below, so a value with a slash, a backslash, a NUL,
    // "." or ".." could point outside the data folder; such a prefix counts as never scanned.
    if (!isPlainName(company) || !isPlainName(product))
        return QDateTime();
    const QString file = data + QLatin1Char('/') + company + QLatin1Char('/') + product
        + QLatin1String(".conf");
    if (!QFileInfo(file).isFile())
        return QDateTime();
    return QSettings(file, QSettings::IniFormat)
        .value(QLatin1String(SettingsKey::latestScanDateTime))
        .toDateTime();
}

bool isPrefix(const QString &folder)
{
    const QFileInfo system(folder + QLatin1String("/system.reg"));
    // isFile() follows a link and is false for FIFOs and devices; nothing
    // is opened here.
    return system.isFile() && system.isReadable();
}

// Collects entries in call order. seen_ holds canonical paths, so a folder reached through two
// places or through a link is listed once, under the source and label of the first call.
class Collector
{
public:
    void add(const QString &folder, const QString &source, const QString &label)
    {
        if (folder.isEmpty() || !isPrefix(folder))
            return;
        // canonicalFilePath() is empty when the folder disappears between the two checks; such a
        // folder is skipped.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen_.contains(canonical))
            return;
        seen_.insert(canonical);

        WinePrefixInfo info;
        info.path = canonical;
        info.source = source;
        info.label = label;
        const QFileInfo dir(canonical);
        info.owner = dir.owner();
        // When no user name resolves, the numeric id is used, for example "1000".
        if (info.owner.isEmpty())
            info.owner = QString::number(dir.ownerId());
        // Missing registry files add nothing: a system.reg of 40000 bytes and a user.reg of 12000
        // bytes give 52000.
        for (const char *name : kRegistryFiles) {
            const QFileInfo file(canonical + QLatin1Char('/') + QLatin1String(name));
            if (file.isFile())
                info.registryBytes += file.size();
        }
        info.wineRunning = platform::wineServerRunning(QFile::encodeName(canonical).toStdString());
        info.latestScan = latestScanOf(canonical);
        found_.append(info);
    }

    // Every subfolder of parent (sorted by name) that is a prefix, with
    // subpath appended (e.g. "pfx" for Steam's compatdata).
    void addChildren(const QString &parent, const QString &subpath, const QString &source)
    {
        const QDir dir(parent);
        if (!dir.exists())
            return;
        // Hidden folders are included, and the list is sorted by name. The label is the child's
        // name, so "570" with subpath "pfx" checks parent/570/pfx and labels it "570".
        const QStringList names =
            dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QString &name : names) {
            QString folder = dir.filePath(name);
            if (!subpath.isEmpty())
                folder += QLatin1Char('/') + subpath;
            add(folder, source, name);
        }
    }

    QList<WinePrefixInfo> result() const { return found_; }

private:
    QSet<QString> seen_;
    QList<WinePrefixInfo> found_;
};

// Any failure gives an empty array, which steamLibraryFolders turns into no folders.
QByteArray readSmallFile(const QString &path)
{
    // Only regular files, and only the first MiB: libraryfolders.vdf is a
    // few KiB.
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(1 << 20);
}

// Tokens of Valve's KeyValues text: quoted or bare strings and braces.
class VdfTokens
{
public:
    explicit VdfTokens(const QByteArray &text) : text_(text) {}

    enum Kind { End, Open, Close, String };

    // Consumes exactly one token per call; pos_ only moves forward. value holds the text of a
    // String token and is empty for every other kind.
    Kind next(QByteArray &value)
    {
        value.clear();
        for (;;) {
            while (pos_ < text_.size() && isSpace(text_.at(pos_)))
                ++pos_;
            // A "//" comment runs to the end of the line. The loop goes round again because more
            // whitespace or comments may follow. Comments are recognised only where a token would
            // start.
            if (pos_ + 1 < text_.size() && text_.at(pos_) == '/' && text_.at(pos_ + 1) == '/') {
                while (pos_ < text_.size() && text_.at(pos_) != '\n')
                    ++pos_;
                continue;
            }
            break;
        }
        if (pos_ >= text_.size())
            return End;
        const char c = text_.at(pos_);
        if (c == '{') {
            ++pos_;
            return Open;
        }
        if (c == '}') {
            ++pos_;
            return Close;
        }
        if (c == '"') {
            ++pos_;
            while (pos_ < text_.size() && text_.at(pos_) != '"') {
                char ch = text_.at(pos_++);
                if (ch == '\\' && pos_ < text_.size()) {
                    const char esc = text_.at(pos_++);
                    ch = esc == 'n' ? '\n' : esc == 't' ? '\t' : esc;
                }
                value.append(ch);
            }
            if (pos_ >= text_.size())
                return End; // unterminated: damaged from here on
            ++pos_;
            return String;
        }
        // A bare token stops at whitespace, a brace or a quote, and it always holds at least one
        // character; "//" inside it stays part of the text.
        while (pos_ < text_.size() && !isSpace(text_.at(pos_)) && text_.at(pos_) != '{'
               && text_.at(pos_) != '}' && text_.at(pos_) != '"')
            value.append(text_.at(pos_++));
        return String;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    QByteArray text_;
    qsizetype pos_ = 0;
};

bool isNumber(const QByteArray &text)
{
    // Only ASCII digits count, with no sign, and the empty string is not a number.
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

// keys is a stack of the keys of the open blocks. Each step reads a key, then either "{" pushes
// the key or a String gives its value. Trace: "libraryfolders" { "0" { "path" "/mnt/g" } } pushes
// two keys, then sees path with keys.size() == 2 and "0" numeric, and appends /mnt/g. Any damage
// stops the loop and keeps what was read so far.
QStringList steamLibraryFolders(const QByteArray &vdf)
{
    QStringList folders;
    VdfTokens tokens(vdf);
    QList<QByteArray> keys; // the keys of the open blocks
    QByteArray token;
    for (;;) {
        VdfTokens::Kind kind = tokens.next(token);
        if (kind == VdfTokens::End)
            break;
        if (kind == VdfTokens::Close) {
            if (keys.isEmpty())
                break; // unbalanced: damaged
            keys.removeLast();
            continue;
        }
        if (kind == VdfTokens::Open)
            break; // a block without a key: damaged
        const QByteArray key = token;
        kind = tokens.next(token);
        if (kind == VdfTokens::Open) {
            keys.append(key);
            continue;
        }
        // A key followed by "}" or by the end of the text counts as damage.
        if (kind != VdfTokens::String)
            break;
        // "libraryfolders" { "0" { "path" "..." } } and the old
        // "LibraryFolders" { "1" "..." }.
        const bool current = keys.size() == 2 && isNumber(keys.at(1))
            && key.compare("path", Qt::CaseInsensitive) == 0;
        const bool old = keys.size() == 1 && isNumber(key);
        if ((current || old) && !token.isEmpty())
            folders.append(QString::fromUtf8(token));
    }
    // Only exact repeats are removed here; folders that differ only in spelling are merged later
    // by canonical path in findWinePrefixes.
    folders.removeDuplicates();
    return folders;
}

PrefixSearch currentPrefixSearch()
{
    PrefixSearch search;
    search.home = QDir::homePath();
    search.winePrefixVariable = qEnvironmentVariable("WINEPREFIX");
    return search;
}

QList<WinePrefixInfo> findWinePrefixes(const PrefixSearch &search)
{
    Collector collector;
    const QString home = search.home;
    if (!search.winePrefixVariable.isEmpty())
        collector.add(search.winePrefixVariable, QStringLiteral("WINEPREFIX"), QString());
    // Without a home folder, only WINEPREFIX can be checked.
    if (home.isEmpty())
        return collector.result();

    collector.add(home + QLatin1String("/.wine"), QStringLiteral("default"), QString());
    collector.addChildren(home + QLatin1String("/.local/share/wineprefixes"), QString(),
                          QStringLiteral("winetricks"));

    const QStringList steamRoots = {
        home + QLatin1String("/.steam/steam"),
        home + QLatin1String("/.steam/root"),
        home + QLatin1String("/.local/share/Steam"),
        home + QLatin1String("/.var/app/com.valvesoftware.Steam/.local/share/Steam"),
    };
    QStringList libraries;
    QSet<QString> seenLibraries;
    // Folders that do not exist give an empty canonical path and are dropped. A library reached
    // both as a root and through a vdf entry is searched once.
    auto addLibrary = [&](const QString &folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && !seenLibraries.contains(canonical)) {
            seenLibraries.insert(canonical);
            libraries.append(canonical);
        }
    };
    for (const QString &root : steamRoots) {
        // The root itself is a library, and both vdf locations are read for each root.
        addLibrary(root);
        for (const char *vdf : {"/steamapps/libraryfolders.vdf", "/config/libraryfolders.vdf"}) {
            for (const QString &folder : steamLibraryFolders(readSmallFile(root + QLatin1String(vdf))))
                addLibrary(folder);
        }
    }
    for (const QString &library : std::as_const(libraries))
        collector.addChildren(library + QLatin1String("/steamapps/compatdata"),
                              QStringLiteral("pfx"), QStringLiteral("steam"));

    collector.addChildren(home + QLatin1String("/Games"), QString(), QStringLiteral("lutris"));
    collector.addChildren(home + QLatin1String("/.local/share/bottles/bottles"), QString(),
                          QStringLiteral("bottles"));
    collector.addChildren(home + QLatin1String("/.var/app/com.usebottles.bottles/data/bottles/bottles"),
                          QString(), QStringLiteral("bottles"));
    return collector.result();
}

} // namespace CH
