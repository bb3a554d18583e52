// The update command: one update run of the installation this program
// belongs to (the folder of the peakpace executable), as the window runs
// it: resources are installed, program files staged for the Updater.
#pragma once

#include "cli/args.h"

#include <QString>
#include <QStringList>

namespace Cli {

struct UpdateReport {
    QString installation;
    bool succeeded = false;
    QStringList resourcesInstalled;
    // Program files waiting for the Updater, relative to the staging folder.
    QStringList staged;
    QString stagingFolder;
    // The error lines the run logged, when it failed.
    QStringList errors;
};

QString updateText(const UpdateReport &report);
QString updateJson(const UpdateReport &report);

// update [--json]: 0 when the run succeeded, 1 when it failed (the logged
// reason goes to stderr).
int runUpdateCommand(const Invocation &inv);

} // namespace Cli
