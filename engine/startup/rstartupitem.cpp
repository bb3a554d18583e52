/*
 * Switches one start-up entry on or off by moving it between where the system runs it and the
 * configuration keys that hold switched-off entries. setEnabled picks one of four switch routines
 * by kind and direction. Each routine records every registry value and key it is about to change
 * in a RegistryJournal, makes the changes, and then saves the registry. A failure before the save
 * is undone in memory through giveUp. A failure after it, when a shortcut file cannot be moved,
 * goes through revert, which undoes the changes and saves again.
 */
#include "engine/startup/rstartupitem.h"

#include "engine/rkey.h"
#include "engine/startup/registryjournal.h"
#include "engine/startup/startuplayout.h"

#include "app/log.h"

#include "platform/target.h"

#include <QCoreApplication>
#include <QDateTime>

namespace Tidy {

using namespace Startup;

namespace {

// Messages for the user, translated in the context "Common".
class Common
{
    Q_DECLARE_TR_FUNCTIONS(Common)
};

// Strings are stored with their terminator, as the system's own tools
// store them.
bool setText(RKey &key, const QString &name, const QString &text)
{
    return key.setValue(name, 1, QString(text + QChar(0)));
}

bool setTime(RKey &key, const QDateTime &now)
{
    const QDate date = now.date();
    const QTime time = now.time();
    // Six values, each written as an unsigned number, record when the entry was switched off.
    const std::pair<const char *, int> parts[] = {
        {"YEAR", date.year()}, {"MONTH", date.month()},   {"DAY", date.day()},
        {"HOUR", time.hour()}, {"MINUTE", time.minute()}, {"SECOND", time.second()},
    };
    for (const auto &[name, value] : parts) {
        // Stops at the first failing write; callers then give up, and the journal undoes the new
        // subkey.
        if (!key.setValue(QLatin1String(name), 4, uint(value)))
            return false;
    }
    return true;
}

// The name under which a value is written: the unnamed default value is
// listed as "(default)".
QString writeName(const QString &valueName)
{
    // The default value is written under the empty name; any other name passes unchanged.
    return valueName == defaultValueName() ? QString() : valueName;
}

// The uppermost key of keyPath that does not exist, so that undoing its
// creation removes every key that creating keyPath adds; empty when
// keyPath exists.
QString firstMissingKey(const QString &keyPath)
{
    // When the whole path already opens, nothing is created and the journal needs no step.
    if (RKey(keyPath).isOpen())
        return QString();
    // The hive before the first backslash is never tested; the first prefix checked already holds
    // one component after it. For HKEY_CURRENT_USER\A\B\C, with A present and B missing,
    // HKEY_CURRENT_USER\A opens and HKEY_CURRENT_USER\A\B is returned.
    qsizetype slash = keyPath.indexOf(QLatin1Char('\\'));
    // A path without a backslash, or one starting with one, skips the loop and is returned whole.
    while (slash > 0) {
        slash = keyPath.indexOf(QLatin1Char('\\'), slash + 1);
        const QString prefix = slash < 0 ? keyPath : keyPath.left(slash);
        if (!RKey(prefix).isOpen())
            return prefix;
        // Reached only when the full path opens on this second look.
        if (slash < 0)
            break;
    }
    return keyPath;
}

// Opens keyPath, creating what is missing; the journal learns what was
// created.
RKey openOrCreate(const QString &keyPath, RegistryJournal &journal)
{
    // The missing key is looked up before creation, since afterwards every part would exist and
    // nothing would be recorded.
    const QString missing = firstMissingKey(keyPath);
    if (!missing.isEmpty())
        journal.rememberNewKey(missing);
    return openOrCreateKey(keyPath);
}

// A subkey name below parent that is free, and for which taken() is false:
// base, then base_1, base_2 and so on.
template<typename Taken>
QString freeSubKeyName(const RKey &parent, const QString &base, Taken taken)
{
    // Tries up to 100000 names: base, base_1, base_2 and so on. When all are taken it returns an
    // empty name, and callers create no subkey for it and fail.
    for (int n = 0; n < 100000; ++n) {
        const QString suffix = n ? QStringLiteral("_%1").arg(n) : QString();
        if (!RKey(parent, base + suffix).isOpen() && !taken(suffix))
            return base + suffix;
    }
    return QString();
}

std::shared_ptr<platform::FileSystem> fileSystem()
{
    return platform::currentTarget()->fileSystem();
}

bool fileExists(platform::FileSystem &fs, const QString &path)
{
    // A directory at the path does not count as the shortcut.
    return fs.exists(toU16View(path)) && !fs.isDirectory(toU16View(path));
}

bool makeFolder(platform::FileSystem &fs, const QString &folder)
{
    // An existing folder is accepted without creating anything.
    return fs.isDirectory(toU16View(folder)) || fs.makePath(toU16View(folder));
}

bool moveFile(platform::FileSystem &fs, const QString &from, const QString &to)
{
    return fs.rename(toU16View(from), toU16View(to), false);
}

// Undoes the changes in memory, sets the message when given, returns false.
bool giveUp(RegistryJournal &journal, QString &error, const QString &message = QString())
{
    // isNull rather than isEmpty: without a message, the text that saveRegistry already put into
    // error is kept.
    if (!message.isNull())
        error = message;
    // Whether undo restored everything is not reported from here.
    journal.undo();
    return false;
}

// Undoes registry changes that were saved already and saves again.
void revert(RegistryJournal &journal, QString &error)
{
    QString saveError;
    // The second save runs only after a complete undo; after an incomplete one, the saved state is
    // left and the message says so.
    if (!journal.undo())
        error += QLatin1Char(' ') + Common::tr("The registry could not be restored completely.");
    else if (!saveRegistry(saveError))
        error += QLatin1Char(' ') + saveError;
}

} // namespace

// Every item starts with its own shared data; copies made later share it.
RStartupItem::RStartupItem() : d(new RStartupItemData) {}

RStartupItem::RStartupItem(const QString &name, const QString &location, const QString &command,
                           const QString &configKeyName, int kind, int scope, bool enabled)
    : d(new RStartupItemData)
{
    d->name = name;
    d->location = location;
    d->command = command;
    d->configKeyName = configKeyName;
    d->kind = kind;
    d->scope = scope;
    d->enabled = enabled;
}

RStartupItem::RStartupItem(const RStartupItem &other) = default;
RStartupItem &RStartupItem::operator=(const RStartupItem &other) = default;
RStartupItem::~RStartupItem() = default;

QString RStartupItem::name() const { return d->name; }
QString RStartupItem::location() const { return d->location; }
QString RStartupItem::command() const { return d->command; }
QString RStartupItem::configKeyName() const { return d->configKeyName; }
int RStartupItem::kind() const { return d->kind; }
int RStartupItem::scope() const { return d->scope; }
bool RStartupItem::isEnabled() const { return d->enabled; }
QString RStartupItem::errorString() const { return d->errorString; }

bool RStartupItem::setEnabled(bool enabled)
{
    // Already in the requested state: nothing is written, and an earlier error is cleared.
    if (d->enabled == enabled) {
        d->errorString.clear();
        return true;
    }
    QString error;
    bool ok = false;
    switch (d->kind) {
    case RegistryEntry:
        ok = enabled ? switchRegistryEntryOn(error) : switchRegistryEntryOff(error);
        break;
    case ShortcutEntry:
        ok = enabled ? switchShortcutOn(error) : switchShortcutOff(error);
        break;
    // Covers the empty item, whose kind is -1.
    default:
        error = Common::tr("This entry cannot be switched.");
        break;
    }
    if (ok) {
        // d is explicitly shared, so every copy of this item sees the new state.
        d->enabled = enabled;
        d->errorString.clear();
    } else {
        d->errorString = error;
        // The log line names the direction; errorString keeps the translated reason alone.
        CH::Log::error(QStringLiteral("Cannot switch the start-up entry \"%1\" %2: %3")
                               .arg(d->name, enabled ? QStringLiteral("on") : QStringLiteral("off"),
                                    error));
    }
    return ok;
}

bool RStartupItem::switchRegistryEntryOff(QString &error)
{
    RegistryJournal journal;
    // The configuration key may not exist yet; if it is created here, the journal removes it again
    // on failure.
    RKey config = openOrCreate(configRegKey(), journal);
    if (!config.isOpen()) {
        return giveUp(journal, error, Common::tr("Cannot create the registry key %1.").arg(configRegKey()));
    }
    // A backslash would make nested keys.
    QString base = d->name;
    // For example, the name A\B gives the subkey A^B.
    base.replace(QLatin1Char('\\'), QLatin1Char('^'));
    // Here only an existing subkey makes a name taken.
    const QString subKey = freeSubKeyName(config, base, [](const QString &) { return false; });
    const QString subKeyPath = configRegKey() + QLatin1Char('\\') + subKey;
    // Recorded before creation, so a failed write removes the new subkey with the values written
    // into it.
    journal.rememberNewKey(subKeyPath);
    RKey entry = subKey.isEmpty() ? RKey() : config.createSubKey(subKey);
    const QDateTime now = QDateTime::currentDateTime();
    // The record is complete before the original value is removed, so a failure up to here leaves
    // the entry runnable. key drops the hive (HKEY_CURRENT_USER\Software\A\Run gives
    // Software\A\Run), and hkey carries the hive as HKLM or HKCU by scope.
    if (!entry.isOpen() || !setText(entry, QStringLiteral("item"), d->name)
        || !setText(entry, QStringLiteral("hkey"),
                    d->scope == AllUsers ? QStringLiteral("HKLM") : QStringLiteral("HKCU"))
        || !setText(entry, QStringLiteral("key"), d->location.section(QLatin1Char('\\'), 1))
        || !setText(entry, QStringLiteral("command"), d->command)
        || !setText(entry, QStringLiteral("inimapping"), QStringLiteral("0"))
        || !setTime(entry, now)) {
        return giveUp(journal, error, Common::tr("Cannot write the registry key %1.").arg(subKeyPath));
    }

    RKey source(d->location);
    // The value is remembered before deletion, so undo can write its type and bytes back.
    journal.rememberValue(d->location, d->name);
    if (!source.isOpen() || !source.deleteValue(d->name)) {
        return giveUp(journal, error, Common::tr("Cannot remove the value %1 from %2.").arg(d->name, d->location));
    }
    // saveRegistry fills error itself, so giveUp gets no message of its own.
    if (!saveRegistry(error))
        return giveUp(journal, error);
    // The entry now names its record, which switchRegistryEntryOn needs to find it.
    d->configKeyName = subKey;
    return true;
}

bool RStartupItem::switchRegistryEntryOn(QString &error)
{
    RegistryJournal journal;
    // An empty configKeyName is accepted only for an entry whose key ends in Run-. Any other
    // location without a record cannot be switched on.
    if (d->configKeyName.isEmpty()) {
        // An entry of a legacy Run- key goes to the Run key beside it.
        if (!d->location.endsWith(QLatin1String("run-"), Qt::CaseInsensitive)) {
            error = Common::tr("The switched-off entry %1 has no record.").arg(d->name);
            // Nothing has been changed yet, so no undo is needed.
            return false;
        }
        RKey legacy(d->location);
        if (!legacy.isOpen()) {
            error = Common::tr("Cannot open the registry key %1.").arg(d->location);
            return false;
        }
        // Dropping the last character gives the key beside it: ...\Run- becomes ...\Run.
        const QString runPath = d->location.chopped(1);
        RKey run = openOrCreate(runPath, journal);
        // Remembers any value of the same name already in Run, so undo restores it or deletes the
        // new one.
        journal.rememberValue(runPath, d->name);
        if (!run.isOpen() || !run.setValue(writeName(d->name), 1, QString(d->command + QChar(0)))) {
            return giveUp(journal, error, Common::tr("Cannot write the value %1 into %2.").arg(d->name, runPath));
        }
        journal.rememberValue(d->location, d->name);
        // The value is written into Run before it leaves the legacy key, so a failure between the
        // two never loses it.
        if (!legacy.deleteValue(d->name)) {
            return giveUp(journal, error, Common::tr("Cannot remove the value %1 from %2.").arg(d->name, d->location));
        }
        if (!saveRegistry(error))
            return giveUp(journal, error);
        // From now on the entry lives in the Run key.
        d->location = runPath;
        return true;
    }

    const QString subKeyPath = configRegKey() + QLatin1Char('\\') + d->configKeyName;
    // The record must still exist; without it the entry is reported as gone and nothing changes.
    RKey entry(subKeyPath);
    if (!entry.isOpen()) {
        error = Common::tr("The switched-off entry %1 is no longer in %2.").arg(d->name, configRegKey());
        return false;
    }
    // The original key is created again when missing, and the created part is journaled.
    RKey target = openOrCreate(d->location, journal);
    journal.rememberValue(d->location, d->name);
    if (!target.isOpen()
        || !target.setValue(writeName(d->name), 1, QString(d->command + QChar(0)))) {
        return giveUp(journal, error, Common::tr("Cannot write the value %1 into %2.").arg(d->name, d->location));
    }
    // The whole record is remembered, so undo can recreate it with every value if the deletion or
    // the save fails.
    journal.rememberKey(subKeyPath);
    if (!entry.deleteKey()) {
        return giveUp(journal, error, Common::tr("Cannot delete the registry key %1.").arg(subKeyPath));
    }
    if (!saveRegistry(error))
        return giveUp(journal, error);
    // An entry that is on has no record.
    d->configKeyName.clear();
    return true;
}

bool RStartupItem::switchShortcutOff(QString &error)
{
    const auto fs = fileSystem();
    // A missing file system or shortcut stops the switch before anything is changed.
    if (!fs || !fileExists(*fs, d->location)) {
        error = Common::tr("The shortcut %1 does not exist.").arg(d->location);
        return false;
    }
    const QString folder = backupFolder();
    if (folder.isEmpty()) {
        error = Common::tr("The Windows folder is unknown.");
        return false;
    }
    const QString fileName = lastComponent(d->location);
    const QString extension = backupExtension(d->scope);
    // Joins folder, file name, suffix and extension. For App.lnk with suffix _1 it gives
    // folder\App.lnk_1 followed by the extension.
    auto backupPath = [&](const QString &suffix) {
        return QStringLiteral("%1\\%2%3").arg(folder, fileName + suffix, extension);
    };
    // Checked with the unsuffixed backup path, before the registry is touched.
    if (!isShortcutMove(d->location, backupPath(QString()))) {
        error = Common::tr("%1 is not a shortcut in a start-up folder of this system, or its "
                           "backup folder %2 lies outside it; it is left where it is.")
                    .arg(d->location, folder);
        return false;
    }

    RegistryJournal journal;
    RKey config = openOrCreate(configFolderKey(), journal);
    if (!config.isOpen()) {
        return giveUp(journal, error, Common::tr("Cannot create the registry key %1.").arg(configFolderKey()));
    }
    // The subkey and the backup file get the same suffix when the names
    // are taken by an earlier switched-off shortcut of the same path.
    QString base = d->location;
    base.replace(QLatin1Char('\\'), QLatin1Char('^'));
    // A suffix is taken when the subkey or the backup file with that suffix exists, so both end up
    // with the same suffix. If the unsuffixed backup file exists, base_1 and App.lnk_1 are tried
    // next.
    const QString subKey = freeSubKeyName(config, base, [&](const QString &suffix) {
        return fs->exists(toU16View(backupPath(suffix)));
    });
    // The suffix is recovered by cutting the base off the chosen subkey name. An empty name leaves
    // no suffix and fails at the open check below.
    const QString backup = backupPath(subKey.mid(base.size()));
    const QString subKeyPath = configFolderKey() + QLatin1Char('\\') + subKey;
    journal.rememberNewKey(subKeyPath);
    RKey entry = subKey.isEmpty() ? RKey() : config.createSubKey(subKey);
    const QDateTime now = QDateTime::currentDateTime();
    if (!entry.isOpen() || !setText(entry, QStringLiteral("backup"), backup)
        || !setText(entry, QStringLiteral("backupExtension"), extension)
        || !setText(entry, QStringLiteral("item"), d->name)
        || !setText(entry, QStringLiteral("command"), d->command)
        || !setText(entry, QStringLiteral("location"), withoutLastComponent(d->location))
        || !setText(entry, QStringLiteral("path"), d->location) || !setTime(entry, now)) {
        return giveUp(journal, error, Common::tr("Cannot write the registry key %1.").arg(subKeyPath));
    }
    // The shortcut moves only once the registry holds its record.
    if (!saveRegistry(error))
        return giveUp(journal, error);
    // From here the registry is already saved, so failures go through revert, which undoes the
    // changes and saves again.
    if (!makeFolder(*fs, folder)) {
        error = Common::tr("Cannot create the folder %1.").arg(folder);
        revert(journal, error);
        return false;
    }
    // The move comes last; if it fails, the saved record is taken back and the shortcut stays
    // where it was.
    if (!moveFile(*fs, d->location, backup)) {
        error = Common::tr("Cannot move %1 to %2.").arg(d->location, backup);
        revert(journal, error);
        return false;
    }
    // The entry now names its record, while its location still shows the original path.
    d->configKeyName = subKey;
    return true;
}

bool RStartupItem::switchShortcutOn(QString &error)
{
    const QString subKeyPath = configFolderKey() + QLatin1Char('\\') + d->configKeyName;
    // An empty configKeyName means there is no record, so no key is opened and the error below
    // follows.
    RKey entry = d->configKeyName.isEmpty() ? RKey() : RKey(subKeyPath);
    if (!entry.isOpen()) {
        error = Common::tr("The switched-off entry %1 is no longer in %2.").arg(d->name, configFolderKey());
        return false;
    }
    QString backup, path;
    // Only backup and path are needed to move the file back, and both must be present and
    // non-empty.
    if (!readText(entry, QStringLiteral("backup"), backup)
        || !readText(entry, QStringLiteral("path"), path) || backup.isEmpty() || path.isEmpty()) {
        error = Common::tr("The registry key %1 does not say where the shortcut was.").arg(subKeyPath);
        return false;
    }
    // The stored paths are checked before use, start-up path first and backup second, as when
    // switching off.
    if (!isShortcutMove(path, backup)) {
        error = Common::tr("The registry key %1 would move %2 to %3; shortcuts move only between "
                           "the start-up folders and their backup folder, so it is left where "
                           "it is.")
                    .arg(subKeyPath, backup, path);
        return false;
    }
    const auto fs = fileSystem();
    if (!fs || !fileExists(*fs, backup)) {
        error = Common::tr("The saved shortcut %1 does not exist.").arg(backup);
        return false;
    }
    // Anything at the destination, file or folder, blocks the move, so nothing is overwritten.
    if (fs->exists(toU16View(path))) {
        error = Common::tr("%1 exists already.").arg(path);
        return false;
    }
    const QString home = withoutLastComponent(path);
    // The start-up folder is created when missing; this happens outside the journal and is not
    // undone.
    if (!makeFolder(*fs, home)) {
        error = Common::tr("Cannot create the folder %1.").arg(home);
        return false;
    }

    RegistryJournal journal;
    // The record is remembered before deletion, so revert can write it back if the file cannot
    // move.
    journal.rememberKey(subKeyPath);
    if (!entry.deleteKey()) {
        return giveUp(journal, error, Common::tr("Cannot delete the registry key %1.").arg(subKeyPath));
    }
    if (!saveRegistry(error))
        return giveUp(journal, error);
    // The file moves only after the registry change is saved.
    if (!moveFile(*fs, backup, path)) {
        error = Common::tr("Cannot move %1 to %2.").arg(backup, path);
        revert(journal, error);
        return false;
    }
    // The entry is back at its original path, with no record.
    d->location = path;
    d->configKeyName.clear();
    return true;
}

void registerStartupItemMetaType()
{
    // Uses the namespaced name that matches the Q_DECLARE_METATYPE in the header.
    qRegisterMetaType<RStartupItem>("Tidy::RStartupItem");
}

} // namespace Tidy
