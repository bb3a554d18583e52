// Where start-up entries live and how switched-off entries are stored: the
// Run keys, the MSConfig keys and their values, the backup folder of
// switched-off shortcuts, and small helpers shared by the loader and the
// switch operations.
#pragma once

#include <QString>
#include <QStringList>

namespace Tidy {

class RKey;
struct RKeyValue;

namespace Startup {

// Parent of the MSConfig keys.
QString sharedToolsKey();
// Switched-off registry entries, one subkey each.
QString configRegKey();
// Switched-off shortcuts, one subkey each.
QString configFolderKey();

// The six Run keys of a hive ("HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"),
// in loading order: Run, RunOnce, Run- and the same three below
// Wow6432Node. Entries of a Run- key are switched off.
struct RunKey {
    QString path;
    bool enabled;
};
QList<RunKey> runKeys(const QString &hive);

// Backup extensions of switched-off shortcuts by scope.
QString backupExtension(int scope);
inline QString commonBackupExtension() { return QStringLiteral(".CommonStartup"); }

// The text before the first NUL character.
QString cutAtNul(const QString &text);
// A value's data as text, cut at its first NUL.
QString valueText(const RKeyValue &value);
// Reads a value as text; false when it cannot be read.
bool readText(const RKey &key, const QString &name, QString &text);

// Last and all but the last component of a backslash-separated path.
QString lastComponent(const QString &path);
QString withoutLastComponent(const QString &path);

// The folder that receives switched-off shortcuts (the Windows folder's
// "pss"); empty when the Windows folder is unknown.
QString backupFolder();

// The two start-up folders (current user, all users) without trailing
// backslash; a folder the target does not know is left out.
QStringList startupFolders();
// Whether path names a file directly inside folder (compared ignoring
// case): its last component a plain file name, not "." or "..", and
// without a "/".
bool isFileInFolder(const QString &path, const QString &folder);
// Whether a Windows path stays, on the host, inside the folder the target
// keeps its files in (always true for a target without such a bound).
bool staysInTarget(const QString &path);
// Whether a shortcut may move between path and backup: path directly in a
// start-up folder, backup directly in backupFolder() with a backup
// extension, both inside the target. MSConfig records come from the
// registry, which must not move files anywhere else.
bool isShortcutMove(const QString &path, const QString &backup);

// Opens keyPath, creating it and its missing parents when needed.
RKey openOrCreateKey(const QString &keyPath);

// Makes the registry changes permanent (one save of the current target).
// On failure error holds the target's reason.
bool saveRegistry(QString &error);

} // namespace Startup
} // namespace Tidy
