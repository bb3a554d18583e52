// Reads the target and the arguments of a shell shortcut (".lnk").
#pragma once

#include <QString>

namespace Tidy {

struct ShortcutInfo {
    QString target;    // the network (UNC) path when the link has one, else the local path
    QString arguments;
};

// Reads the shortcut at windowsPath, a path of the current target's file
// system. False (info unchanged) when the file cannot be opened or is no
// shortcut. Texts are cut at 32767 characters.
bool readShortcut(const QString &windowsPath, ShortcutInfo &info);

// The same for a file of the host's own file system.
bool readShortcutFile(const QString &hostPath, ShortcutInfo &info);

// The command line a shortcut starts: the target, and a blank and the
// arguments when there are any.
QString shortcutCommand(const ShortcutInfo &info);

} // namespace Tidy
