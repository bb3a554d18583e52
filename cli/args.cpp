/*
 * Turns the program's command-line words into an Invocation, or into a usage error that ends with
 * the help hint. parseArguments works in two stages. First it walks every argument, handling
 * options wherever they appear and setting the others aside as positionals. Then it takes the
 * command, the subcommand and its argument from those positionals and checks the options against
 * them. The category texts are resolved last. Each check returns at its first error, so
 * result.error holds one message, and result.invocation keeps whatever had been filled in before
 * that error.
 */
#include "cli/args.h"

#include "engine/rproblem.h"

#include <algorithm>

namespace Cli {

namespace {

// Appended to every usage error so each message points to the full usage text.
const QString kHelpHint = QStringLiteral("run 'peakpace --help' for usage");

// For example, "unknown option '-x'" becomes "unknown option '-x'; run 'peakpace --help' for
// usage.".
QString usageError(const QString &what)
{
    return what + QStringLiteral("; ") + kHelpHint + QLatin1Char('.');
}

// Matches the typed word against commandName of each of the six commands, case-sensitively, so
// "Scan" or "scans" gives Command::None.
Command commandFromName(const QString &name)
{
    for (Command c : {Command::Scan, Command::Backups, Command::Ignore, Command::Startup,
                      Command::Status, Command::Update}) {
        if (commandName(c) == name)
            return c;
    }
    return Command::None;
}

// Subcommands of a command, and whether each takes an argument.
struct Sub {
    // The subcommand word exactly as the user must type it.
    const char *name;
    // When true, parseArguments takes one more positional as Invocation::argument and rejects an
    // empty one.
    bool takesArgument;
    // Whether --json is accepted after this subcommand; commands without subcommands accept it
    // always.
    bool allowsJson;
};

// An empty list means the command takes no subcommand, and parseArguments then skips the whole
// subcommand stage.
QList<Sub> subcommandsOf(Command command)
{
    switch (command) {
    case Command::Backups:
        return {{"list", false, true}, {"restore", true, true}, {"remove", true, true}};
    case Command::Ignore:
        return {{"list", false, true}, {"add", true, false}, {"remove", true, false}};
    case Command::Startup:
        return {{"list", false, true}, {"disable", true, false}, {"enable", true, false}};
    default:
        return {};
    }
}

// Used only in error messages: ignore takes a path, and the other subcommands that take an
// argument take a name.
QString argumentNoun(Command command)
{
    return command == Command::Ignore ? QStringLiteral("PATH") : QStringLiteral("NAME");
}

} // namespace

// Command::None yields an empty string, which commandFromName never matches because None is not in
// its list.
QString commandName(Command command)
{
    switch (command) {
    case Command::Scan:
        return QStringLiteral("scan");
    case Command::Backups:
        return QStringLiteral("backups");
    case Command::Ignore:
        return QStringLiteral("ignore");
    case Command::Startup:
        return QStringLiteral("startup");
    case Command::Status:
        return QStringLiteral("status");
    case Command::Update:
        return QStringLiteral("update");
    case Command::None:
        break;
    }
    return QString();
}

// Only scan with --repair, backups restore and startup disable or enable are reported as writing
// to the registry; ignore, status, update and the list subcommands are not.
bool Invocation::changesRegistry() const
{
    switch (command) {
    case Command::Scan:
        return repair;
    case Command::Backups:
        return subcommand == QLatin1String("restore");
    case Command::Startup:
        return subcommand == QLatin1String("disable") || subcommand == QLatin1String("enable");
    default:
        return false;
    }
}

// A trimmed number is taken as the type index, so " 3 " gives 3. A number out of range, such as
// "99", gives -1 and is not tried as a name. Any other text is compared case-insensitively with
// each problemTypeName; -1 means nothing matched.
int categoryFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool isNumber = false;
    const int number = trimmed.toInt(&isNumber, 10);
    if (isNumber)
        return number >= 0 && number < Tidy::ProblemTypeCount ? number : -1;
    for (int type = 0; type < Tidy::ProblemTypeCount; ++type) {
        if (Tidy::problemTypeName(Tidy::ProblemType(type)).compare(trimmed, Qt::CaseInsensitive)
            == 0)
            return type;
    }
    return -1;
}

// Order matters inside the option loop. Help or version returns at once, even before an unknown
// command is noticed, so "peakpace frob --help" shows help. An unknown option or a bad value
// returns before any later argument is looked at.
ParseResult parseArguments(const QStringList &arguments)
{
    ParseResult result;
    Invocation &inv = result.invocation;
    QStringList positionals;
    QStringList categoryTexts;
    QStringList commandOptions; // as typed, for the check against the command
    bool endOfOptions = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Options may come before or after the command, so "scan --json" and "--json scan" parse
        // alike; a lone "-" and everything after "--" are positionals.
        if (endOfOptions || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positionals.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            endOfOptions = true;
            continue;
        }
        QString name = arg;
        QString inlineValue;
        bool hasInlineValue = false;
        // Only long options split at '=', so "--category=2" works, while "-c=2" stays whole and
        // fails as an unknown option.
        if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            if (eq > 0) {
                name = arg.left(eq);
                inlineValue = arg.mid(eq + 1);
                hasInlineValue = true;
            }
        }
        // The value of an option that takes one: inline or the next argument.
        auto takeValue = [&](const QString &what, QString &value) {
            if (hasInlineValue) {
                value = inlineValue;
            } else if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            } else {
                result.error = usageError(QStringLiteral("option %1 needs %2").arg(name, what));
                return false;
            }
            if (value.isEmpty()) {
                result.error = usageError(QStringLiteral("option %1 needs %2").arg(name, what));
                return false;
            }
            return true;
        };
        // Rejects a value joined by '=' to a flag, such as "--json=1"; a separate following word
        // is left as a positional.
        auto noValue = [&]() {
            if (!hasInlineValue)
                return true;
            result.error = usageError(QStringLiteral("option %1 takes no value").arg(name));
            return false;
        };

        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            inv.action = Invocation::Action::Help;
            return result;
        }
        if (name == QLatin1String("-v") || name == QLatin1String("--version")) {
            inv.action = Invocation::Action::Version;
            return result;
        }
        // Not added to commandOptions, so --wineprefix is accepted with every command.
        if (name == QLatin1String("--wineprefix")) {
            if (!takeValue(QStringLiteral("a folder (--wineprefix DIR)"), inv.wineprefix))
                return result;
        } else if (name == QLatin1String("--category") || name == QLatin1String("-c")) {
            QString value;
            if (!takeValue(QStringLiteral("a category number or name"), value))
                return result;
            categoryTexts.append(value);
            // Recorded under the long name even when typed as -c, so the later error reads "option
            // --category does not apply...".
            commandOptions.append(QStringLiteral("--category"));
        } else if (name == QLatin1String("--json")) {
            if (!noValue())
                return result;
            inv.json = true;
            commandOptions.append(name);
        } else if (name == QLatin1String("--repair")) {
            if (!noValue())
                return result;
            inv.repair = true;
            commandOptions.append(name);
        } else if (name == QLatin1String("--no-backup")) {
            if (!noValue())
                return result;
            inv.noBackup = true;
            commandOptions.append(name);
        } else {
            result.error = usageError(QStringLiteral("unknown option '%1'").arg(arg));
            return result;
        }
    }

    if (positionals.isEmpty()) {
        result.error = usageError(
            QStringLiteral("no command given (scan, backups, ignore, startup, status or update)"));
        return result;
    }
    // The first positional is always the command; anything after it is the subcommand or its
    // argument.
    const QString typedCommand = positionals.takeFirst();
    inv.command = commandFromName(typedCommand);
    if (inv.command == Command::None) {
        result.error = usageError(QStringLiteral("unknown command '%1' (commands: scan, backups, "
                                                 "ignore, startup, status, update)")
                                      .arg(typedCommand));
        return result;
    }
    const QString cmd = commandName(inv.command);

    // Subcommand and its argument.
    bool allowsJson = true;
    const QList<Sub> subs = subcommandsOf(inv.command);
    if (!subs.isEmpty()) {
        QStringList names;
        for (const Sub &sub : subs)
            names.append(QLatin1String(sub.name));
        const QString choices = names.join(QLatin1Char('|'));
        if (positionals.isEmpty()) {
            result.error = usageError(
                QStringLiteral("'%1' needs a subcommand: %1 %2").arg(cmd, choices));
            return result;
        }
        inv.subcommand = positionals.takeFirst();
        const auto sub = std::find_if(subs.begin(), subs.end(), [&](const Sub &s) {
            return inv.subcommand == QLatin1String(s.name);
        });
        if (sub == subs.end()) {
            result.error = usageError(QStringLiteral("unknown subcommand '%1 %2' (use %1 %3)")
                                          .arg(cmd, inv.subcommand, choices));
            return result;
        }
        // Remembered for the option check below, where it decides whether --json is allowed.
        allowsJson = sub->allowsJson;
        if (sub->takesArgument) {
            if (positionals.isEmpty()) {
                result.error = usageError(QStringLiteral("'%1 %2' needs a %3")
                                              .arg(cmd, inv.subcommand, argumentNoun(inv.command)));
                return result;
            }
            inv.argument = positionals.takeFirst();
            // Catches an argument typed as an empty quoted string, which is still a positional.
            if (inv.argument.isEmpty()) {
                result.error = usageError(QStringLiteral("'%1 %2' needs a non-empty %3")
                                              .arg(cmd, inv.subcommand, argumentNoun(inv.command)));
                return result;
            }
        }
    }
    const QString what =
        inv.subcommand.isEmpty() ? cmd : cmd + QLatin1Char(' ') + inv.subcommand;
    // Any positional left at this point is surplus, for example a second name after "startup
    // disable NAME".
    if (!positionals.isEmpty()) {
        result.error = usageError(
            QStringLiteral("unexpected argument '%1' after '%2'").arg(positionals.first(), what));
        return result;
    }

    // Options against the command.
    for (const QString &option : std::as_const(commandOptions)) {
        // Every recorded option except --json (--category, --repair and --no-backup) is allowed
        // only with scan; --json depends on the subcommand's allowsJson.
        const bool scanOnly = option != QLatin1String("--json");
        if ((scanOnly && inv.command != Command::Scan) || (!scanOnly && !allowsJson)) {
            result.error = usageError(
                QStringLiteral("option %1 does not apply to '%2'").arg(option, what));
            return result;
        }
    }
    // Checked after the command check, so with a command other than scan the earlier "does not
    // apply" message comes first.
    if (inv.noBackup && !inv.repair) {
        result.error = usageError(QStringLiteral("--no-backup only applies with --repair"));
        return result;
    }

    // Categories: numbers or display names, also comma-separated.
    QList<bool> chosen(Tidy::ProblemTypeCount, false);
    // Each --category value may list several categories, such as "2,Temp files"; each piece is
    // resolved on its own, and the first unknown piece ends parsing.
    for (const QString &text : std::as_const(categoryTexts)) {
        for (const QString &piece : text.split(QLatin1Char(','))) {
            const int type = categoryFromText(piece);
            if (type < 0) {
                result.error = usageError(
                    QStringLiteral("unknown category '%1' (give a number from 0 to 14 or a "
                                   "category name)")
                        .arg(piece.trimmed()));
                return result;
            }
            chosen[type] = true;
        }
    }
    // Without --category every type is chosen. Otherwise the types are listed in ascending order
    // with duplicates merged, so "-c 5,2 -c 2" gives [2, 5].
    for (int type = 0; type < Tidy::ProblemTypeCount; ++type) {
        if (categoryTexts.isEmpty() || chosen[type])
            inv.categories.append(type);
    }
    return result;
}

} // namespace Cli
