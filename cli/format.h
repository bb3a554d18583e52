// What the commands print: the human text and the JSON of each command,
// and the help text.
#pragma once

#include "cli/scanrun.h"
#include "app/prefixes.h"
#include "repair/restore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace Cli {

struct ScanReport {
    QString target; // the prefix folder
    QList<int> categories;
    ScanOutcome outcome;
    bool repairRequested = false;
    bool backupRequested = true;
    bool untilClean = false;
};

struct StatusReport {
    QString target;
    int status = 0; // Tidy::PcStatus
    QDateTime latestScan;
    quint32 notFixedErrors = 0;
    int totalRepaired = 0;
};

struct BackupsReport {
    QString target;
    QString folder;
    QList<Tidy::BackupEntry> entries;
};

struct RestoreReport {
    QString name;
    QString file;
    qint32 count = 0;
    quint32 notFixedErrors = 0;
    int status = 0; // "lastPCStatus" after the restore
    int totalRepaired = 0;
};

// A problem's data as shown: the text before its first NUL character.
QString shownData(const QString &data);
// Text from the registry, a file or the command line as the human output
// shows it: control characters (C0, DEL, C1) as \xNN and the Unicode line
// separators and direction controls as \uNNNN, so that no name or data
// can move the cursor, send terminal commands or split a line. JSON
// output escapes on its own and takes the text unchanged.
QString shownText(const QString &text);
// Date and time as "yyyy-MM-dd hh:mm:ss" (text) and ISO 8601 with the UTC
// offset (JSON); empty for an invalid value.
QString shownDateTime(const QDateTime &time);
QString isoDateTime(const QDateTime &time);

QString scanText(const ScanReport &report);
QString scanJson(const ScanReport &report);

QString statusText(const StatusReport &report);
QString statusJson(const StatusReport &report);

QString prefixesText(const QList<CH::WinePrefixInfo> &prefixes);
QString prefixesJson(const QList<CH::WinePrefixInfo> &prefixes);

QString backupsText(const BackupsReport &report);
QString backupsJson(const BackupsReport &report);
QString restoreText(const RestoreReport &report);
QString restoreJson(const RestoreReport &report);
QString removedBackupJson(const QString &name, const QString &file);

QString ignoreText(const QStringList &paths);
QString ignoreJson(const QStringList &paths);

QString helpText();

} // namespace Cli
