/*
 * Backs Settings with a table of defaults built once, on first use. defaultValue looks a key up in
 * it, valueOrDefault passes that value to QSettings::value as the fallback, and resetToDefaults
 * removes the reset keys so that reads fall back to the table again.
 */
#include "app/settings.h"

#include "app/branding.h"

#include <QBitArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QTime>

namespace {

QBitArray defaultWeekdays()
{
    // A QBitArray starts with every bit clear, so only bit 0 is set.
    QBitArray days(7);
    days.setBit(0);
    return days;
}

const QHash<QString, QVariant> &defaults()
{
    // A function-local static is built on the first call, and C++ makes that initialisation happen
    // only once even when threads race. "data" is not in the table.
    static const QHash<QString, QVariant> table = {
        {QLatin1String(SettingsKey::language), QString()},
        {QLatin1String(SettingsKey::version), QString::fromLatin1(BrandingDefault::version)},
        {QLatin1String(SettingsKey::autoUpdate), true},
        {QLatin1String(SettingsKey::autoRepair), false},
        {QLatin1String(SettingsKey::closeAfterRepair), false},
        {QLatin1String(SettingsKey::minimizeWhileScanning), false},
        {QLatin1String(SettingsKey::minimizeToTrayWhileScanning), false},
        {QLatin1String(SettingsKey::createBackup), true},
        {QLatin1String(SettingsKey::repairUntilClean), false},
        {QLatin1String(SettingsKey::showStartupPopup), true},
        {QLatin1String(SettingsKey::scheduleActivated), false},
        {QLatin1String(SettingsKey::scheduleMode), 1},
        {QLatin1String(SettingsKey::scheduleWeekdays), defaultWeekdays()},
        {QLatin1String(SettingsKey::scheduleTime), QTime(11, 0)},
        {QLatin1String(SettingsKey::scanSettings), QBitArray(15, true)},
        {QLatin1String(SettingsKey::latestScanDateTime), QDateTime()},
        {QLatin1String(SettingsKey::lastScanErrorsFound), 0},
        {QLatin1String(SettingsKey::notFixedErrors), 0},
        {QLatin1String(SettingsKey::lastPCStatus), 0},
    };
    return table;
}

} // namespace

Settings::Settings(QObject *parent)
    : QSettings(CH::systemScope(), QCoreApplication::organizationName(),
                QCoreApplication::applicationName(), parent)
{
}

Settings::~Settings() = default;

QVariant Settings::defaultValue(QAnyStringView key)
{
    // A key missing from the table gives an invalid QVariant.
    return defaults().value(key.toString());
}

QVariant Settings::valueOrDefault(QAnyStringView key) const
{
    return value(key, defaultValue(key));
}

QStringList Settings::resetKeys()
{
    return {QLatin1String(SettingsKey::closeAfterRepair),
            QLatin1String(SettingsKey::minimizeWhileScanning),
            QLatin1String(SettingsKey::minimizeToTrayWhileScanning),
            QLatin1String(SettingsKey::autoRepair),
            QLatin1String(SettingsKey::createBackup),
            QLatin1String(SettingsKey::repairUntilClean),
            QLatin1String(SettingsKey::autoUpdate)};
}

void Settings::resetToDefaults()
{
    // Removing a key rather than writing its default means a read always gets the table's current
    // value; resetKeys() stays separate from the table.
    for (const QString &key : resetKeys())
        remove(key);
}
