// The indexes of the main window's pages and their titles.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace PageIndex {
enum : int {
    Home = 0,
    Scan = 1,
    ScanStandard = 2,
    ScanAdvanced = 3,
    ScanCompleted = 4,
    ReverseRepair = 5,
    Settings = 6,
    SettingsStandard = 7,
    SettingsIgnoreList = 8,
    SettingsScheduledScan = 9,
    Options = 10,
};

// The title the window shows for a page (context "Common").
inline QString title(int index)
{
    switch (index) {
    case ReverseRepair:
        return QCoreApplication::translate("Common", "Reverse Repair");
    case Settings:
    case SettingsStandard:
    case SettingsIgnoreList:
    case SettingsScheduledScan:
        return QCoreApplication::translate("Common", "Settings");
    case Options:
        return QCoreApplication::translate("Common", "Startup Programs");
    case Home:
        return QCoreApplication::translate("Common", "Home");
    default:
        return QCoreApplication::translate("Common", "Scan");
    }
}
} // namespace PageIndex
