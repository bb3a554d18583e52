// The command line of peakpace:
//   peakpace [--wineprefix DIR] COMMAND [SUBCOMMAND] [ARGUMENT] [options]
// Global options (--wineprefix, --help, --version) may stand anywhere;
// "--" ends the options, so a path that begins with "-" can follow it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Cli {

enum class Command {
    None,
    Scan,
    Backups,
    Ignore,
    Startup,
    Status,
    Update,
};

struct Invocation {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;

    QString wineprefix; // empty: WINEPREFIX, else ~/.wine
    Command command = Command::None;
    QString subcommand; // list, restore, remove, add, disable, enable
    QString argument;   // the NAME or PATH of the subcommand

    // The categories of --category, each once, in ascending order; all 15
    // when none was given.
    QList<int> categories;
    bool json = false;
    bool repair = false;
    bool noBackup = false;

    // True for the commands that change the registry of the target.
    bool changesRegistry() const;
};

struct ParseResult {
    Invocation invocation;
    // Empty on success; otherwise one line that says what is wrong and
    // what to do (the program exits with status 2).
    QString error;
};

// Parses the arguments after the program name.
ParseResult parseArguments(const QStringList &arguments);

// The name of a command as typed.
QString commandName(Command command);

// The category a --category value names: its number (0 to 14) or its
// display name, ignoring case. -1 when it names none.
int categoryFromText(const QString &text);

} // namespace Cli
