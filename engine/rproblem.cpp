#include "engine/rproblem.h"

#include "engine/startup/rstartupitem.h"

#include "engine/rkey.h"

#include "app/settings.h"

#include <QCoreApplication>
#include <QDateTime>

#include <iterator>

namespace Tidy {

namespace {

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
static_assert(std::size(kProblemTypeNames) == ProblemTypeCount);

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

RProblem::RProblem(const QString &path, const QString &data, ProblemType type, int kind,
                   const char *reason)
    : RProblem(path, data, type, kind)
{
    d->reason = reason;
}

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

bool RProblem::fix()
{
    switch (d->kind) {
    case KeyProblem: {
        RKey key(d->path);
        if (key.isOpen() && !key.deleteKey())
            return false;
        break;
    }
    case ValueProblem: {
        QString keyPath, valueName;
        if (!splitValuePath(d->path, keyPath, valueName))
            return false;
        RKey key(keyPath);
        if (key.isOpen() && !key.deleteValue(valueName))
            return false;
        break;
    }
    default:
        return false;
    }
    d->fixed.store(true);
    return true;
}

bool RProblem::backup(QTextStream &stream) const
{
    switch (d->kind) {
    case KeyProblem: {
        const RKey key(d->path);
        if (!key.isOpen())
            return false;
        key.exportKey(stream);
        return true;
    }
    case ValueProblem: {
        QString keyPath, valueName;
        if (!splitValuePath(d->path, keyPath, valueName))
            return false;
        const RKey key(keyPath);
        if (!key.isOpen())
            return false;
        key.exportValue(stream, valueName);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// PC status

PcStatus pcStatusForAge(qint64 days)
{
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

void registerMetaTypes()
{
    qRegisterMetaType<Tidy::RProblem>("Tidy::RProblem");
    qRegisterMetaType<Tidy::ProblemType>("Tidy::ProblemType");
    registerStartupItemMetaType();
}

} // namespace Tidy
