// The program settings store.
//
// A Settings object opens the system scope of QSettings with the
// organisation and application names of QCoreApplication, which start-up
// sets to companyName() and productName() (CH::initApplicationIdentity()).
// Construct one on the stack where a value is needed and drop it at once;
// every change is written through QSettings as usual.
//
// Every key, its type and the value that applies while it is absent:
//
//   Key                            Type        Default
//   "Language"                     QString     ""   (locale code, "de_DE")
//   "Version"                      QString     "1.0.16" (installer writes it)
//   "autoUpdate"                   bool        true
//   "autoRepair"                   bool        false
//   "closeAfterRepair"             bool        false
//   "minimizeWhileScanning"        bool        false
//   "minimizeToTrayWhileScanning"  bool        false
//   "createBackup"                 bool        true
//   "repairUntilClean"             bool        false (repair, rescan and
//                                                  repair again until a
//                                                  rescan finds nothing new)
//   "showStartupPopup"             bool        true
//   "scheduleActivated"            bool        false
//   "scheduleMode"                 int         1  (0 daily, 1 weekly,
//                                                  2 monthly on the 1st)
//   "scheduleWeekdays"             QBitArray   7 bits, bit 0 (Monday) set
//   "scheduleTime"                 QTime       11:00:00.000
//   "scanSettings"                 QBitArray   15 bits, all set
//   "latestScanDateTime"           QDateTime   invalid (never scanned)
//   "lastScanErrorsFound"          int         0
//   "notFixedErrors"               int         0  (read as unsigned)
//   "lastPCStatus"                 int         0  (0 = none)
//   "data"                         QByteArray  absent (protected total)
//
// Read a value with its tabled default either as
//   Settings().value(SettingsKey::autoRepair, false).toBool()
// or, taking the default from the table,
//   Settings().valueOrDefault(SettingsKey::autoRepair).toBool()
#pragma once

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace SettingsKey {
inline constexpr char language[] = "Language";
inline constexpr char version[] = "Version";
inline constexpr char autoUpdate[] = "autoUpdate";
inline constexpr char autoRepair[] = "autoRepair";
inline constexpr char closeAfterRepair[] = "closeAfterRepair";
inline constexpr char minimizeWhileScanning[] = "minimizeWhileScanning";
inline constexpr char minimizeToTrayWhileScanning[] = "minimizeToTrayWhileScanning";
inline constexpr char createBackup[] = "createBackup";
inline constexpr char repairUntilClean[] = "repairUntilClean";
inline constexpr char showStartupPopup[] = "showStartupPopup";
inline constexpr char scheduleActivated[] = "scheduleActivated";
inline constexpr char scheduleMode[] = "scheduleMode";
inline constexpr char scheduleWeekdays[] = "scheduleWeekdays";
inline constexpr char scheduleTime[] = "scheduleTime";
inline constexpr char scanSettings[] = "scanSettings";
inline constexpr char latestScanDateTime[] = "latestScanDateTime";
inline constexpr char lastScanErrorsFound[] = "lastScanErrorsFound";
inline constexpr char notFixedErrors[] = "notFixedErrors";
inline constexpr char lastPCStatus[] = "lastPCStatus";
inline constexpr char data[] = "data";
} // namespace SettingsKey

class Settings : public QSettings
{
    Q_OBJECT

public:
    explicit Settings(QObject *parent = nullptr);
    ~Settings() override;

    // The tabled default of key; an invalid QVariant for "data" and for
    // keys that are not in the table.
    static QVariant defaultValue(QAnyStringView key);
    // value(key, defaultValue(key)).
    QVariant valueOrDefault(QAnyStringView key) const;

    // The keys that the settings page's reset to defaults removes.
    static QStringList resetKeys();
    // Removes resetKeys(), so that their defaults apply again.
    void resetToDefaults();
};
