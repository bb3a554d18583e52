#include "cli/startupcmd.h"

#include "cli/io.h"
#include "cli/program.h"

namespace Cli {

void registerStartupMetaTypes() {}

int runStartup(const Invocation &, const QString &)
{
    return fail(ExitProblems, QStringLiteral("the start-up manager is not available yet."));
}

} // namespace Cli
