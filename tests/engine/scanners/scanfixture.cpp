/*
 * Builds the machine that scanner tests run against. setUp makes folders c and d inside a
 * temporary directory, creates the listed files and folders under c, maps the two folders as
 * drives C: and D:, and fills a registry store with the base text and then the test's own text. It
 * then builds the environment and the target from these and makes that target current, which the
 * destructor undoes. Later changes go through applyRegText, createFile and removeFile, each of
 * which refreshes the environment or drops the drive listings. The free helpers encode .reg value
 * data, format reported problems as comparable lines and run a scanner while collecting its
 * signals.
 */
#include "scanfixture.h"

#include "engine/rkey.h"

#include "platform/regfile.h"

#include <QDir>
#include <QFile>

namespace ScanTest {

// setUp applies this before any test text, so a row's .reg text can override these values; each
// doubled backslash is the .reg escape for one backslash.
const char kBaseRegistry[] = R"reg(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Volatile Environment]
"USERPROFILE"="C:\\users\\tester"
"USERNAME"="tester"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\Environment]
"APPROOT"="C:\\Program Files\\App"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion]
"ProgramFilesDir"="C:\\Program Files"
"ProgramFilesDir (x86)"="C:\\Program Files (x86)"
"CommonFilesDir"="C:\\Program Files\\Common Files"
"CommonFilesDir (x86)"="C:\\Program Files (x86)\\Common Files"
)reg";

namespace {

// The || short-circuit means applyRegFile never runs on text that failed to parse. Either step's
// message goes to error only when error is non-null, and the result is true only when both steps
// succeed.
bool applyText(platform::MemoryRegistry &registry, const QString &text, QString *error)
{
    platform::RegFile file;
    std::string message;
    if (!platform::parseRegText(Tidy::toU16View(text), file, message)
        || !platform::applyRegFile(registry, file, message)) {
        if (error)
            *error = QString::fromStdString(message);
        return false;
    }
    return true;
}

} // namespace

ScanFixture::ScanFixture() = default;

// Clears the global target before the members, including the temporary folder, are destroyed, so
// it no longer points at this fixture.
ScanFixture::~ScanFixture()
{
    platform::setCurrentTarget(nullptr);
}

bool ScanFixture::setUp(const QStringList &files, const QString &regText, QString *error,
                        std::shared_ptr<platform::MemoryRegistry> registry)
{
    // Unlike applyText, setUp writes to error without a null check, so callers must pass a valid
    // pointer.
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString c = m_dir.filePath(QStringLiteral("c"));
    const QString d = m_dir.filePath(QStringLiteral("d"));
    if (!QDir().mkpath(c) || !QDir().mkpath(d)) {
        *error = QStringLiteral("cannot create the drive folders");
        return false;
    }
    for (const QString &file : files) {
        // The copy made by QString(file) leaves file unchanged for the endsWith test below. For
        // example, "windows\\system32\\a.dll" becomes <tmp>/c/windows/system32/a.dll, and a
        // trailing backslash becomes a trailing slash.
        const QString host = c + QLatin1Char('/') + QString(file).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (file.endsWith(QLatin1Char('\\'))) {
            if (!QDir().mkpath(host)) {
                *error = QStringLiteral("cannot create ") + host;
                return false;
            }
            continue;
        }
        // The mkpath result is not checked; if the folder is missing, the open below fails and
        // reports the path.
        QDir().mkpath(QFileInfo(host).path());
        // Opening for writing leaves an empty file, which is closed when out leaves scope.
        QFile out(host);
        if (!out.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot create ") + host;
            return false;
        }
    }

    platform::DriveFileSystem::DriveMap map;
    map[2] = c.toStdString();
    map[3] = d.toStdString();
    m_drives = std::make_shared<platform::DriveFileSystem>(map);
    // A registry passed in keeps its existing keys and receives the base text and regText on top
    // of them.
    if (!registry)
        registry = std::make_shared<platform::MemoryRegistry>();
    // An empty regText is skipped. On any failure setCurrentTarget is never reached, and
    // m_environment and m_target stay unset.
    if (!applyText(*registry, QString::fromUtf8(kBaseRegistry), error)
        || (!regText.isEmpty() && !applyText(*registry, regText, error)))
        return false;
    m_environment = std::make_shared<platform::WineEnvironment>(*registry, m_drives);
    m_target = std::make_shared<platform::MemoryTarget>(registry, m_drives, m_environment);
    platform::setCurrentTarget(m_target);
    return true;
}

// Needs a successful setUp, because m_target is dereferenced; the store is the one setUp filled.
bool ScanFixture::applyRegText(const QString &regText, QString *error)
{
    if (!applyText(*m_target->memoryRegistry(), regText, error))
        return false;
    // The environment is re-read so that it matches the registry after the new text.
    m_environment->reload();
    return true;
}

bool ScanFixture::createFile(const QString &windowsPath)
{
    // An empty host path means no drive maps the Windows path; the && then skips the open.
    const std::string host = m_drives->hostPath(Tidy::toU16View(windowsPath));
    QFile out(QString::fromStdString(host));
    const bool made = !host.empty() && out.open(QIODevice::WriteOnly);
    // The listings are dropped even when the call fails, so the next lookup reads the disk again.
    m_drives->invalidate();
    return made;
}

bool ScanFixture::removeFile(const QString &windowsPath)
{
    const std::string host = m_drives->hostPath(Tidy::toU16View(windowsPath));
    const bool removed = !host.empty() && QFile::remove(QString::fromStdString(host));
    m_drives->invalidate();
    return removed;
}

namespace {

// Writes each UTF-16 unit as two little-endian hex bytes after prefix: with prefix "hex(2):", "A"
// (0x0041) gives "hex(2):41,00" and "AB" gives "hex(2):41,00,42,00".
QString hexUtf16(const QString &text, const char *prefix)
{
    QString out = QLatin1String(prefix);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const ushort unit = text.at(i).unicode();
        if (i)
            out += QLatin1Char(',');
        out += QStringLiteral("%1,%2").arg(unit & 0xFF, 2, 16, QLatin1Char('0')).arg(unit >> 8, 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

QString reg(const QString &body)
{
    return QStringLiteral("Windows Registry Editor Version 5.00\n\n") + body;
}

QString keyOf(const QString &problemLine)
{
    // section(' ', 2) keeps everything from the third field onward, so paths containing spaces
    // survive. "5 1 K@->v | d" becomes "K@->v | d", then "K@->v", then "K".
    const QString path = problemLine.section(QLatin1Char(' '), 2).section(QLatin1String(" | "), 0, 0);
    return path.section(QLatin1String("@->"), 0, 0);
}

// Each string ends with a NUL and one more NUL closes the list: {"a","b"} gives
// hex(7):61,00,00,00,62,00,00,00,00,00, and an empty list gives hex(7):00,00.
QString regMultiString(const QStringList &strings)
{
    QString text;
    for (const QString &s : strings)
        text += s + QChar(0);
    return hexUtf16(text + QChar(0), "hex(7):");
}

// "x" gives hex(2):78,00,00,00.
QString regExpandString(const QString &text)
{
    return hexUtf16(text + QChar(0), "hex(2):");
}

QString describe(const Tidy::RProblem &problem)
{
    // The reason is not part of the line; runScanner marks a missing reason by appending " (no
    // reason)".
    QString data = problem.data();
    data.replace(QChar(0), QLatin1String("\\0"));
    return QStringLiteral("%1 %2 %3 | %4")
            .arg(QString::number(int(problem.type())), QString::number(problem.kind()),
                 problem.path(), data);
}

void runScanner(Tidy::IScanner *scanner, QStringList *problems, QList<int> *announced)
{
    // The connections use a local context object, so they end when it is destroyed on return and a
    // scanner run twice does not report to stale lists.
    QObject context;
    QObject::connect(scanner, &Tidy::IScanner::problemDetected, &context,
                     [problems](const Tidy::RProblem &problem) {
                         // Every report carries the reason shown to the user.
                         if (problems)
                             problems->append(describe(problem)
                                              + (problem.reason().isEmpty()
                                                         ? QStringLiteral(" (no reason)")
                                                         : QString()));
                     });
    QObject::connect(scanner, &Tidy::IScanner::scanProblemType, &context,
                     [announced](Tidy::ProblemType type) {
                         if (announced)
                             announced->append(int(type));
                     });
    // The scanner runs and emits in this thread, so both lambdas have run for every signal by the
    // time scan() returns.
    scanner->scan();
}

} // namespace ScanTest
