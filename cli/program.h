// The peakpace program: parses the command line, opens the target and runs
// one command. Needs a QCoreApplication.
#pragma once

#include <QString>
#include <QStringList>

namespace Cli {

// Exit statuses.
enum ExitStatus : int {
    ExitSuccess = 0,
    // scan: problems remain; other commands: the operation failed (no such
    // backup, entry or path, a backup that cannot be restored).
    ExitProblems = 1,
    ExitUsage = 2,
    ExitTargetUnusable = 3,
    ExitCanceled = 130,
};

// Runs the program with the arguments after the program name; writes to
// stdout and stderr and returns the exit status.
int run(const QStringList &arguments);

QString versionText();

} // namespace Cli
