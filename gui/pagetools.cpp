/*
 * Shared page helpers: theme styling by context and style name, names and lookups for the
 * per-problem-type rows, and readers of stored scan figures. ProgressRows holds one caption and
 * one counter per problem type, found by object name through rowWidgets. As a scan advances,
 * reset, setCurrent and setFound restyle them in the "scan" context. refresh replays the
 * controller's counts onto a page shown mid-scan.
 */
#include "gui/pagetools.h"

#include "app/settings.h"
#include "app/theme.h"
#include "engine/rproblem.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>

namespace PageTools {

void applyStyle(const QString &context, const QString &styleName, QWidget *widget)
{
    CH::GUI::Theme::instance()->context(context).apply(styleName, widget);
}

QString rowName(int type)
{
    static const char *const names[] = {
        "com",     "typeLib",      "invalidClasses",  "uninstall", "fonts",
        "sharedDll", "appPath",    "help",            "startupItems",
        "fileAssociation", "fileAssociation", "shares", "soundSchemes", "fileRef", "emptyKeys",
    };
    // Types outside 0 to 14 give an empty string instead of reading past the table.
    return (type >= 0 && type < 15) ? QLatin1String(names[type]) : QString();
}

QBitArray allCategories()
{
    return QBitArray(Tidy::ProblemTypeCount, true);
}

QString latestScanDate()
{
    const QDateTime latest = Settings().value(QLatin1String(SettingsKey::latestScanDateTime)).toDateTime();
    // An unset key converts to an invalid QDateTime, which yields the empty string that marks a PC
    // never scanned.
    if (!latest.isValid())
        return QString();
    return QLocale::system().toString(latest, QLocale::ShortFormat);
}

void showPcStatus(QLabel *label, const QString &context, const QString &separator)
{
    const int status = int(Tidy::currentPcStatus());
    label->setText(Tidy::pcStatusTitle(status) + separator + Tidy::pcStatusSubtitle(status));
    applyStyle(context,
               status == Tidy::Excellent ? QStringLiteral("status_green_text")
                                         : QStringLiteral("status_red_text"),
               label);
}

int lastScanErrorsFound()
{
    return Settings().value(QLatin1String(SettingsKey::lastScanErrorsFound), 0).toInt();
}

int notFixedErrors()
{
    return int(Settings().value(QLatin1String(SettingsKey::notFixedErrors), 0).toUInt());
}

} // namespace PageTools

#include "repair/scanconsumer.h"

namespace PageTools {

namespace {
const QString ScanContext = QStringLiteral("scan");
}

void ProgressRows::init(QWidget *page, const char *captionSuffix)
{
    captions = rowWidgets<QWidget>(page, captionSuffix);
    counters = rowWidgets<QLabel>(page, "Errors");
}

void ProgressRows::reset()
{
    for (QWidget *caption : captions)
        applyStyle(ScanContext, QStringLiteral("text"), caption);
    for (QLabel *counter : counters) {
        counter->setText(QStringLiteral("0"));
        applyStyle(ScanContext, QStringLiteral("removed_errors_text"), counter);
    }
}

void ProgressRows::setCurrent(int type)
{
    for (QWidget *caption : captions)
        applyStyle(ScanContext, QStringLiteral("text"), caption);
    // QList::value returns null for an index outside the list, and findChild leaves null for a
    // missing widget. So an unknown type or an absent row only clears the bold from the other
    // rows.
    if (QWidget *caption = captions.value(type))
        applyStyle(ScanContext, QStringLiteral("bold_text"), caption);
}

void ProgressRows::setFound(int type, int count)
{
    if (QWidget *caption = captions.value(type))
        applyStyle(ScanContext, QStringLiteral("found_errors_text"), caption);
    if (QLabel *counter = counters.value(type)) {
        counter->setText(QString::number(count));
        applyStyle(ScanContext, QStringLiteral("found_errors_text"), counter);
    }
}

void ProgressRows::refresh(const ScanConsumer *consumer)
{
    if (!consumer)
        return;
    // Only positive counts are written, so rows at zero keep the look reset gave them. Types 9 and
    // 10 fill the same counter, so when both are positive, type 10's count is the one left
    // showing.
    for (int type = 0; type < counters.size(); ++type) {
        const int count = consumer->problemCount(Tidy::ProblemType(type));
        // Types 9 and 10 share a row; show the count the type has.
        if (count > 0)
            setFound(type, count);
    }
}

} // namespace PageTools
