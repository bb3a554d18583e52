#include "engine/filereference.h"

#include "engine/rkey.h"

#include "platform/strings.h"
#include "platform/target.h"

#include <QStringList>
#include <QVarLengthArray>

#include <memory>

namespace Tidy {

namespace {

// Longest input and result of an expansion.
constexpr qsizetype kMaxExpandInput = 32768;
constexpr qsizetype kMaxExpandResult = 32768;

// Texts that hold one of these are special syntax, never a plain path.
constexpr QLatin1StringView kSpecialMarkers[] = {
    QLatin1StringView("\\GAC\\"), QLatin1StringView("USR:"), QLatin1StringView("SYS:"),
    QLatin1StringView("shell:::"), QLatin1StringView("%CLRVERSION%")};

// Program extensions, in the order they are tried.
const QStringList &extensions()
{
    static const QStringList list = QStringLiteral(".EXE>.DLL>.OSX>.CMD>.BAT>.COM")
                                            .split(QLatin1Char('>'));
    return list;
}

// Characters that end a program name inside a command line. The space is
// listed twice; the second pass finds nothing new.
const QStringList &separators()
{
    static const QStringList list = QStringLiteral(" >,> >!>;").split(QLatin1Char('>'));
    return list;
}

// Characters that end the path part of a text after the drive colon.
bool endsPath(QChar c)
{
    switch (c.unicode()) {
    case u'/':
    case u'?':
    case u'|':
    case u'*':
    case u'<':
    case u'>':
    case u':':
    case u'"':
        return true;
    default:
        return false;
    }
}

// Upper case one UTF-16 unit at a time, as the file system compares names.
// (QString::toUpper applies full case mappings that change lengths, such as
// the sharp s to "SS", and would then miss files.)
QString upcased(const QString &text)
{
    QString out(text.size(), Qt::Uninitialized);
    const QChar *in = text.constData();
    QChar *o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        o[i] = QChar(platform::upcase(char16_t(in[i].unicode())));
    return out;
}

class Lookup
{
public:
    explicit Lookup(std::shared_ptr<platform::FileSystem> fs) : m_fs(std::move(fs)) {}

    bool exists(const QString &path) const { return m_fs->exists(toU16View(path)); }
    std::uint32_t drives() const { return m_fs->logicalDrives(); }
    // An entry of that name in folder (which ends with a backslash). An
    // empty name stands for the folder itself.
    bool hasEntry(const QString &folder, const QString &name) const
    {
        return name.isEmpty() || exists(folder + name);
    }
    // An entry of folder whose name begins with prefix.
    bool hasEntryStartingWith(const QString &folder, const QString &prefix) const
    {
        return prefix.isEmpty() || m_fs->findPrefix(toU16View(folder), toU16View(prefix));
    }

private:
    std::shared_ptr<platform::FileSystem> m_fs;
};

// The ways of cutting the program name out of the part where the folder
// walk stopped: up to and including each extension, and up to each
// argument separator. Names that repeat are tried once.
QVarLengthArray<QString, 12> candidateNames(const QString &next)
{
    QVarLengthArray<QString, 12> names;
    auto add = [&names](const QString &name) {
        for (const QString &seen : names) {
            if (seen == name)
                return;
        }
        names.append(name);
    };
    for (const QString &extension : extensions()) {
        const qsizetype at = next.indexOf(extension);
        add(at < 0 ? next : next.left(at + extension.size()));
    }
    for (const QString &separator : separators()) {
        const qsizetype at = next.indexOf(separator);
        add(at < 0 ? next : next.left(at));
    }
    return names;
}

} // namespace

QString expandEnvironment(const QString &text)
{
    if (text.size() > kMaxExpandInput)
        return QString();
    // Nothing to expand.
    if (!text.contains(QLatin1Char('%')))
        return text;
    const auto environment = platform::currentTarget()->environment();
    if (!environment)
        return QString();
    std::u16string result;
    if (!environment->expand(toU16View(text), result))
        return QString();
    if (qsizetype(result.size()) > kMaxExpandResult)
        return QString();
    return fromU16(result);
}

QString specialFolder(int csidl)
{
    const auto environment = platform::currentTarget()->environment();
    std::u16string path;
    if (!environment || !environment->specialFolder(csidl, path) || path.empty())
        return QString();
    QString folder = fromU16(path);
    if (!folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('\\');
    return folder;
}

bool fileReferenceExists(const QString &data)
{
    // The system's file and environment functions see a text only up to its
    // first NUL character.
    QString text = data;
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);

    // A text in a special syntax (assembly cache, USR:/SYS: prefixes, shell
    // folders, %CLRVERSION%) is not checked.
    for (const QLatin1StringView marker : kSpecialMarkers) {
        if (text.contains(marker))
            return true;
    }

    // Normalise escapes and the usual slips of installers.
    if (text.contains(QLatin1StringView("\\\"")))
        text.remove(QLatin1StringView("\\\""));
    if (text.contains(QLatin1StringView("\\\\")))
        text.replace(QLatin1StringView("\\\\"), QLatin1StringView("\\"));
    if (text.contains(QLatin1StringView("%SystemRoot%System32")))
        text.replace(QLatin1StringView("%SystemRoot%System32"),
                     QLatin1StringView("%SystemRoot%\\System32"));
    if (text.contains(QLatin1StringView("%WinDir%web")))
        text.replace(QLatin1StringView("%WinDir%web"), QLatin1StringView("%WinDir%\\web"));

    // Expand environment variables (a text without "%" expands to itself).
    if (text.contains(QLatin1Char('%')) || text.size() > kMaxExpandInput)
        text = expandEnvironment(text);

    // A text without a backslash is not a path.
    if (!text.contains(QLatin1Char('\\')))
        return true;

    auto fileSystem = platform::currentTarget()->fileSystem();
    if (!fileSystem)
        return true;
    const Lookup fs(std::move(fileSystem));

    // The text as it stands names an existing file or folder.
    if (fs.exists(text))
        return true;

    // Find the drive colon; a URL's scheme colon is passed over.
    qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return true;
    if (colon + 1 < text.size() && text.at(colon + 1) == QLatin1Char('/'))
        colon = text.indexOf(QLatin1Char(':'), colon + 1);
    if (colon <= 0)
        return true;
    if (colon + 1 >= text.size() || text.at(colon + 1) != QLatin1Char('\\'))
        return true;

    // Trim and upper-case. Leading white space would shift the text
    // against the colon found above: such a text is not read as a path.
    if (text.at(0).isSpace())
        return true;
    const QString upper = upcased(text.trimmed());

    // Only a letter of a present drive is looked up.
    const char16_t letter = upper.at(colon - 1).unicode();
    if (letter < u'A' || letter > u'Z')
        return true;
    if (!(fs.drives() & (1u << (letter - u'A'))))
        return true;

    // Cut off arguments after the path.
    qsizetype end = colon + 1;
    while (end < upper.size() && !endsPath(upper.at(end)))
        ++end;
    const QString candidate = upper.mid(colon - 1, end - (colon - 1)).trimmed();

    // The candidate path itself.
    if (fs.exists(candidate))
        return true;

    // Walk down to the deepest existing folder; keep the part where the
    // walk stopped.
    const QStringList parts = candidate.split(QLatin1Char('\\'));
    QString dir;
    QString next;
    bool stopped = false;
    for (const QString &part : parts) {
        QString probe = dir + part + QLatin1Char('\\');
        if (!fs.exists(probe)) {
            next = part;
            stopped = true;
            break;
        }
        dir = std::move(probe);
    }
    if (!stopped)
        return true;

    // dir ends with a backslash and exists as a folder (every step of
    // the walk named a folder). An empty dir would mean the working
    // directory, which has no meaning for registry data: not looked up.
    if (dir.isEmpty())
        return true;

    // An entry of that folder named by the stopped part, read as a program
    // name followed by arguments or a resource suffix.
    const auto names = candidateNames(next);
    for (const QString &name : names) {
        if (fs.hasEntry(dir, name))
            return true;
    }
    // The same names as the beginning of an entry's name.
    for (const QString &name : names) {
        if (fs.hasEntryStartingWith(dir, name))
            return true;
    }
    // Nothing on disk matches: the reference is broken.
    return false;
}

} // namespace Tidy
