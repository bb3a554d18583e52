/*
 * Turns the reports that the commands fill in into what they print: for each command a human text
 * and a one-line JSON object built with JsonWriter, plus the help text. Small helpers in the
 * anonymous namespace shape counts, durations, problem kinds and backup names, so the two forms
 * agree. The scan text groups neighbouring problems by category, so it needs each category's
 * problems to arrive next to each other. The repair summary is picked by checking the outcome in a
 * fixed order: canceled scan, repair not run, save error, then counts, failed paths and the
 * backup. The functions return their text and leave printing to the caller.
 */
#include "cli/format.h"

#include "cli/json.h"

#include "engine/rproblem.h"

#include <QDir>
#include <QFileInfo>

namespace Cli {

namespace {

// Uses the singular word only for exactly 1, so 0 reads "0 problems", 1 reads "1 problem" and 2
// reads "2 problems".
QString plural(qint64 n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Milliseconds become seconds with one decimal and a unit. For example, 1234 gives "1.2 s" and 0
// gives "0.0 s".
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1) + QLatin1String(" s");
}

// Only ValueProblem is named "value". Every other kind number, including one outside the enum, is
// reported as "key", the only other string the help text lists for "kind".
QString kindName(int kind)
{
    return kind == Tidy::RProblem::ValueProblem ? QStringLiteral("value") : QStringLiteral("key");
}

// A backup's NAME is its file name without the last extension, because completeBaseName keeps
// everything before the final dot: "/b/x.y.reg" gives "x.y". The listing, the JSON and the restore
// hint all use this, so the name shown is the name that restore accepts.
QString backupName(const QString &regPath)
{
    return QFileInfo(regPath).completeBaseName();
}

} // namespace

QString shownData(const QString &data)
{
    // Data holding a NUL is cut there, so "ab\0cd" shows as "ab". Data without a NUL comes back
    // whole, and empty data stays empty.
    const qsizetype nul = data.indexOf(QChar(0));
    return nul < 0 ? data : data.left(nul);
}

QString shownDateTime(const QDateTime &time)
{
    // An invalid time gives an empty string instead of a malformed date. The callers here test
    // isValid first and print their own text or null.
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

QString isoDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    // Converting to a fixed offset equal to the time's own offset keeps the same instant. It makes
    // the ISO text carry a numeric UTC offset instead of a bare local time.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

// --- scan -------------------------------------------------------------------

QString scanText(const ScanReport &report)
{
    // Every scan and repair figure below is read from this outcome; the report adds only the
    // target, the chosen categories and what the user asked for.
    const ScanOutcome &o = report.outcome;
    QString text;
    // categories holds each chosen category once, so its size is the number scanned. The header
    // says "all N categories" only when that equals ProblemTypeCount; otherwise it says, for
    // example, "(1 category)" or "(3 categories)".
    const int chosen = int(report.categories.size());
    text += QStringLiteral("Scan of Wine prefix %1 (%2)\n")
                .arg(report.target,
                     chosen == Tidy::ProblemTypeCount
                         ? QStringLiteral("all %1 categories").arg(chosen)
                         : plural(chosen, "category", "categories"));

    // Counts the headings written, which is the "in N categories" figure of the summary line.
    int categoriesWithProblems = 0;
    // Walks the problems in runs of equal type, with no increment here, because the inner loop
    // moves i to the end of each run.
    for (qsizetype i = 0; i < o.problems.size();) {
        const int type = o.problems.at(i).type();
        qsizetype end = i;
        // Moves end to the first problem of another type. With types 2, 2, 5, the first run is [0,
        // 2), so category 2 gets the heading "(2)" and category 5 then gets "(1)".
        while (end < o.problems.size() && o.problems.at(end).type() == type)
            ++end;
        ++categoriesWithProblems;
        text += QStringLiteral("\n%1 (%2)\n")
                    .arg(Tidy::problemTypeName(Tidy::ProblemType(type)))
                    .arg(end - i);
        // Each problem's path is indented two spaces under its heading.
        for (; i < end; ++i) {
            const Tidy::RProblem &problem = o.problems.at(i);
            text += QLatin1String("  ") + problem.path() + QLatin1Char('\n');
            // The data line, indented six spaces, is written only when something is left after
            // cutting at the first NUL.
            const QString data = shownData(problem.data());
            if (!data.isEmpty())
                text += QLatin1String("      ") + data + QLatin1Char('\n');
        }
    }

    // A blank line separates the problem list from the summary.
    text += QLatin1Char('\n');
    // found counts what was collected, even when the scan stopped early.
    const qint64 found = o.problems.size();
    // Cancellation is checked first: the summary then reports how long the scan ran and how many
    // problems it had found until it stopped.
    if (o.canceled) {
        text += QStringLiteral("Scan canceled after %1: %2 found until then.\n")
                    .arg(seconds(o.durationMs), plural(found, "problem", "problems"));
    } else if (found == 0) {
        text += QStringLiteral("No problems found (%1).\n").arg(seconds(o.durationMs));
    } else {
        // For example, 4 problems in two categories after 1500 ms read "Found 4 problems in 2
        // categories (1.5 s)."
        text += QStringLiteral("Found %1 in %2 (%3).\n")
                    .arg(plural(found, "problem", "problems"),
                         plural(categoriesWithProblems, "category", "categories"),
                         seconds(o.durationMs));
    }

    // Without --repair, the text ends with the scan summary.
    if (!report.repairRequested)
        return text;
    // A canceled scan never reaches the repair, so nothing repaired is reported whatever the
    // repair fields hold.
    if (o.canceled) {
        text += QStringLiteral("Nothing was repaired.\n");
        return text;
    }
    // When no repair ran, the reason is chosen in this order: interrupted before it began, nothing
    // to repair, else it could not be started.
    if (!o.repairRun) {
        if (o.repairInterrupted)
            text += QStringLiteral("Nothing was repaired.\n");
        else if (found == 0)
            text += QStringLiteral("Nothing to repair.\n");
        else
            text += QStringLiteral("The repair could not be started.\n");
        return text;
    }
    if (!o.saveError.isEmpty()) {
        // The deletions never reached the disk: nothing counts as repaired.
        text += QStringLiteral("The repair could not be saved, so the prefix is unchanged "
                               "(%1 found, none repaired).\n")
                    .arg(plural(int(o.problems.size()), "problem", "problems"));
        // When a backup file was written, its name is given so that it can still be found with
        // backups list.
        if (!o.backupPath.isEmpty())
            text += QStringLiteral("Backup %1 stays.\n").arg(backupName(o.backupPath));
        return text;
    }
    // The second arg fills %3 after the first has filled %1 and %2. For example, 3 repaired, 1
    // failed and 2 remaining read "Repaired 3 problems, 1 failed, 2 not repaired."
    text += QStringLiteral("%1 %2, %3 failed")
                .arg(o.repairInterrupted ? QStringLiteral("Repair canceled:")
                                         : QStringLiteral("Repaired"),
                     plural(o.repaired, "problem", "problems"))
                .arg(o.failed);
    // The count of problems left untouched appears only when it is above zero.
    if (o.remaining > 0)
        text += QStringLiteral(", %1 not repaired").arg(o.remaining);
    text += QLatin1String(".\n");
    // Each path that could not be repaired gets its own line under the counts.
    for (const QString &path : o.failedPaths)
        text += QLatin1String("  could not repair ") + path + QLatin1Char('\n');
    // A backup error is reported after the counts and ends the text, so no restore hint follows
    // it.
    if (!o.backupError.isEmpty()) {
        text += QStringLiteral("The repair stopped: the backup could not be written.\n");
        return text;
    }
    // --no-backup gets an explicit note. A requested backup with an empty path gets no line at
    // all.
    if (!report.backupRequested) {
        text += QStringLiteral("No backup was made (--no-backup).\n");
    } else if (!o.backupPath.isEmpty()) {
        // The hint uses the same name that backups list shows, so the printed command can be
        // pasted as it is.
        const QString name = backupName(o.backupPath);
        text += QStringLiteral("Backup %1; undo the repair with: peakpace backups restore %1\n")
                    .arg(name);
    }
    return text;
}

// The scan JSON has the same facts in a fixed member order, but without the repair messages or the
// backup details.
QString scanJson(const ScanReport &report)
{
    const ScanOutcome &o = report.outcome;
    JsonWriter w;
    w.beginObject();
    w.member(QStringLiteral("target"), report.target);
    // The chosen categories as plain numbers, in the report's order.
    w.key(QStringLiteral("categories"));
    w.beginArray();
    for (int type : report.categories)
        w.value(type);
    w.endArray();
    w.member(QStringLiteral("canceled"), o.canceled);
    w.member(QStringLiteral("durationMs"), o.durationMs);
    w.key(QStringLiteral("problems"));
    w.beginArray();
    // Each problem carries both its category number and its display name, so a reader needs no
    // table.
    for (const Tidy::RProblem &problem : o.problems) {
        w.beginObject();
        w.member(QStringLiteral("category"), int(problem.type()));
        w.member(QStringLiteral("categoryName"), Tidy::problemTypeName(problem.type()));
        w.member(QStringLiteral("kind"), kindName(problem.kind()));
        w.member(QStringLiteral("path"), problem.path());
        // data is cut at the first NUL here too, which the help text documents.
        w.member(QStringLiteral("data"), shownData(problem.data()));
        w.endObject();
    }
    w.endArray();
    // repaired and failed appear whenever --repair was asked, whether or not the repair ran.
    if (report.repairRequested) {
        w.member(QStringLiteral("repaired"), o.repaired);
        w.member(QStringLiteral("failed"), o.failed);
    }
    w.endObject();
    return w.text();
}

// --- status -----------------------------------------------------------------

QString statusText(const StatusReport &report)
{
    // One "Label: value" line per fact.
    QString text;
    text += QStringLiteral("Wine prefix: %1\n").arg(report.target);
    // The title and subtitle are looked up from the numeric PC status.
    text += QStringLiteral("Your PC status: %1 (%2)\n")
                .arg(Tidy::pcStatusTitle(report.status), Tidy::pcStatusSubtitle(report.status));
    // An invalid latest-scan time means no scan has been recorded, and it gets its own sentence
    // instead of a date.
    if (report.latestScan.isValid())
        text += QStringLiteral("Latest scan: %1\n").arg(shownDateTime(report.latestScan));
    else
        text += QStringLiteral("Your PC has never been scanned\n");
    text += QStringLiteral("Errors Not Repaired: %1\n").arg(report.notFixedErrors);
    text += QStringLiteral("Errors Repaired: %1\n").arg(report.totalRepaired);
    return text;
}

QString statusJson(const StatusReport &report)
{
    // The status JSON gives the raw status number beside its title and subtitle.
    JsonWriter w;
    w.beginObject();
    w.member(QStringLiteral("target"), report.target);
    w.member(QStringLiteral("status"), report.status);
    w.member(QStringLiteral("title"), Tidy::pcStatusTitle(report.status));
    w.member(QStringLiteral("subtitle"), Tidy::pcStatusSubtitle(report.status));
    w.key(QStringLiteral("latestScan"));
    // An unknown latest-scan time is written as null, not as an empty string.
    if (report.latestScan.isValid())
        w.value(isoDateTime(report.latestScan));
    else
        w.null();
    // The unsigned count is widened to qint64, the type that JsonWriter's number value takes.
    w.member(QStringLiteral("notFixedErrors"), qint64(report.notFixedErrors));
    w.member(QStringLiteral("totalRepaired"), report.totalRepaired);
    w.endObject();
    return w.text();
}

// --- backups ----------------------------------------------------------------

QString backupsText(const BackupsReport &report)
{
    // The folder is shown with the platform's separators; the JSON keeps it as stored.
    const QString folder = QDir::toNativeSeparators(report.folder);
    // With no entries, one sentence replaces the table.
    if (report.entries.isEmpty())
        return QStringLiteral("No backups in %1.\n").arg(folder);
    QString text = QStringLiteral("Backups in %1, newest first:\n").arg(folder);
    // 19 is the length of a name in the yyyy-MM-dd_hh-mm-ss form. A longer file name widens the
    // NAME column for every row, so the columns stay aligned.
    int width = 19;
    for (const Tidy::BackupEntry &entry : report.entries)
        width = qMax(width, int(backupName(entry.regPath).size()));
    // A negative field width left-aligns NAME and pads it to the column width. ERRORS is
    // right-aligned in 6 characters, matching the counts below it.
    text += QStringLiteral("  %1  %2  %3\n")
                .arg(QStringLiteral("NAME"), -width)
                .arg(QStringLiteral("ERRORS"), 6)
                .arg(QStringLiteral("USER"));
    // Rows follow the order of report.entries; this function does no sorting.
    for (const Tidy::BackupEntry &entry : report.entries) {
        text += QStringLiteral("  %1  %2  %3\n")
                    .arg(backupName(entry.regPath), -width)
                    .arg(entry.count, 6)
                    .arg(entry.user);
    }
    return text;
}

QString backupsJson(const BackupsReport &report)
{
    JsonWriter w;
    w.beginObject();
    w.member(QStringLiteral("target"), report.target);
    w.member(QStringLiteral("folder"), report.folder);
    w.key(QStringLiteral("backups"));
    w.beginArray();
    // Each backup gives both its short name and its full .reg path.
    for (const Tidy::BackupEntry &entry : report.entries) {
        w.beginObject();
        w.member(QStringLiteral("name"), backupName(entry.regPath));
        w.member(QStringLiteral("file"), entry.regPath);
        w.key(QStringLiteral("date"));
        // A backup without a valid date gets null.
        if (entry.dateTime.isValid())
            w.value(isoDateTime(entry.dateTime));
        else
            w.null();
        w.member(QStringLiteral("count"), entry.count);
        w.member(QStringLiteral("user"), entry.user);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.text();
}

QString restoreText(const RestoreReport &report)
{
    // For example, a count of 1 reads "1 repaired problem put back", and a count of 2 reads "2
    // repaired problems put back".
    return QStringLiteral("Restored backup %1: %2 put back.\n"
                          "Errors Not Repaired: %3\nErrors Repaired: %4\n")
        .arg(report.name, plural(report.count, "repaired problem", "repaired problems"))
        .arg(report.notFixedErrors)
        .arg(report.totalRepaired);
}

QString restoreJson(const RestoreReport &report)
{
    JsonWriter w;
    w.beginObject();
    w.member(QStringLiteral("name"), report.name);
    w.member(QStringLiteral("file"), report.file);
    w.member(QStringLiteral("count"), report.count);
    // Widened to qint64, as in the status JSON.
    w.member(QStringLiteral("notFixedErrors"), qint64(report.notFixedErrors));
    w.member(QStringLiteral("status"), report.status);
    w.member(QStringLiteral("totalRepaired"), report.totalRepaired);
    w.endObject();
    return w.text();
}

// removed is always written as true; the name and file are what the caller passes in.
QString removedBackupJson(const QString &name, const QString &file)
{
    JsonWriter w;
    w.beginObject();
    w.member(QStringLiteral("name"), name);
    w.member(QStringLiteral("file"), file);
    w.member(QStringLiteral("removed"), true);
    w.endObject();
    return w.text();
}

// --- ignore -----------------------------------------------------------------

QString ignoreText(const QStringList &paths)
{
    // An empty list gets a sentence instead of empty output.
    if (paths.isEmpty())
        return QStringLiteral("The ignore list is empty.\n");
    // Otherwise one path per line, with a final newline.
    return paths.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The paths are written in the order given, as JSON strings escaped by jsonString.
QString ignoreJson(const QStringList &paths)
{
    JsonWriter w;
    w.beginObject();
    w.key(QStringLiteral("ignored"));
    w.beginArray();
    for (const QString &path : paths)
        w.value(path);
    w.endArray();
    w.endObject();
    return w.text();
}

// --- help -------------------------------------------------------------------

QString helpText()
{
    // The category table is built from problemTypeName for every number from 0 to ProblemTypeCount
    // - 1. Each number is right-aligned in 2 columns, so the table always matches the enum.
    QString categories;
    for (int type = 0; type < Tidy::ProblemTypeCount; ++type) {
        categories += QStringLiteral("  %1  %2\n")
                          .arg(type, 2)
                          .arg(Tidy::problemTypeName(Tidy::ProblemType(type)));
    }
    // The category table is put in at %1. The JSON shapes listed here are plain text that nothing
    // checks, so they have to be changed together with the *Json functions.
    return QStringLiteral(
               "Usage: peakpace [--wineprefix DIR] COMMAND [options]\n"
               "\n"
               "Finds broken entries in the registry of a Wine prefix and repairs them, with a\n"
               "backup that can be restored.\n"
               "\n"
               "Options:\n"
               "  --wineprefix DIR  the Wine prefix to work on (default: $WINEPREFIX, else\n"
               "                    ~/.wine)\n"
               "  -h, --help        show this help\n"
               "  -v, --version     show the version\n"
               "\n"
               "Commands:\n"
               "  scan [--category C]... [--json] [--repair [--no-backup]]\n"
               "      Scan the chosen categories (all by default). C is a category number or\n"
               "      name (any case); repeat the option or separate them with commas.\n"
               "      --repair repairs everything found, after writing a backup unless\n"
               "      --no-backup is given. Ctrl-C cancels and prints what was found.\n"
               "  backups list [--json]\n"
               "  backups restore NAME [--json]\n"
               "  backups remove NAME [--json]\n"
               "      The backups that repairs wrote. NAME is a name as 'backups list' shows\n"
               "      it (yyyy-MM-dd_hh-mm-ss) or the path of a .reg file. restore puts the\n"
               "      repaired entries back and deletes the backup.\n"
               "  ignore list [--json]\n"
               "  ignore add PATH\n"
               "  ignore remove PATH\n"
               "      Problems that scans no longer report. PATH is a problem path exactly\n"
               "      as 'scan' prints it; add checks it with a scan.\n"
               "  startup list [--json]\n"
               "  startup disable NAME\n"
               "  startup enable NAME\n"
               "      Programs that start at logon. NAME is the entry's name or, when several\n"
               "      share the name, its location as 'startup list' shows it (the shortcut\n"
               "      file, or the key; the key, a backslash and the name where a key holds\n"
               "      more than one). Both ignore case.\n"
               "  status [--json]\n"
               "      PC status, latest scan, errors not repaired and errors repaired.\n"
               "  update [--json]\n"
               "      One update run of the installation this program belongs to: new\n"
               "      resources are installed, new program files wait in its 'updates'\n"
               "      folder until the Updater installs them.\n"
               "\n"
               "Categories:\n"
               "%1"
               "\n"
               "Exit status:\n"
               "  0    success (scan: nothing found, or everything found was repaired)\n"
               "  1    scan: problems remain; other commands: the operation failed (no such\n"
               "       backup, entry or path)\n"
               "  2    usage error\n"
               "  3    the Wine prefix cannot be used (missing, corrupt registry, or Wine\n"
               "       runs in it when a change is needed)\n"
               "  130  canceled with Ctrl-C\n"
               "\n"
               "JSON output (--json): one object on one line; dates are ISO 8601 or null.\n"
               "  scan            {\"target\": string, \"categories\": [int], \"canceled\": bool,\n"
               "                  \"durationMs\": int, \"problems\": [{\"category\": int,\n"
               "                  \"categoryName\": string, \"kind\": \"key\"|\"value\",\n"
               "                  \"path\": string, \"data\": string}], \"repaired\": int,\n"
               "                  \"failed\": int}  (repaired and failed only with --repair;\n"
               "                  data ends before its first NUL character)\n"
               "  backups list    {\"target\": string, \"folder\": string, \"backups\":\n"
               "                  [{\"name\": string, \"file\": string, \"date\": string|null,\n"
               "                  \"count\": int, \"user\": string}]}  (newest first)\n"
               "  backups restore {\"name\": string, \"file\": string, \"count\": int,\n"
               "                  \"notFixedErrors\": int, \"status\": int,\n"
               "                  \"totalRepaired\": int}\n"
               "  backups remove  {\"name\": string, \"file\": string, \"removed\": true}\n"
               "  ignore list     {\"ignored\": [string]}\n"
               "  startup list    {\"target\": string, \"entries\": [{\"name\": string,\n"
               "                  \"location\": string, \"command\": string,\n"
               "                  \"kind\": \"registry\"|\"shortcut\", \"scope\": \"user\"|\"machine\",\n"
               "                  \"enabled\": bool}]}\n"
               "  status          {\"target\": string, \"status\": int, \"title\": string,\n"
               "                  \"subtitle\": string, \"latestScan\": string|null,\n"
               "                  \"notFixedErrors\": int, \"totalRepaired\": int}\n"
               "                  (status: 0 not tested, 1 critical, 2 needs attention,\n"
               "                  3 excellent)\n"
               "  update          {\"installation\": string, \"succeeded\": bool,\n"
               "                  \"resourcesInstalled\": [string], \"staged\": [string],\n"
               "                  \"errors\": [string]}\n")
        .arg(categories);
}

} // namespace Cli
