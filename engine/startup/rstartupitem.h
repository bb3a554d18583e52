// One program that Windows starts at logon: a value of a Run key or a
// shortcut in a start-up folder, switched on or off.
//
// Switched-off entries are kept where the system configuration tool keeps
// them (HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSConfig):
// registry entries as subkeys of "startupreg" with the values item, hkey,
// key, command, inimapping and the time of switching off; shortcuts as
// subkeys of "startupfolder" (named after the shortcut's path with "^" for
// each backslash) with the values backup, backupExtension, item, command,
// location, path and the time, the shortcut itself moved into the Windows
// folder's "pss" folder. Either tool can switch the other's entries on.
#pragma once

#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QSharedData>
#include <QString>

namespace Tidy {

class RStartupItemData : public QSharedData
{
public:
    RStartupItemData() = default;
    RStartupItemData(const RStartupItemData &) = delete;
    RStartupItemData &operator=(const RStartupItemData &) = delete;

    // Display name: the value name, the shortcut's file name up to its
    // first ".", or the "item" of a switched-off entry.
    QString name;
    // Registry entry: full path of the key that holds (or held) the value,
    // hive name first. Shortcut: full Windows path of the ".lnk" file in
    // its start-up folder.
    QString location;
    // The command line.
    QString command;
    // Subkey of the MSConfig key that holds the switched-off entry; empty
    // while the entry is on and for entries of a Run- key.
    QString configKeyName;
    int kind = -1;
    int scope = -1;
    bool enabled = true;
    // Why the last switch failed; empty after a switch that worked.
    QString errorString;
};

class RStartupItem
{
public:
    enum Kind : int {
        RegistryEntry = 0,
        ShortcutEntry = 1,
    };
    enum Scope : int {
        CurrentUser = 0,
        AllUsers = 1,
    };

    // An empty item (kind and scope -1) that cannot be switched.
    RStartupItem();
    RStartupItem(const QString &name, const QString &location, const QString &command,
                 const QString &configKeyName, int kind, int scope, bool enabled);
    RStartupItem(const RStartupItem &other);
    RStartupItem &operator=(const RStartupItem &other);
    ~RStartupItem();

    // Copies share one entry.
    bool operator==(const RStartupItem &other) const { return d == other.d; }
    bool operator!=(const RStartupItem &other) const { return d != other.d; }

    QString name() const;
    QString location() const;
    QString command() const;
    QString configKeyName() const;
    int kind() const;
    int scope() const;
    bool isEnabled() const;
    QString errorString() const;

    // Switches the entry on or off; true at once when it is in that state
    // already. Each switch ends with one save of the registry. A switch
    // that fails leaves the registry and the files as they were and the
    // entry in its old state, and errorString() says why (for example a
    // save refused while Wine runs the prefix). Every copy of the item
    // sees the new state.
    bool setEnabled(bool enabled);

private:
    bool switchRegistryEntryOff(QString &error);
    bool switchRegistryEntryOn(QString &error);
    bool switchShortcutOff(QString &error);
    bool switchShortcutOn(QString &error);

    QExplicitlySharedDataPointer<RStartupItemData> d;
};

// Registers Tidy::RStartupItem with the meta-type system under that name.
void registerStartupItemMetaType();

} // namespace Tidy

Q_DECLARE_METATYPE(Tidy::RStartupItem)
