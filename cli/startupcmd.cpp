/*
 * Lists the programs that start at logon, as text or JSON, and switches one entry on or off.
 * runStartup reads all entries from the start-up manager. For enable or disable,
 * findStartupEntries narrows them to the entry the argument names, and an unknown or ambiguous
 * argument is reported instead of changed. A failed switch is blamed on a running wineserver
 * first, and then on the entry's own error.
 */
#include "cli/startupcmd.h"

#include "cli/format.h"
#include "cli/io.h"
#include "cli/json.h"
#include "cli/program.h"

#include "engine/startup/rstartupmanager.h"
#include "platform/wine/wine_registry.h"

#include <QList>

namespace Cli {

namespace {

// Any kind other than ShortcutEntry is reported as registry.
QString kindName(int kind)
{
    return kind == Tidy::RStartupItem::ShortcutEntry ? QStringLiteral("shortcut")
                                                     : QStringLiteral("registry");
}

QString scopeName(int scope)
{
    // Any scope other than AllUsers is reported as user.
    return scope == Tidy::RStartupItem::AllUsers ? QStringLiteral("machine")
                                                 : QStringLiteral("user");
}

// What identifies an entry when its name is shared: the shortcut file, or
// the key and the value name of a registry entry.
QString fullLocation(const Tidy::RStartupItem &item)
{
    // A registry entry in key K with value name N gives K\N, while a shortcut uses its location
    // alone.
    return item.kind() == Tidy::RStartupItem::ShortcutEntry
               ? item.location()
               : item.location() + QLatin1Char('\\') + item.name();
}

QString listText(const QList<Tidy::RStartupItem> &items)
{
    if (items.isEmpty())
        return QStringLiteral("No programs start at logon.\n");
    QString text;
    for (const Tidy::RStartupItem &item : items) {
        // The on marker is padded to the width of off so the names line up, and the command and
        // location lines are indented beneath each entry.
        text += QStringLiteral("[%1] %2 (%3, %4)\n")
                    .arg(item.isEnabled() ? QStringLiteral("on ") : QStringLiteral("off"),
                         shownText(item.name()),
                         item.scope() == Tidy::RStartupItem::AllUsers
                             ? QStringLiteral("all users")
                             : QStringLiteral("current user"),
                         item.kind() == Tidy::RStartupItem::ShortcutEntry
                             ? QStringLiteral("start-up folder")
                             : QStringLiteral("registry"));
        text += QStringLiteral("      command:  %1\n      location: %2\n")
                    .arg(shownText(item.command()), shownText(item.location()));
    }
    return text;
}

QString listJson(const QString &target, const QList<Tidy::RStartupItem> &items)
{
    // Entries appear in the order given, with kind and scope written as the words from kindName
    // and scopeName.
    JsonWriter w;
    w.beginObject();
    w.member(QStringLiteral("target"), target);
    w.key(QStringLiteral("entries"));
    w.beginArray();
    for (const Tidy::RStartupItem &item : items) {
        w.beginObject();
        w.member(QStringLiteral("name"), item.name());
        w.member(QStringLiteral("location"), item.location());
        w.member(QStringLiteral("command"), item.command());
        w.member(QStringLiteral("kind"), kindName(item.kind()));
        w.member(QStringLiteral("scope"), scopeName(item.scope()));
        w.member(QStringLiteral("enabled"), item.isEnabled());
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.text();
}

} // namespace

QList<Tidy::RStartupItem> findStartupEntries(const QList<Tidy::RStartupItem> &items,
                                             const QString &name, bool enable)
{
    // Matching by name, ignoring case, comes first. The location forms are tried only when no name
    // matches.
    QList<Tidy::RStartupItem> found;
    for (const Tidy::RStartupItem &item : items) {
        if (item.name().compare(name, Qt::CaseInsensitive) == 0)
            found.append(item);
    }
    if (found.isEmpty()) {
        for (const Tidy::RStartupItem &item : items) {
            // A location matches either the shortcut file or registry key alone, or the key joined
            // with the value name as fullLocation builds it.
            if (item.location().compare(name, Qt::CaseInsensitive) == 0
                || fullLocation(item).compare(name, Qt::CaseInsensitive) == 0)
                found.append(item);
        }
    }
    // Take two entries named Foo in one key, one on and one off: enable leaves only the off one,
    // which is returned alone. If both are off, both stay switchable and both are returned.
    if (found.size() > 1) {
        // An entry switched off and a new one of the same name in the same
        // key: only one of them can change to the state asked for.
        QList<Tidy::RStartupItem> switchable;
        for (const Tidy::RStartupItem &item : std::as_const(found)) {
            if (item.isEnabled() != enable)
                switchable.append(item);
        }
        if (switchable.size() == 1)
            return switchable;
    }
    return found;
}

int runStartup(const Invocation &inv, const QString &prefixDir)
{
    Tidy::RStartupManager manager;
    const QList<Tidy::RStartupItem> items = manager.items().values();
    if (inv.subcommand == QLatin1String("list")) {
        print(inv.json ? listJson(prefixDir, items) + QLatin1Char('\n') : listText(items));
        return ExitSuccess;
    }

    // Any subcommand other than list and enable is treated as disable here.
    const bool enable = inv.subcommand == QLatin1String("enable");
    const QList<Tidy::RStartupItem> found = findStartupEntries(items, inv.argument, enable);
    if (found.isEmpty())
        return fail(ExitProblems,
                    QStringLiteral("no start-up entry is named '%1'; run 'peakpace startup list' "
                                   "to see the names and locations.")
                        .arg(inv.argument));
    // Several matches are never changed. The message lists each full location, so the user can
    // repeat the command with one of them.
    if (found.size() > 1) {
        QStringList locations;
        for (const Tidy::RStartupItem &item : found)
            locations.append(fullLocation(item));
        return fail(ExitProblems,
                    QStringLiteral("%1 start-up entries match '%2' (%3); give the location of "
                                   "the one you mean instead.")
                        .arg(found.size())
                        .arg(inv.argument, locations.join(QLatin1String("; "))));
    }

    Tidy::RStartupItem item = found.first();
    const QString state = enable ? QStringLiteral("on") : QStringLiteral("off");
    // An entry already in the asked state counts as success, with nothing written.
    if (item.isEnabled() == enable) {
        print(QStringLiteral("%1 is already switched %2.\n").arg(shownText(item.name()), state));
        return ExitSuccess;
    }
    if (!item.setEnabled(enable)) {
        // A failed switch while wineserver runs in this prefix is reported as an unusable target.
        if (platform::wineServerRunning(prefixDir.toStdString()))
            return fail(ExitTargetUnusable,
                        QStringLiteral("Wine is running in the prefix %1; close its programs or "
                                       "run `wineserver -k` (WINEPREFIX=%1), then try again.")
                            .arg(prefixDir));
        // The entry's own error text is used when it has one; otherwise a generic reason is given.
        const QString why = item.errorString();
        return fail(ExitProblems, QStringLiteral("cannot switch %1 %2: %3")
                                      .arg(item.name(), state,
                                           why.isEmpty() ? QStringLiteral("the registry or the "
                                                                          "shortcut file could "
                                                                          "not be changed.")
                                                         : why));
    }
    print(QStringLiteral("Switched %1 %2 (%3).\n")
              .arg(shownText(item.name()), state, shownText(fullLocation(item))));
    return ExitSuccess;
}

} // namespace Cli
