/*
 * Builds the list of start-up entries by reading every source in turn: the Run keys of both hives,
 * the two start-up folders, and the configuration keys that keep switched-off registry entries and
 * shortcuts. load clears the list and refills it on each call, and add places every entry by its
 * scope. Entries from Run keys and folders carry no configKeyName. Entries rebuilt from
 * configuration records carry their subkey name and start switched off.
 */
#include "engine/startup/rstartupmanager.h"

#include "engine/filereference.h"
#include "engine/rkey.h"
#include "engine/startup/shortcutreader.h"
#include "engine/startup/startuplayout.h"

#include "platform/environment.h"
#include "platform/target.h"

#include <vector>

namespace Tidy {

using namespace Startup;

RStartupManager::RStartupManager(QObject *parent) : QObject(parent)
{
    // Registration comes before the first item is built.
    registerStartupItemMetaType();
    load();
}

RStartupManager::~RStartupManager() = default;

void RStartupManager::load()
{
    // Each call starts from an empty list, so repeated loads list nothing twice.
    m_items.clear();
    // Others may have changed the start-up folders since the last look.
    if (const auto fs = platform::currentTarget()->fileSystem())
        fs->invalidate();

    const QString user = QStringLiteral("HKEY_CURRENT_USER");
    const QString machine = QStringLiteral("HKEY_LOCAL_MACHINE");
    // Each Run key's entries take the enabled state that runKeys gives for that key.
    for (const RunKey &key : runKeys(user))
        loadRunKey(key.path, RStartupItem::CurrentUser, key.enabled);
    loadFolder(platform::csidl::Startup, RStartupItem::CurrentUser);
    for (const RunKey &key : runKeys(machine))
        loadRunKey(key.path, RStartupItem::AllUsers, key.enabled);
    loadConfigEntries(configRegKey(), RStartupItem::RegistryEntry);
    loadFolder(platform::csidl::CommonStartup, RStartupItem::AllUsers);
    loadConfigEntries(configFolderKey(), RStartupItem::ShortcutEntry);
}

// The list position is the scope's number: 0 for the current user, 1 for all users.
void RStartupManager::add(const RStartupItem &item)
{
    // Inserted before the entries of the same scope.
    m_items.insert(item.scope(), item);
}

void RStartupManager::loadRunKey(const QString &path, int scope, bool enabled)
{
    const RKey key(path);
    // A Run key that does not exist contributes no entries.
    if (!key.isOpen())
        return;
    RKeyValue value;
    // Values are read by index until valueAt fails. The name is cut at its first NUL, and the
    // command is taken from the value's text.
    for (quint32 i = 0; key.valueAt(i, value, true); ++i)
        add(RStartupItem(cutAtNul(value.name), path, valueText(value), QString(),
                         RStartupItem::RegistryEntry, scope, enabled));
}

void RStartupManager::loadFolder(int csidl, int scope)
{
    const QString folder = specialFolder(csidl);
    const auto fs = platform::currentTarget()->fileSystem();
    std::vector<platform::DirEntry> entries;
    // An unknown folder, a missing file system or a failed listing adds nothing.
    if (folder.isEmpty() || !fs || !fs->list(toU16View(folder), entries))
        return;
    // The listing comes sorted by name, ignoring case.
    for (const platform::DirEntry &entry : entries) {
        const QString name = fromU16(entry.name);
        // Only .lnk files, in any letter case, count as entries; folders are skipped.
        if (entry.isDirectory || !name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
            continue;
        // The folder and the file name are joined as they stand, with no separator added.
        const QString location = folder + name;
        ShortcutInfo info;
        // A shortcut that cannot be read is still listed, with an empty command.
        const QString command = readShortcut(location, info) ? shortcutCommand(info) : QString();
        // The name is the file name up to its first dot: My.App.lnk gives My.
        add(RStartupItem(name.section(QLatin1Char('.'), 0, 0), location, command, QString(),
                         RStartupItem::ShortcutEntry, scope, true));
    }
}

void RStartupManager::loadConfigEntries(const QString &configKey, int kind)
{
    const RKey config(configKey);
    for (quint32 i = 0;; ++i) {
        const QString subKey = config.subKeyAt(i);
        // An empty subkey name ends the enumeration.
        if (subKey.isEmpty())
            break;
        const RKey entry(config, subKey);
        QString name, command;
        const bool hasName = readText(entry, QStringLiteral("item"), name);
        // The command is optional; a missing one leaves it empty.
        readText(entry, QStringLiteral("command"), command);
        // A subkey without the values its kind needs is not an entry: a
        // registry entry needs its value name and the key it came from, a
        // shortcut the path it came from.
        if (kind == RStartupItem::RegistryEntry) {
            QString hkey, key;
            if (!hasName || !readText(entry, QStringLiteral("hkey"), hkey)
                || !readText(entry, QStringLiteral("key"), key) || key.isEmpty())
                continue;
            // Only HKLM means all users; any other hkey text maps to the current user.
            const bool machine = hkey == QLatin1String("HKLM");
            const QString location = (machine ? QStringLiteral("HKEY_LOCAL_MACHINE\\")
                                              : QStringLiteral("HKEY_CURRENT_USER\\"))
                    + key;
            add(RStartupItem(name, location, command, subKey, kind,
                             machine ? RStartupItem::AllUsers : RStartupItem::CurrentUser, false));
        } else {
            QString path, extension;
            if (!readText(entry, QStringLiteral("path"), path)
                || !readText(entry, QStringLiteral("backupExtension"), extension) || path.isEmpty())
                continue;
            // Without an item value, the name comes from the path's file name up to its first dot.
            if (!hasName)
                name = lastComponent(path).section(QLatin1Char('.'), 0, 0);
            // The backup extension gives the scope: one that starts with the common extension
            // marks an all-users shortcut.
            const int scope = extension.startsWith(commonBackupExtension())
                    ? RStartupItem::AllUsers
                    : RStartupItem::CurrentUser;
            add(RStartupItem(name, path, command, subKey, kind, scope, false));
        }
    }
}

} // namespace Tidy
