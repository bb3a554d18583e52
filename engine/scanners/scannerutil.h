// Small helpers shared by the concrete scanners.
#pragma once

#include "engine/rkey.h"
#include "engine/rproblem.h"

#include <QSet>
#include <QString>

#include <atomic>

namespace Tidy {
namespace ScanUtil {

// The value's data as a string (a stored terminating NUL stays).
inline QString valueText(const RKeyValue &value)
{
    return value.data.toString();
}

// The text before its first NUL character.
inline QString cutAtNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// Path of a value problem: the key path, "@->" and the value name.
inline QString valuePath(const QString &keyPath, const QString &valueName)
{
    return keyPath + valuePathSeparator() + valueName;
}

// The 32-bit twin of a machine or user software key: "Wow6432Node" after
// the first component (SOFTWARE\Microsoft\X becomes
// SOFTWARE\Wow6432Node\Microsoft\X).
inline QString wowPath(const QString &path)
{
    const qsizetype slash = path.indexOf(QLatin1Char('\\'));
    if (slash < 0)
        return path + QLatin1String("\\Wow6432Node");
    return path.left(slash + 1) + QLatin1String("Wow6432Node") + path.mid(slash);
}

// The twin of a key of HKEY_CLASSES_ROOT: "Wow6432Node\" and the key, or
// "Wow6432Node" for the hive itself.
inline QString classesWowPath(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("Wow6432Node") : QLatin1String("Wow6432Node\\") + path;
}

// The path without its last count components.
inline QString withoutLastComponents(const QString &path, int count)
{
    return path.section(QLatin1Char('\\'), 0, -(count + 1));
}

// Whether a key of HKEY_CLASSES_ROOT opens by a relative path made from
// registry text. The registry functions read a name only up to its first
// NUL character, so the text is cut there first.
bool classesKeyOpens(const QString &relativePath);

// Whether an entry of the user's ignore list covers keyPath: the key
// itself or a key above it (ignoreListCovers).
bool isIgnored(const QSet<QString> &ignored, const QString &keyPath);

// A file or folder of that Windows path exists on the current target.
bool pathExists(const QString &path);

// The one rule for type libraries: a library is valid when any file it
// registers exists, that is the first value of any "win32" or "win64" key
// at or below library (through the version and locale subkeys). The search
// ends early when running turns false, and never follows a link back into
// a key it is inside.
bool typeLibraryHasFile(const RKey &library, const std::atomic<bool> &running);

// HKEY_CLASSES_ROOT itself or its whole 32-bit view: never a problem.
bool isClassesRootView(const QString &keyPath);

} // namespace ScanUtil
} // namespace Tidy
