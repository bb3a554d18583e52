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
        <source>%1 is not a shortcut in a start-up folder of this system, or its backup folder %2 lies outside it; it is left where it is.</source>
        <translation>%1 is not a shortcut in a start-up folder of this system, or its backup folder %2 lies outside it; it is left where it is.</translation>
    </message>
    <message>
        <source>The registry key %1 would move %2 to %3; shortcuts move only between the start-up folders and their backup folder, so it is left where it is.</source>
        <translation>The registry key %1 would move %2 to %3; shortcuts move only between the start-up folders and their backup folder, so it is left where it is.</translation>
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
</TS>
