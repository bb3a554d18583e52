// The startup command: list the programs that start at logon and switch
// them off and on through the start-up manager.
#pragma once

#include "cli/args.h"

#include <QString>

namespace Cli {

// Registers the start-up item type with the meta-type system.
void registerStartupMetaTypes();

// startup list|disable NAME|enable NAME; prefixDir names the target.
int runStartup(const Invocation &inv, const QString &prefixDir);

} // namespace Cli
