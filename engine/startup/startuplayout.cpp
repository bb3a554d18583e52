/*
 * Builds the registry and file-system locations of start-up entries and the checks made when a
 * switched-off shortcut moves to or from its backup. Key paths are plain strings built from
 * sharedToolsKey. The path helpers split only on backslashes. isShortcutMove combines
 * startupFolders, backupFolder and staysInTarget. openOrCreateKey and saveRegistry are the write
 * side, and saveRegistry saves the whole current target in one step.
 */
#include "engine/startup/startuplayout.h"

#include "engine/filereference.h"
#include "engine/rkey.h"

#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/target.h"

namespace Tidy {
namespace Startup {

QString sharedToolsKey()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools");
}

QString configRegKey()
{
    return sharedToolsKey() + QLatin1String("\\MSConfig\\startupreg");
}

QString configFolderKey()
{
    return sharedToolsKey() + QLatin1String("\\MSConfig\\startupfolder");
}

QList<RunKey> runKeys(const QString &hive)
{
    QList<RunKey> keys;
    // Example: "HKEY_CURRENT_USER" gives
    // "HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run" first and the Wow6432Node
    // "Run-" path last, the last one marked as switched off.
    for (const QLatin1StringView software :
         {QLatin1StringView("\\Software\\Microsoft\\Windows\\CurrentVersion\\"),
          QLatin1StringView("\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\")}) {
        const QString base = hive + software;
        keys.append({base + QLatin1String("Run"), true});
        keys.append({base + QLatin1String("RunOnce"), true});
        keys.append({base + QLatin1String("Run-"), false});
    }
    return keys;
}

QString backupExtension(int scope)
{
    // Any scope other than 1 gets the user extension, including unexpected values.
    return scope == 1 ? commonBackupExtension() : QStringLiteral(".Startup");
}

QString cutAtNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString valueText(const RKeyValue &value)
{
    // Only the first string of a multi-string value is used; an empty list gives an empty text.
    if (value.data.typeId() == QMetaType::QStringList) {
        const QStringList list = value.data.toStringList();
        return list.isEmpty() ? QString() : cutAtNul(list.first());
    }
    return cutAtNul(value.data.toString());
}

bool readText(const RKey &key, const QString &name, QString &text)
{
    RKeyValue value;
    value.name = name;
    if (!key.readValue(value))
        return false;
    text = valueText(value);
    return true;
}

QString lastComponent(const QString &path)
{
    // Without a backslash lastIndexOf gives -1, so the whole path is returned. "C:\x\a.lnk" gives
    // "a.lnk", and "a.lnk" stays "a.lnk".
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString withoutLastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    // Without a backslash the result is empty, unlike lastComponent, which returns the whole path.
    return slash < 0 ? QString() : path.left(slash);
}

QString backupFolder()
{
    const QString windows = specialFolder(platform::csidl::Windows);
    // "pss" is appended with no separator added here.
    return windows.isEmpty() ? QString() : windows + QLatin1String("pss");
}

QStringList startupFolders()
{
    QStringList folders;
    for (int csidl : {platform::csidl::Startup, platform::csidl::CommonStartup}) {
        // A start-up folder deleted since is still the shortcut's home.
        QString folder = specialFolder(csidl | platform::csidl::FlagDontVerify);
        // Trailing backslashes are removed so that isFileInFolder's comparison with the part
        // before a file's last backslash can match.
        while (folder.endsWith(QLatin1Char('\\')))
            folder.chop(1);
        if (!folder.isEmpty())
            folders.append(folder);
    }
    return folders;
}

bool isFileInFolder(const QString &path, const QString &folder)
{
    const QString name = lastComponent(path);
    // Example: folder "C:\S" with "c:\s\a.lnk" is true; "C:\S\sub\a.lnk" is false because the
    // parent differs; "C:\S\" is false because the name is empty.
    return !folder.isEmpty() && path.contains(QLatin1Char('\\'))
        && withoutLastComponent(path).compare(folder, Qt::CaseInsensitive) == 0 && !name.isEmpty()
        && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/'));
}

bool staysInTarget(const QString &path)
{
    const auto target = platform::currentTarget();
    const std::string boundary = target->hostBoundary();
    if (boundary.empty())
        return true;
    // The host path of the deepest folder that exists, and the rest.
    QString existing = path;
    QString rest;
    std::string host;
    // Components without a host path, such as a backup file not yet created, move into rest with
    // forward slashes. For example, "C:\pss\a.lnk" becomes existing "C:\pss" and rest "/a.lnk".
    while (!existing.isEmpty()
           && (host = target->fileSystem()->hostPath(toU16View(existing))).empty()) {
        rest.prepend(QLatin1Char('/') + lastComponent(existing));
        existing = withoutLastComponent(existing);
    }
    // When no leading part of the path maps to the host, host stays empty and the path is refused.
    return !host.empty() && platform::hostPathInside(host + rest.toStdString(), boundary);
}

bool isShortcutMove(const QString &path, const QString &backup)
{
    bool inStartupFolder = false;
    // A shortcut in either start-up folder qualifies.
    for (const QString &folder : startupFolders())
        inStartupFolder = inStartupFolder || isFileInFolder(path, folder);
    // Either scope's extension is accepted, whichever start-up folder path is in.
    const bool extension = backup.endsWith(backupExtension(0), Qt::CaseInsensitive)
        || backup.endsWith(backupExtension(1), Qt::CaseInsensitive);
    // Because && short-circuits, the file-system queries in staysInTarget run only once the string
    // checks pass.
    return inStartupFolder && extension && isFileInFolder(backup, backupFolder())
        && staysInTarget(path) && staysInTarget(backup);
}

RKey openOrCreateKey(const QString &keyPath)
{
    RKey key(keyPath);
    if (key.isOpen())
        return key;
    const qsizetype slash = keyPath.indexOf(QLatin1Char('\\'));
    // A path without a hive part, or with nothing after the first backslash, is returned unopened.
    if (slash <= 0 || slash + 1 >= keyPath.size())
        return key;
    RKey root(keyPath.left(slash));
    // Example: "HKEY_LOCAL_MACHINE\SOFTWARE\X" opens "HKEY_LOCAL_MACHINE" and creates "SOFTWARE\X"
    // below it.
    return root.createSubKey(keyPath.mid(slash + 1));
}

bool saveRegistry(QString &error)
{
    std::string message;
    if (platform::currentTarget()->save(&message))
        return true;
    // error is left untouched on success; an empty message from the target is replaced by a fixed
    // text.
    error = message.empty() ? QStringLiteral("The registry could not be saved.")
                            : QString::fromStdString(message);
    return false;
}

} // namespace Startup
} // namespace Tidy
