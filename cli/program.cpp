/*
 * Turns a parsed command line into one command run against a Wine prefix, and then into an exit
 * status. run parses the arguments and answers help and version without touching any prefix. Next,
 * openTarget resolves and opens the prefix and does the start-up set-up, and then the matching run
 * function is dispatched. Each command prints either text or a JSON text followed by a newline, as
 * inv.json chooses, and reports failures through fail with one of the ExitStatus values. Commands
 * that change the registry check whether wineserver is running, so that a failure can be blamed on
 * a busy prefix.
 */
#include "cli/program.h"

#include "cli/args.h"
#include "cli/format.h"
#include "cli/interrupt.h"
#include "cli/io.h"
#include "cli/scanrun.h"
#include "cli/startupcmd.h"
#include "cli/updatecmd.h"

#include "app/branding.h"
#include "app/log.h"
#include "app/settings.h"
#include "engine/rproblem.h"
#include "platform/target.h"
#include "platform/wine/wine_prefix.h"
#include "platform/wine/wine_registry.h"
#include "repair/backupfiles.h"
#include "repair/restore.h"
#include "repair/scanconsumer.h"
#include "repair/setfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <unistd.h>

#include <exception>

namespace Cli {

namespace {

// The Wine prefix of this run, opened and made current.
struct TargetContext {
    // The absolute, cleaned path of the prefix. openTarget fills it in, and it is used in the
    // reports and in the wineserver checks.
    QString dir;
};

// Both %1 markers take the same folder: once as the prefix, and once as the WINEPREFIX value to
// give wineserver.
QString inUseMessage(const QString &dir)
{
    return QStringLiteral("Wine is running in the prefix %1; close its programs or run "
                          "`wineserver -k` (WINEPREFIX=%1), then try again.")
        .arg(dir);
}

// Opens the prefix, refuses one in use when the command changes the
// registry, and sets up what the program sets up at start-up: data
// folders, application identity, the activity log and the meta-types.
int openTarget(const Invocation &inv, TargetContext &context)
{
    // An empty result means no folder could be chosen from inv.wineprefix, and the message puts
    // this down to HOME being unset.
    const std::string chosen = platform::choosePrefixDir(inv.wineprefix.toStdString());
    if (chosen.empty())
        return fail(ExitTargetUnusable,
                    QStringLiteral("cannot tell which Wine prefix to use (HOME is not set); "
                                   "give one with --wineprefix DIR."));
    // A relative choice is resolved against the working folder and normalised, so pfx/../wine in
    // /work becomes /work/wine. That same string is then used in every message.
    context.dir =
        QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(chosen)));

    if (!QFileInfo::exists(context.dir))
        return fail(ExitTargetUnusable,
                    QStringLiteral("there is no Wine prefix at %1; create one with "
                                   "`WINEPREFIX=%1 wineboot -i` or choose another with "
                                   "--wineprefix DIR.")
                        .arg(context.dir));
    std::string error;
    const auto prefix = platform::WinePrefix::open(context.dir.toStdString(), error);
    // open reports its reason in error, and that reason becomes the message as it stands.
    if (!prefix)
        return fail(ExitTargetUnusable, QString::fromStdString(error));
    // Only commands that change the registry are refused while wineserver runs in this prefix;
    // commands that only read go ahead.
    if (inv.changesRegistry() && platform::wineServerRunning(context.dir.toStdString()))
        return fail(ExitTargetUnusable, inUseMessage(context.dir));

    // The prefix is made current before the set-up calls that follow, so they run with it already
    // in place.
    platform::setCurrentTarget(prefix);
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    // Adding the log writer may throw. The exception text is then reported together with the Logs
    // folder, so the user knows which folder must be writable.
    try {
        CH::Log::addWriter(new CH::Log::File(CH::Log::Info, true, QStringLiteral("activity"),
                                             5242880, 1));
    } catch (const std::exception &e) {
        return fail(ExitTargetUnusable,
                    QStringLiteral("%1 in %2; check that this folder is writable.")
                        .arg(QString::fromUtf8(e.what()),
                             QDir::toNativeSeparators(commonDataPath() + QLatin1String("/Logs"))));
    }
    Tidy::registerMetaTypes();
    return ExitSuccess;
}

// --- scan -------------------------------------------------------------------

int runScan(const Invocation &inv, const TargetContext &context)
{
    ScanConsumer consumer;
    InterruptWatcher interrupts;
    // The progress line is drawn only when stderr is a terminal, so redirected output gets no
    // carriage-return redraws.
    ScanRun scan(consumer, interrupts, ::isatty(STDERR_FILENO) == 1);
    // The backup flag is the negation of inv.noBackup and applies to this run only.
    const ScanOutcome outcome = scan.run(inv.categories, inv.repair, !inv.noBackup);
    if (!outcome.started)
        return fail(ExitTargetUnusable,
                    QStringLiteral("the scan could not be started; try again, and report the "
                                   "message above if it fails again."));

    ScanReport report;
    report.target = context.dir;
    report.categories = inv.categories;
    report.outcome = outcome;
    report.repairRequested = inv.repair;
    report.backupRequested = !inv.noBackup;
    // JsonWriter emits no whitespace, so a newline is appended to end the output line.
    print(inv.json ? scanJson(report) + QLatin1Char('\n') : scanText(report));

    // A backup failure prints its message but does not return, so the exit status is still decided
    // by the checks below.
    if (!outcome.backupError.isEmpty())
        fail(ExitProblems, QStringLiteral("unable to write the backup %1, so the repair stopped; "
                                          "check that its folder is writable and has room, or "
                                          "repair with --no-backup.")
                               .arg(QDir::toNativeSeparators(outcome.backupError)));
    // A failed save overrides the counts: nothing was repaired. The message names the backup file
    // when one was written all the same.
    if (!outcome.saveError.isEmpty())
        return fail(ExitTargetUnusable,
                    QStringLiteral("the repair could not be saved, so nothing was repaired%1: "
                                   "%2")
                        .arg(outcome.backupPath.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (the backup %1 stays)")
                                       .arg(QDir::toNativeSeparators(outcome.backupPath)),
                             outcome.saveError));
    // Ctrl-C during the scan, or before or during the repair, gives ExitCanceled even when
    // problems were found.
    if (outcome.canceled || outcome.repairInterrupted)
        return ExitCanceled;
    // After a repair the status depends on what is left, not on what was found: 4 found, 4
    // repaired, 0 failed and 0 remaining gives ExitSuccess.
    if (inv.repair && outcome.repairRun)
        return outcome.failed > 0 || outcome.remaining > 0 ? ExitProblems : ExitSuccess;
    // Without a repair, or when none ran, any problem found gives ExitProblems.
    return outcome.problems.isEmpty() ? ExitSuccess : ExitProblems;
}

// --- status -----------------------------------------------------------------

int runStatus(const Invocation &inv, const TargetContext &context)
{
    const ScanConsumer consumer;
    const Settings settings;
    StatusReport report;
    report.target = context.dir;
    // Status only reads. It takes the current PC status, the latest scan time and the not-fixed
    // count from the settings (0 when none is stored), plus the consumer's repair total.
    report.status = Tidy::currentPcStatus();
    report.latestScan = settings.value(QLatin1String(SettingsKey::latestScanDateTime)).toDateTime();
    report.notFixedErrors = settings.value(QLatin1String(SettingsKey::notFixedErrors), 0).toUInt();
    report.totalRepaired = consumer.repairedTotal();
    print(inv.json ? statusJson(report) + QLatin1Char('\n') : statusText(report));
    return ExitSuccess;
}

// --- backups ----------------------------------------------------------------

// The ".reg" file that NAME names: a backup name in the backup folder, or
// the path of a ".reg" file (absolute, relative to the working folder, or
// a file name in the backup folder).
QString resolveBackup(const QString &name, QString &error)
{
    // Candidates are tried in order, and the first one that exists as a regular file wins,
    // cleaned.
    const QString folder = Tidy::backupFolder();
    QStringList candidates;
    // A name ending in .reg, in any case, is a file path. It is tried first against the working
    // folder (an absolute path stays as it is), then, if relative, inside the backup folder, so
    // x.reg tries ./x.reg before the backup folder's x.reg.
    if (name.endsWith(QLatin1String(".reg"), Qt::CaseInsensitive)) {
        candidates << QDir::current().absoluteFilePath(name);
        if (QFileInfo(name).isRelative())
            candidates << QDir(folder).absoluteFilePath(name);
    } else if (!name.contains(QLatin1Char('/'))) {
        candidates << QDir(folder).absoluteFilePath(name + QLatin1String(".reg"));
    }
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    error = QStringLiteral("there is no backup '%1' in %2; run 'peakpace backups list' to see "
                           "the backup names.")
                .arg(name, QDir::toNativeSeparators(folder));
    return QString();
}

int runBackups(const Invocation &inv, const TargetContext &context)
{
    // list needs no argument; every other subcommand first resolves inv.argument to a backup file.
    if (inv.subcommand == QLatin1String("list")) {
        BackupsReport report;
        report.target = context.dir;
        report.folder = Tidy::backupFolder();
        report.entries = Tidy::listBackups();
        print(inv.json ? backupsJson(report) + QLatin1Char('\n') : backupsText(report));
        return ExitSuccess;
    }

    QString error;
    const QString regPath = resolveBackup(inv.argument, error);
    if (regPath.isEmpty())
        return fail(ExitProblems, error);
    // The backup's name is the file name without its last suffix, so a.b.reg gives a.b.
    const QString name = QFileInfo(regPath).completeBaseName();

    if (inv.subcommand == QLatin1String("remove")) {
        if (!Tidy::removeBackup(regPath))
            return fail(ExitProblems,
                        QStringLiteral("cannot delete the backup %1; check that you may write to "
                                       "its folder.")
                            .arg(QDir::toNativeSeparators(regPath)));
        if (inv.json) {
            print(removedBackupJson(name, regPath) + QLatin1Char('\n'));
        } else {
            print(QStringLiteral("Removed backup %1.\n").arg(name));
        }
        return ExitSuccess;
    }

    // restore
    ScanConsumer consumer;
    qint32 count = 0;
    // On failure a running wineserver is checked first, so a busy prefix is reported as an
    // unusable target rather than as a failed restore with restoreBackup's error.
    if (!Tidy::restoreBackup(regPath, &consumer, &error, &count)) {
        const bool inUse = platform::wineServerRunning(context.dir.toStdString());
        return fail(inUse ? ExitTargetUnusable : ExitProblems,
                    inUse ? inUseMessage(context.dir) : error);
    }
    // Settings are read only after the restore, so the report shows the state the restore left
    // behind.
    const Settings settings;
    RestoreReport report;
    report.name = name;
    report.file = regPath;
    report.count = count;
    report.notFixedErrors = settings.value(QLatin1String(SettingsKey::notFixedErrors), 0).toUInt();
    report.status = settings.value(QLatin1String(SettingsKey::lastPCStatus), 0).toInt();
    report.totalRepaired = consumer.repairedTotal();
    print(inv.json ? restoreJson(report) + QLatin1Char('\n') : restoreText(report));
    return ExitSuccess;
}

// --- ignore -----------------------------------------------------------------

int runIgnore(const Invocation &inv)
{
    ScanConsumer consumer;
    // list prints the ignored paths sorted, whatever order the consumer keeps them in.
    if (inv.subcommand == QLatin1String("list")) {
        QStringList paths(consumer.ignored().cbegin(), consumer.ignored().cend());
        paths.sort();
        print(inv.json ? ignoreJson(paths) + QLatin1Char('\n') : ignoreText(paths));
        return ExitSuccess;
    }

    const QString &path = inv.argument;
    if (inv.subcommand == QLatin1String("remove")) {
        if (!consumer.removeFromIgnoreList(path))
            return fail(ExitProblems, QStringLiteral("'%1' is not on the ignore list; run "
                                                     "'peakpace ignore list' to see its entries.")
                                          .arg(path));
        // Reading the ignore file back checks the removal on disk. If the path is still in the
        // file, the write is reported as failed.
        if (Tidy::readSetFile(ScanConsumer::ignoreFilePath()).contains(path))
            return fail(ExitProblems, QStringLiteral("cannot write the ignore list %1; check that "
                                                     "its folder is writable.")
                                          .arg(QDir::toNativeSeparators(
                                              ScanConsumer::ignoreFilePath())));
        print(QStringLiteral("Removed from the ignore list: %1\n").arg(path));
        return ExitSuccess;
    }

    // add: the path must belong to a problem that a scan finds now, as in
    // the window, where problems are added from a scan's result list.
    if (consumer.ignored().contains(path)) {
        // A path that is already ignored counts as success, with no scan.
        print(QStringLiteral("Already on the ignore list: %1\n").arg(path));
        return ExitSuccess;
    }
    // Adding scans every category with neither repair nor backup, and uses the same stderr rule
    // for the progress line.
    InterruptWatcher interrupts;
    ScanRun scan(consumer, interrupts, ::isatty(STDERR_FILENO) == 1);
    QList<int> all;
    for (int type = 0; type < Tidy::ProblemTypeCount; ++type)
        all.append(type);
    const ScanOutcome outcome = scan.run(all, false, false);
    // Only a cancel ends early. A scan that did not start leaves no problems, so it ends in the
    // not-found error below.
    if (outcome.canceled)
        return ExitCanceled;
    bool added = false;
    // Every problem whose path matches exactly is added, since several types can share a path. The
    // call comes before ||, so it runs for each match, and added stays true once any add succeeds.
    for (const Tidy::RProblem &problem : outcome.problems) {
        if (problem.path() == path)
            added = consumer.addToIgnoreList(problem) || added;
    }
    if (!added)
        return fail(ExitProblems,
                    QStringLiteral("a scan finds no problem with the path '%1'; run 'peakpace "
                                   "scan' and give a path exactly as it prints it.")
                        .arg(path));
    // As with removal, the file is read back to confirm the path reached it.
    if (!Tidy::readSetFile(ScanConsumer::ignoreFilePath()).contains(path))
        return fail(ExitProblems,
                    QStringLiteral("cannot write the ignore list %1; check that its folder is "
                                   "writable.")
                        .arg(QDir::toNativeSeparators(ScanConsumer::ignoreFilePath())));
    print(QStringLiteral("Added to the ignore list: %1\n").arg(path));
    return ExitSuccess;
}

} // namespace

QString versionText()
{
    // PP_VERSION must expand to a string literal, since QStringLiteral takes one.
    return QStringLiteral("peakpace (PeakPace PC) %1\n").arg(QStringLiteral(PP_VERSION));
}

int run(const QStringList &arguments)
{
    const ParseResult parsed = parseArguments(arguments);
    // A parse error ends the run with ExitUsage before anything else is done.
    if (!parsed.error.isEmpty())
        return fail(ExitUsage, parsed.error);
    const Invocation &inv = parsed.invocation;
    // Help and version are answered before any prefix is opened, so they work even where no prefix
    // exists.
    if (inv.action == Invocation::Action::Help) {
        print(helpText());
        return ExitSuccess;
    }
    if (inv.action == Invocation::Action::Version) {
        print(versionText());
        return ExitSuccess;
    }

    TargetContext context;
    // openTarget returns ExitSuccess only when the prefix is open and set up; any other status
    // becomes the exit status as it is.
    if (const int status = openTarget(inv, context); status != ExitSuccess)
        return status;

    switch (inv.command) {
    case Command::Scan:
        return runScan(inv, context);
    case Command::Status:
        return runStatus(inv, context);
    case Command::Backups:
        return runBackups(inv, context);
    case Command::Ignore:
        // ignore and update are not given the prefix, and startup gets only its folder.
        return runIgnore(inv);
    case Command::Startup:
        return runStartup(inv, context.dir);
    case Command::Update:
        return runUpdateCommand(inv);
    // Command::None, or any value not handled above, ends as a usage error.
    case Command::None:
        break;
    }
    return ExitUsage;
}

} // namespace Cli
