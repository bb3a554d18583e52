/*
 * Models the registry problems a scan reports, each as a path, a data text, a problem type and a
 * kind (key or value). It finds each problem's entry in the registry, backs it up as a ".reg"
 * block and fixes it by deleting the key or value. locate resolves the path and runs first inside
 * both fix and backupTo, so each call opens the keys afresh. It also gives translated names for
 * problem types, and a PC status worked out from the age of the latest scan and the saved status.
 */
#include "engine/rproblem.h"

#include "engine/startup/rstartupitem.h"

#include "engine/rkey.h"

#include "app/settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTextStream>

#include <iterator>

namespace Tidy {

namespace {

// Indexed by ProblemType, so the order must follow that enum.
const char *const kProblemTypeNames[] = {
    QT_TRANSLATE_NOOP("Common", "Broken COM entries"),
    QT_TRANSLATE_NOOP("Common", "Broken Interface libraries"),
    QT_TRANSLATE_NOOP("Common", "Broken Class entries"),
    QT_TRANSLATE_NOOP("Common", "Broken Uninstall entries"),
    QT_TRANSLATE_NOOP("Common", "Broken Font entries"),
    QT_TRANSLATE_NOOP("Common", "Broken Shared libraries"),
    QT_TRANSLATE_NOOP("Common", "Broken Search order of DLLs"),
    QT_TRANSLATE_NOOP("Common", "Broken Help entries"),
    QT_TRANSLATE_NOOP("Common", "Broken Startup entries"),
    QT_TRANSLATE_NOOP("Common", "Broken File Links"),
    QT_TRANSLATE_NOOP("Common", "Missing File extensions"),
    QT_TRANSLATE_NOOP("Common", "Broken Network Shares"),
    QT_TRANSLATE_NOOP("Common", "Broken sound schemes"),
    QT_TRANSLATE_NOOP("Common", "Broken File References"),
    QT_TRANSLATE_NOOP("Common", "Unused Registry entries"),
};
// Checks only the count, not the order.
static_assert(std::size(kProblemTypeNames) == ProblemTypeCount);

// Indexed by status value (NotTested up to Excellent); pcStatusTitle and pcStatusSubtitle pass the
// count 4 by hand.
const char *const kStatusTitles[] = {
    QT_TRANSLATE_NOOP("Common", "Not tested"),
    QT_TRANSLATE_NOOP("Common", "Critical"),
    QT_TRANSLATE_NOOP("Common", "Needs attention"),
    QT_TRANSLATE_NOOP("Common", "Excellent"),
};

const char *const kStatusSubtitles[] = {
    QT_TRANSLATE_NOOP("Common", "Please scan"),
    QT_TRANSLATE_NOOP("Common", "Repair needed"),
    QT_TRANSLATE_NOOP("Common", "Please scan"),
    QT_TRANSLATE_NOOP("Common", "No action required"),
};

// Out-of-range indexes give an empty string instead of reading past the table; the marked source
// text is translated at call time under the "Common" context.
QString translated(const char *const *table, int count, int index)
{
    if (index < 0 || index >= count)
        return QString();
    return QCoreApplication::translate("Common", table[index]);
}

} // namespace

QString problemTypeName(ProblemType type)
{
    return translated(kProblemTypeNames, ProblemTypeCount, int(type));
}

// ---------------------------------------------------------------------------
// RProblem

RProblem::RProblem() : d(new RProblemData) {}

RProblem::RProblem(const QString &path, const QString &data, ProblemType type, int kind)
    : d(new RProblemData(path, data, int(type), kind))
{
}

// The reason is kept as the untranslated source text, which reason() translates on each call.
RProblem::RProblem(const QString &path, const QString &data, ProblemType type, int kind,
                   const char *reason)
    : RProblem(path, data, type, kind)
{
    d->reason = reason;
}

// A "%1" in the translated text is filled with the data cut before its first NUL, e.g. data
// "C:\a.dll", NUL, "x" fills in "C:\a.dll".
QString RProblem::reason() const
{
    if (!d->reason)
        return QString();
    const QString text = QCoreApplication::translate("Common", d->reason);
    if (!text.contains(QLatin1String("%1")))
        return text;
    const qsizetype nul = d->data.indexOf(QChar(0));
    return text.arg(nul < 0 ? d->data : d->data.left(nul));
}

RProblem::RProblem(const RProblem &other) = default;
RProblem &RProblem::operator=(const RProblem &other) = default;
RProblem::~RProblem() = default;

// Equal when the data is shared or when path, type, kind and data match; the reason and the fixed
// flag are ignored.
bool RProblem::operator==(const RProblem &other) const
{
    return d == other.d
            || (d->path == other.d->path && d->type == other.d->type
                && d->kind == other.d->kind && d->data == other.d->data);
}

QString RProblem::path() const { return d->path; }
QString RProblem::data() const { return d->data; }
ProblemType RProblem::type() const { return ProblemType(d->type); }
int RProblem::kind() const { return d->kind; }
bool RProblem::isFixed() const { return d->fixed.load(); }
void RProblem::setFixed(bool fixed) { d->fixed.store(fixed); }

// Splits at the first separator only: "HKEY_LOCAL_MACHINE\Foo@->bar" gives key
// "HKEY_LOCAL_MACHINE\Foo" and value "bar". Without a separator it returns false and leaves both
// outputs unchanged.
bool RProblem::splitValuePath(const QString &path, QString &keyPath, QString &valueName)
{
    const QString separator = valuePathSeparator();
    const qsizetype at = path.indexOf(separator);
    if (at < 0)
        return false;
    keyPath = path.left(at);
    valueName = path.mid(at + separator.size());
    return true;
}

namespace {

// Not found marks an entry that is gone; any other open error is a failure.
constexpr qint32 kFileNotFound = platform::err::FileNotFound;

QString openError(const QString &path, qint32 code)
{
    return QStringLiteral("the key %1 cannot be opened (error %2)").arg(path).arg(code);
}

} // namespace

// True when the path itself, a key prefix ending before a backslash, or the key part before the
// first separator is ignored. With {"HKEY_USERS\A"}, "HKEY_USERS\A\B" and "HKEY_USERS\A@->v" are
// covered, but "HKEY_USERS\AB" is not.
bool ignoreListCovers(const QSet<QString> &ignored, const QString &path)
{
    if (ignored.isEmpty())
        return false;
    if (ignored.contains(path))
        return true;
    const QString separator = valuePathSeparator();
    for (qsizetype i = 0; i < path.size(); ++i) {
        const bool valueStarts = QStringView(path).mid(i).startsWith(separator);
        if (path.at(i) == QLatin1Char('\\') || valueStarts) {
            if (ignored.contains(path.left(i)))
                return true;
        }
        // Every longer prefix holds "@->": no key entry can match it.
        if (valueStarts)
            break;
    }
    return false;
}

// EntryFound sets key (and valueName for value problems), EntryGone means nothing is left to
// touch, and EntryFailed sets the reason.
RProblem::Entry RProblem::locate(RKey &key, QString &valueName, QString *reason) const
{
    auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return EntryFailed;
    };
    switch (d->kind) {
    case KeyProblem:
        // A key problem opens by its full path. A key that is not found is gone, so fixing it
        // succeeds and backing it up writes nothing.
        key = RKey(d->path);
        if (key.isOpen())
            return EntryFound;
        if (key.lastError() == kFileNotFound)
            return EntryGone;
        return fail(openError(d->path, key.lastError()));
    case ValueProblem:
        break;
    default:
        return fail(QStringLiteral("the problem %1 is of an unknown kind (%2)")
                            .arg(d->path)
                            .arg(d->kind));
    }

    // The key path and the value name may both hold "@->" themselves: every
    // split is tried, and the one whose key holds that value is the entry.
    const QString separator = valuePathSeparator();
    // The search restarts one past each hit, so overlapping occurrences of the separator also
    // count as splits.
    QList<qsizetype> splits;
    for (qsizetype at = d->path.indexOf(separator); at >= 0;
         at = d->path.indexOf(separator, at + 1))
        splits.append(at);
    if (splits.isEmpty())
        return fail(QStringLiteral("the value path %1 names no value (no \"%2\")")
                            .arg(d->path, separator));

    struct Candidate {
        RKey key;
        QString value;
    };
    QList<Candidate> holding;  // key and value exist
    QList<Candidate> keyOnly;  // the key exists, the value does not
    QString error;
    // Only the first open error other than not found is kept for the report.
    for (const qsizetype at : std::as_const(splits)) {
        Candidate candidate{RKey(d->path.left(at)), d->path.mid(at + separator.size())};
        if (!candidate.key.isOpen()) {
            if (candidate.key.lastError() != kFileNotFound && error.isEmpty())
                error = openError(d->path.left(at), candidate.key.lastError());
            continue;
        }
        RKeyValue value;
        value.name = candidate.value;
        if (candidate.key.readValue(value))
            holding.append(candidate);
        else
            keyOnly.append(candidate);
    }
    // When more than one split names an existing value, the entry is ambiguous, and it fails
    // rather than picking one.
    if (holding.size() > 1) {
        QStringList names;
        for (const Candidate &c : std::as_const(holding))
            names << QStringLiteral("value \"%1\" of %2").arg(c.value, c.key.path());
        return fail(QStringLiteral("the path %1 names more than one entry (%2)")
                            .arg(d->path, names.join(QStringLiteral(", "))));
    }
    if (holding.size() == 1) {
        key = holding.first().key;
        valueName = holding.first().value;
        return EntryFound;
    }
    // An open error outranks a key-only match, since the key that failed to open may be the one
    // holding the value.
    if (!error.isEmpty())
        return fail(error);
    // Splits are tried left to right, so this is the candidate with the shortest key path.
    if (!keyOnly.isEmpty()) {
        // The value is gone but its key is there: backed up as the key line
        // alone, and deleting the value deletes nothing.
        key = keyOnly.first().key;
        valueName = keyOnly.first().value;
        return EntryFound;
    }
    // No split gave a key that opens, and none failed for a reason other than not found.
    return EntryGone;
}

// A gone entry counts as fixed, since there is nothing to delete. Success in any form sets the
// fixed flag.
bool RProblem::fix(QString *reason)
{
    RKey key;
    QString valueName;
    switch (locate(key, valueName, reason)) {
    case EntryFailed:
        return false;
    case EntryGone:
        break;
    case EntryFound:
        // A key problem deletes the whole subtree. deleteValue counts a missing value as deleted,
        // so a key-only match succeeds here.
        if (d->kind == KeyProblem ? !key.deleteKey() : !key.deleteValue(valueName)) {
            if (reason)
                *reason = d->kind == KeyProblem
                        ? QStringLiteral("the key %1 could not be deleted completely").arg(d->path)
                        : QStringLiteral("the value \"%1\" of %2 could not be deleted")
                                  .arg(valueName, key.path());
            return false;
        }
        break;
    }
    d->fixed.store(true);
    return true;
}

// Returns the locate result unchanged when the entry is gone or failed; only a found entry is
// written.
RProblem::Entry RProblem::backupTo(QTextStream &stream, QString *reason) const
{
    RKey key;
    QString valueName;
    const Entry entry = locate(key, valueName, reason);
    if (entry != EntryFound)
        return entry;
    // Into a buffer first: an entry that cannot be written whole leaves
    // nothing in the backup.
    QString block;
    QTextStream buffer(&block);
    const bool written = d->kind == KeyProblem ? key.exportKey(buffer, reason)
                                               : key.exportValue(buffer, valueName, reason);
    if (!written)
        return EntryFailed;
    // The buffer stream must be flushed so that block holds all the text before it is copied into
    // the backup.
    buffer.flush();
    stream << block;
    stream.flush();
    return EntryFound;
}

// Unlike fix, a gone entry makes this false.
bool RProblem::backup(QTextStream &stream) const
{
    return backupTo(stream) == EntryFound;
}

// ---------------------------------------------------------------------------
// PC status

PcStatus pcStatusForAge(qint64 days)
{
    // 8 days or more gives Critical, 5 to 7 gives NeedsAttention, and anything less (a scan dated
    // in the future included) gives Excellent.
    if (days > 7)
        return Critical;
    if (days >= 5)
        return NeedsAttention;
    return Excellent;
}

PcStatus currentPcStatus()
{
    Settings settings;
    const QDateTime latest = settings.value(QLatin1String(SettingsKey::latestScanDateTime)).toDateTime();
    const int last = settings.value(QLatin1String(SettingsKey::lastPCStatus), 0).toInt();
    return pcStatusAt(latest, last, QDateTime::currentDateTime());
}

// The result is the lower of the clamped saved status and the age status. A scan time that is not
// valid counts as Critical. For example, a saved Excellent with a scan six days old gives
// NeedsAttention.
PcStatus pcStatusAt(const QDateTime &latestScan, int lastStatus, const QDateTime &now)
{
    const int last = qBound(int(NotTested), lastStatus, int(Excellent));
    const PcStatus age = latestScan.isValid() ? pcStatusForAge(latestScan.daysTo(now)) : Critical;
    return PcStatus(qMin(last, int(age)));
}

QString pcStatusTitle(int status)
{
    return translated(kStatusTitles, 4, status);
}

QString pcStatusSubtitle(int status)
{
    return translated(kStatusSubtitles, 4, status);
}

// Registers the types under these names so that queued signal connections and QVariant can carry
// them.
void registerMetaTypes()
{
    qRegisterMetaType<Tidy::RProblem>("Tidy::RProblem");
    qRegisterMetaType<Tidy::ProblemType>("Tidy::ProblemType");
    registerStartupItemMetaType();
}

} // namespace Tidy
