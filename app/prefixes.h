// The Wine prefixes of the user: found where Wine and the usual front ends
// put them, read without changing anything.
//
// Places looked at, in this order (each folder listed once, by its
// canonical path; the first place that names it gives its source):
//   "WINEPREFIX"  the environment variable WINEPREFIX
//   "default"     ~/.wine
//   "winetricks"  ~/.local/share/wineprefixes/*
//   "steam"       <library>/steamapps/compatdata/<appid>/pfx for every Steam
//                 library: the Steam roots (~/.steam/steam, ~/.steam/root,
//                 ~/.local/share/Steam, the Flatpak's data folder) and every
//                 "path" their steamapps/libraryfolders.vdf or
//                 config/libraryfolders.vdf lists
//   "lutris"      ~/Games/* (Lutris' default folder for its prefixes)
//   "bottles"     ~/.local/share/bottles/bottles/* and the Flatpak's
//                 ~/.var/app/com.usebottles.bottles/data/bottles/bottles/*
// A folder is a prefix when its system.reg is a readable regular file.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace CH {

struct WinePrefixInfo {
    QString path;   // canonical folder
    QString source; // "WINEPREFIX", "default", "winetricks", "steam", "lutris", "bottles"
    QString label;  // the front end's name for it: Steam app id, bottle or game folder
    QString owner;  // user name of the folder's owner (uid as text when unknown)
    qint64 registryBytes = 0; // system.reg + user.reg + userdef.reg
    bool wineRunning = false; // a wineserver holds the prefix now
    QDateTime latestScan;     // from the prefix's data folder; invalid when never scanned
};

// Where to look: the home folder and the value of WINEPREFIX (empty: unset).
struct PrefixSearch {
    QString home;
    QString winePrefixVariable;
};

// The search of the current user: HOME and WINEPREFIX of the environment.
PrefixSearch currentPrefixSearch();

// The prefixes found, in the order of the places above; within a place by
// folder name.
QList<WinePrefixInfo> findWinePrefixes(const PrefixSearch &search);

// The library folders a Steam libraryfolders.vdf lists: the "path" values
// of the current format and the numbered values of the old one. Unreadable
// or damaged text gives what could be read before the damage.
QStringList steamLibraryFolders(const QByteArray &vdf);

} // namespace CH
