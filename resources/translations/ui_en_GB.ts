<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>Common</name>
    <message>
        <source>%1 cannot write to the folder %2. Start it as the user who owns the Wine prefix, or make the folder writable.</source>
        <translation>%1 cannot write to the folder %2. Start it as the user who owns the Wine prefix, or make the folder writable.</translation>
    </message>
    <message>
        <source>Could not detect any system tray on the system</source>
        <translation>Could not detect any system tray on the system</translation>
    </message>
    <message>
        <source>Cannot tell which Wine prefix to use because HOME is not set. Start the program with --wineprefix and the prefix folder.</source>
        <translation>Cannot tell which Wine prefix to use because HOME is not set. Start the program with --wineprefix and the prefix folder.</translation>
    </message>
    <message>
        <source>There is no Wine prefix at %1. Create one with &quot;wineboot&quot; or start the program with --wineprefix and another folder.</source>
        <translation>There is no Wine prefix at %1. Create one with &quot;wineboot&quot; or start the program with --wineprefix and another folder.</translation>
    </message>
    <message>
        <source>The Wine prefix %1 cannot be used: %2</source>
        <translation>The Wine prefix %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>Cannot create the log file in %1.</source>
        <translation>Cannot create the log file in %1.</translation>
    </message>
    <message>
        <source>Broken COM entries</source>
        <translation>Broken COM entries</translation>
    </message>
    <message>
        <source>Broken Interface libraries</source>
        <translation>Broken Interface libraries</translation>
    </message>
    <message>
        <source>Broken Class entries</source>
        <translation>Broken Class entries</translation>
    </message>
    <message>
        <source>Broken Uninstall entries</source>
        <translation>Broken Uninstall entries</translation>
    </message>
    <message>
        <source>Broken Font entries</source>
        <translation>Broken Font entries</translation>
    </message>
    <message>
        <source>Broken Shared libraries</source>
        <translation>Broken Shared libraries</translation>
    </message>
    <message>
        <source>Broken Search order of DLLs</source>
        <translation>Broken Search order of DLLs</translation>
    </message>
    <message>
        <source>Broken Help entries</source>
        <translation>Broken Help entries</translation>
    </message>
    <message>
        <source>Broken Startup entries</source>
        <translation>Broken Startup entries</translation>
    </message>
    <message>
        <source>Broken File Links</source>
        <translation>Broken File Links</translation>
    </message>
    <message>
        <source>Missing File extensions</source>
        <translation>Missing File extensions</translation>
    </message>
    <message>
        <source>Broken Network Shares</source>
        <translation>Broken Network Shares</translation>
    </message>
    <message>
        <source>Broken sound schemes</source>
        <translation>Broken sound schemes</translation>
    </message>
    <message>
        <source>Broken File References</source>
        <translation>Broken File References</translation>
    </message>
    <message>
        <source>Unused Registry entries</source>
        <translation>Unused Registry entries</translation>
    </message>
    <message>
        <source>Not tested</source>
        <translation>Not tested</translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>Critical</translation>
    </message>
    <message>
        <source>Needs attention</source>
        <translation>Needs attention</translation>
    </message>
    <message>
        <source>Excellent</source>
        <translation>Excellent</translation>
    </message>
    <message>
        <source>Please scan</source>
        <translation>Please scan</translation>
    </message>
    <message>
        <source>Repair needed</source>
        <translation>Repair needed</translation>
    </message>
    <message>
        <source>No action required</source>
        <translation>No action required</translation>
    </message>
    <message>
        <source>The registry could not be restored completely.</source>
        <translation>The registry could not be restored completely.</translation>
    </message>
    <message>
        <source>This entry cannot be switched.</source>
        <translation>This entry cannot be switched.</translation>
    </message>
    <message>
        <source>Cannot create the registry key %1.</source>
        <translation>Cannot create the registry key %1.</translation>
    </message>
    <message>
        <source>Cannot write the registry key %1.</source>
        <translation>Cannot write the registry key %1.</translation>
    </message>
    <message>
        <source>Cannot remove the value %1 from %2.</source>
        <translation>Cannot remove the value %1 from %2.</translation>
    </message>
    <message>
        <source>The switched-off entry %1 has no record.</source>
        <translation>The switched-off entry %1 has no record.</translation>
    </message>
    <message>
        <source>Cannot open the registry key %1.</source>
        <translation>Cannot open the registry key %1.</translation>
    </message>
    <message>
        <source>Cannot write the value %1 into %2.</source>
        <translation>Cannot write the value %1 into %2.</translation>
    </message>
    <message>
        <source>The switched-off entry %1 is no longer in %2.</source>
        <translation>The switched-off entry %1 is no longer in %2.</translation>
    </message>
    <message>
        <source>Cannot delete the registry key %1.</source>
        <translation>Cannot delete the registry key %1.</translation>
    </message>
    <message>
        <source>The shortcut %1 does not exist.</source>
        <translation>The shortcut %1 does not exist.</translation>
    </message>
    <message>
        <source>The Windows folder is unknown.</source>
        <translation>The Windows folder is unknown.</translation>
    </message>
    <message>
        <source>Cannot create the folder %1.</source>
        <translation>Cannot create the folder %1.</translation>
    </message>
    <message>
        <source>Cannot move %1 to %2.</source>
        <translation>Cannot move %1 to %2.</translation>
    </message>
    <message>
        <source>The registry key %1 does not say where the shortcut was.</source>
        <translation>The registry key %1 does not say where the shortcut was.</translation>
    </message>
    <message>
        <source>The saved shortcut %1 does not exist.</source>
        <translation>The saved shortcut %1 does not exist.</translation>
    </message>
    <message>
        <source>%1 exists already.</source>
        <translation>%1 exists already.</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Reverse Repair</source>
        <translation>Reverse Repair</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Startup Programs</source>
        <translation>Startup Programs</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Cancel Scan</source>
        <translation>Cancel Scan</translation>
    </message>
    <message>
        <source>Start Scan</source>
        <translation>Start Scan</translation>
    </message>
    <message>
        <source>Cancel Update</source>
        <translation>Cancel Update</translation>
    </message>
    <message>
        <source>Check For Update</source>
        <translation>Check For Update</translation>
    </message>
    <message>
        <source>Repairing</source>
        <translation>Repairing</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Scanning</translation>
    </message>
    <message>
        <source>Scanning Complete</source>
        <translation>Scanning Complete</translation>
    </message>
    <message>
        <source>Errors found</source>
        <translation>Errors found</translation>
    </message>
    <message>
        <source>Repairing Complete</source>
        <translation>Repairing Complete</translation>
    </message>
    <message>
        <source>Errors removed</source>
        <translation>Errors removed</translation>
    </message>
    <message>
        <source>Unable to create a backup. Repair canceled</source>
        <translation>Unable to create a backup. Repair canceled</translation>
    </message>
    <message>
        <source>Update is available. Would you like to install the update?</source>
        <translation>Update is available. Would you like to install the update?</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>Errors Found On Your Computer</source>
        <translation>Errors Found On Your Computer</translation>
    </message>
    <message>
        <source>Errors Not Repaired:</source>
        <translation>Errors Not Repaired:</translation>
    </message>
    <message>
        <source>Errors Repaired</source>
        <translation>Errors Repaired</translation>
    </message>
    <message>
        <source>Move to Ignore List</source>
        <translation>Move to Ignore List</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>Total Errors Repaired:</source>
        <translation>Total Errors Repaired:</translation>
    </message>
    <message>
        <source>file not found: %1</source>
        <translation>file not found: %1</translation>
    </message>
    <message>
        <source>program not found: %1</source>
        <translation>program not found: %1</translation>
    </message>
    <message>
        <source>font file not found: %1</source>
        <translation>font file not found: %1</translation>
    </message>
    <message>
        <source>help file not found: %1</source>
        <translation>help file not found: %1</translation>
    </message>
    <message>
        <source>folder not found</source>
        <translation>folder not found</translation>
    </message>
    <message>
        <source>shared folder not found: %1</source>
        <translation>shared folder not found: %1</translation>
    </message>
    <message>
        <source>class %1 has no server</source>
        <translation>class %1 has no server</translation>
    </message>
    <message>
        <source>class %1 is not registered</source>
        <translation>class %1 is not registered</translation>
    </message>
    <message>
        <source>application ID %1 is not registered</source>
        <translation>application ID %1 is not registered</translation>
    </message>
    <message>
        <source>type library %1 is not registered</source>
        <translation>type library %1 is not registered</translation>
    </message>
    <message>
        <source>no file of type library %1 exists</source>
        <translation>no file of type library %1 exists</translation>
    </message>
    <message>
        <source>no type library named</source>
        <translation>no type library named</translation>
    </message>
    <message>
        <source>empty key</source>
        <translation>empty key</translation>
    </message>
    <message>
        <source>%1 is not a shortcut in a start-up folder of this system, or its backup folder %2 lies outside it; it is left where it is.</source>
        <translation>%1 is not a shortcut in a start-up folder of this system, or its backup folder %2 lies outside it; it is left where it is.</translation>
    </message>
    <message>
        <source>The registry key %1 would move %2 to %3; shortcuts move only between the start-up folders and their backup folder, so it is left where it is.</source>
        <translation>The registry key %1 would move %2 to %3; shortcuts move only between the start-up folders and their backup folder, so it is left where it is.</translation>
    </message>
    <message>
        <source>Current User Items</source>
        <translation>Current User Items</translation>
    </message>
    <message>
        <source>All Users Items</source>
        <translation>All Users Items</translation>
    </message>
    <message>
        <source>Wine prefix</source>
        <translation>Wine prefix</translation>
    </message>
    <message>
        <source>No other Wine prefix found</source>
        <translation>No other Wine prefix found</translation>
    </message>
    <message>
        <source>Another PeakPace run is changing the data of this prefix; wait until it has finished, then try again.</source>
        <translation>Another PeakPace run is changing the data of this prefix; wait until it has finished, then try again.</translation>
    </message>
    <message>
        <source>The data of this prefix cannot be changed: %1</source>
        <translation>The data of this prefix cannot be changed: %1</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>Your PC status:</source>
        <translation>Your PC status:</translation>
    </message>
    <message>
        <source>Scan Now</source>
        <translation>Scan Now</translation>
    </message>
    <message>
        <source>Repair Now</source>
        <translation>Repair Now</translation>
    </message>
    <message>
        <source>Latest News:</source>
        <translation>Latest News:</translation>
    </message>
    <message>
        <source>Scan your computer regularly to keep it running smoothly.</source>
        <translation>Scan your computer regularly to keep it running smoothly.</translation>
    </message>
    <message>
        <source>Your PC has never been scanned</source>
        <translation>Your PC has never been scanned</translation>
    </message>
    <message>
        <source>Latest scan:</source>
        <translation>Latest scan:</translation>
    </message>
    <message>
        <source>(Partial Scan)</source>
        <translation>(Partial Scan)</translation>
    </message>
</context>
<context>
    <name>OptionsPage</name>
    <message>
        <source>These are the programs that start automatically when you turn on your computer. If you wish to stop a program from running at startup uncheck the box next to the program name and then press the Apply button.</source>
        <translation>These are the programs that start automatically when you turn on your computer. If you wish to stop a program from running at startup uncheck the box next to the program name and then press the Apply button.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>These programs could not be switched:
%1</source>
        <translation>These programs could not be switched:
%1</translation>
    </message>
</context>
<context>
    <name>PopupRepairDone</name>
    <message>
        <source>Congratulations!</source>
        <translation>Congratulations!</translation>
    </message>
    <message>
        <source>Your computer is now running at PeakPace</source>
        <translation>Your computer is now running at PeakPace</translation>
    </message>
    <message>
        <source>All errors were successfully repaired on your computer</source>
        <translation>All errors were successfully repaired on your computer</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>PopupRepairProgress</name>
    <message>
        <source>Please wait while we repair your computer. All repairs will be backed up to enable you to revert to your old settings, if necessary.</source>
        <translation>Please wait while we repair your computer. All repairs will be backed up to enable you to revert to your old settings, if necessary.</translation>
    </message>
</context>
<context>
    <name>PopupStartup</name>
    <message>
        <source>CLICK BUTTON TO START SCAN</source>
        <translation>CLICK BUTTON TO START SCAN</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Do not show this window at start up</source>
        <translation>Do not show this window at start up</translation>
    </message>
</context>
<context>
    <name>ReverseRepairPage</name>
    <message>
        <source>Before we do any repair to your PC, we create a backup of the elements we propose to repair.</source>
        <translation>Before we do any repair to your PC, we create a backup of the elements we propose to repair.</translation>
    </message>
    <message>
        <source>This means that you can always revert to your previous settings.</source>
        <translation>This means that you can always revert to your previous settings.</translation>
    </message>
    <message>
        <source>If you want to restore your computer to a previous settings</source>
        <translation>If you want to restore your computer to a previous settings</translation>
    </message>
    <message>
        <source>click on the file name below and then click on the restore button</source>
        <translation>click on the file name below and then click on the restore button</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>The backup %1 could not be restored:
%2</source>
        <translation>The backup %1 could not be restored:
%2</translation>
    </message>
</context>
<context>
    <name>ScanAdvancedPage</name>
    <message>
        <source>Advanced Scan</source>
        <translation>Advanced Scan</translation>
    </message>
    <message>
        <source>Here you can choose your own scanning options</source>
        <translation>Here you can choose your own scanning options</translation>
    </message>
    <message>
        <source>Select/Clear All</source>
        <translation>Select/Clear All</translation>
    </message>
    <message>
        <source>Cancel Scan</source>
        <translation>Cancel Scan</translation>
    </message>
    <message>
        <source>Scan Now</source>
        <translation>Scan Now</translation>
    </message>
</context>
<context>
    <name>ScanCompletedPage</name>
    <message>
        <source>Scanning Completed</source>
        <translation>Scanning Completed</translation>
    </message>
    <message>
        <source>Errors Found During Last Scan:</source>
        <translation>Errors Found During Last Scan:</translation>
    </message>
    <message>
        <source>Your computer status</source>
        <translation>Your computer status</translation>
    </message>
    <message>
        <source>Repair Now</source>
        <translation>Repair Now</translation>
    </message>
</context>
<context>
    <name>ScanPage</name>
    <message>
        <source>Standard Scan</source>
        <translation>Standard Scan</translation>
    </message>
    <message>
        <source>Advanced Scan</source>
        <translation>Advanced Scan</translation>
    </message>
    <message>
        <source>Scan Now</source>
        <translation>Scan Now</translation>
    </message>
    <message>
        <source>Scans your computer&apos;s most common problem areas</source>
        <translation>Scans your computer&apos;s most common problem areas</translation>
    </message>
    <message>
        <source>Choose your own scanning options</source>
        <translation>Choose your own scanning options</translation>
    </message>
    <message>
        <source>Your PC has never been scanned</source>
        <translation>Your PC has never been scanned</translation>
    </message>
    <message>
        <source>Latest scan:</source>
        <translation>Latest scan:</translation>
    </message>
</context>
<context>
    <name>ScanStandardPage</name>
    <message>
        <source>Standard Scan</source>
        <translation>Standard Scan</translation>
    </message>
    <message>
        <source>Perform a complete scan of your system</source>
        <translation>Perform a complete scan of your system</translation>
    </message>
    <message>
        <source>Cancel Scan</source>
        <translation>Cancel Scan</translation>
    </message>
</context>
<context>
    <name>SettingsIgnoreListPage</name>
    <message>
        <source>Ignore list</source>
        <translation>Ignore list</translation>
    </message>
    <message>
        <source>Here is the list of errors that you have chosen not to correct.</source>
        <translation>Here is the list of errors that you have chosen not to correct.</translation>
    </message>
    <message>
        <source>If you wish to correct the errors at a future point in time, select them and then click Remove (from Ignore List)</source>
        <translation>If you wish to correct the errors at a future point in time, select them and then click Remove (from Ignore List)</translation>
    </message>
    <message>
        <source>Ignore List</source>
        <translation>Ignore List</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Here you can fine-tune many options.</source>
        <translation>Here you can fine-tune many options.</translation>
    </message>
    <message>
        <source>This includes the option to setup scheduled scans</source>
        <translation>This includes the option to setup scheduled scans</translation>
    </message>
    <message>
        <source>Standard Settings</source>
        <translation>Standard Settings</translation>
    </message>
    <message>
        <source>Ignore List</source>
        <translation>Ignore List</translation>
    </message>
    <message>
        <source>Scheduled Scan</source>
        <translation>Scheduled Scan</translation>
    </message>
    <message>
        <source>Check For Update</source>
        <translation>Check For Update</translation>
    </message>
    <message>
        <source>Here you can choose standard settings</source>
        <translation>Here you can choose standard settings</translation>
    </message>
    <message>
        <source>List of errors you do not wish to correct</source>
        <translation>List of errors you do not wish to correct</translation>
    </message>
    <message>
        <source>Next Scheduled Scan</source>
        <translation>Next Scheduled Scan</translation>
    </message>
    <message>
        <source>Checking For Update</source>
        <translation>Checking For Update</translation>
    </message>
    <message>
        <source>Update is available</source>
        <translation>Update is available</translation>
    </message>
    <message>
        <source>Latest version is Installed</source>
        <translation>Latest version is Installed</translation>
    </message>
</context>
<context>
    <name>SettingsScheduledScanPage</name>
    <message>
        <source>Scheduled Scan</source>
        <translation>Scheduled Scan</translation>
    </message>
    <message>
        <source>Here you can decide when your computer will be scanned</source>
        <translation>Here you can decide when your computer will be scanned</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Activate</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Daily</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Weekly</translation>
    </message>
    <message>
        <source>Monthly - The scan will be performed on the 1st day of the month</source>
        <translation>Monthly - The scan will be performed on the 1st day of the month</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>at time</source>
        <translation>at time</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>SettingsStandardPage</name>
    <message>
        <source>Standard Settings</source>
        <translation>Standard Settings</translation>
    </message>
    <message>
        <source>Here you choose your Standard Settings</source>
        <translation>Here you choose your Standard Settings</translation>
    </message>
    <message>
        <source>Choose language</source>
        <translation>Choose language</translation>
    </message>
    <message>
        <source>Close program after repair</source>
        <translation>Close program after repair</translation>
    </message>
    <message>
        <source>Minimize program while scanning for errors</source>
        <translation>Minimize program while scanning for errors</translation>
    </message>
    <message>
        <source>Minimize program to tray</source>
        <translation>Minimize program to tray</translation>
    </message>
    <message>
        <source>Repair errors automatically</source>
        <translation>Repair errors automatically</translation>
    </message>
    <message>
        <source>Create backup before repairing errors</source>
        <translation>Create backup before repairing errors</translation>
    </message>
    <message>
        <source>Check for update automatically</source>
        <translation>Check for update automatically</translation>
    </message>
    <message>
        <source>Reset settings</source>
        <translation>Reset settings</translation>
    </message>
    <message>
        <source>Repair until a new scan finds nothing more</source>
        <translation>Repair until a new scan finds nothing more</translation>
    </message>
</context>
</TS>
