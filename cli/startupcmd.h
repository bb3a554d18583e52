// The startup command: list the programs that start at logon and switch
// them off and on through the start-up manager.
#pragma once

#include "cli/args.h"

#include "engine/startup/rstartupitem.h"

#include <QList>
#include <QString>

namespace Cli {

// The entries that name (an entry name, else a location: a shortcut file,
// a Run key, or a Run key followed by "\" and the value name; all ignoring
// case) designates. Where several match and exactly one of them is not in
// the state asked for (enable), that one alone.
QList<Tidy::RStartupItem> findStartupEntries(const QList<Tidy::RStartupItem> &items,
                                             const QString &name, bool enable);

// startup list|disable NAME|enable NAME; prefixDir names the target.
int runStartup(const Invocation &inv, const QString &prefixDir);

} // namespace Cli
