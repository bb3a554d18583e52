<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Common</name>
    <message>
        <source>%1 cannot write to the folder %2. Start it as the user who owns the Wine prefix, or make the folder writable.</source>
        <translation>%1 kann nicht in den Ordner %2 schreiben. Starten Sie das Programm als der Benutzer, dem das Wine-Präfix gehört, oder machen Sie den Ordner beschreibbar.</translation>
    </message>
    <message>
        <source>Could not detect any system tray on the system</source>
        <translation>Auf dem System wurde kein Infobereich der Taskleiste gefunden</translation>
    </message>
    <message>
        <source>Cannot tell which Wine prefix to use because HOME is not set. Start the program with --wineprefix and the prefix folder.</source>
        <translation>Es lässt sich nicht bestimmen, welches Wine-Präfix verwendet werden soll, weil HOME nicht gesetzt ist. Starten Sie das Programm mit --wineprefix und dem Ordner des Präfixes.</translation>
    </message>
    <message>
        <source>There is no Wine prefix at %1. Create one with &quot;wineboot&quot; or start the program with --wineprefix and another folder.</source>
        <translation>Unter %1 gibt es kein Wine-Präfix. Legen Sie eines mit „wineboot“ an oder starten Sie das Programm mit --wineprefix und einem anderen Ordner.</translation>
    </message>
    <message>
        <source>The Wine prefix %1 cannot be used: %2</source>
        <translation>Das Wine-Präfix %1 kann nicht verwendet werden: %2</translation>
    </message>
    <message>
        <source>Cannot create the log file in %1.</source>
        <translation>Die Protokolldatei kann in %1 nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Broken COM entries</source>
        <translation>Fehlerhafte COM-Einträge</translation>
    </message>
    <message>
        <source>Broken Interface libraries</source>
        <translation>Fehlerhafte Schnittstellenbibliotheken</translation>
    </message>
    <message>
        <source>Broken Class entries</source>
        <translation>Fehlerhafte Klasseneinträge</translation>
    </message>
    <message>
        <source>Broken Uninstall entries</source>
        <translation>Fehlerhafte Deinstallationseinträge</translation>
    </message>
    <message>
        <source>Broken Font entries</source>
        <translation>Fehlerhafte Schriftarteinträge</translation>
    </message>
    <message>
        <source>Broken Shared libraries</source>
        <translation>Fehlerhafte gemeinsame Bibliotheken</translation>
    </message>
    <message>
        <source>Broken Search order of DLLs</source>
        <translation>Fehlerhafte Suchreihenfolge von DLLs</translation>
    </message>
    <message>
        <source>Broken Help entries</source>
        <translation>Fehlerhafte Hilfeeinträge</translation>
    </message>
    <message>
        <source>Broken Startup entries</source>
        <translation>Fehlerhafte Autostart-Einträge</translation>
    </message>
    <message>
        <source>Broken File Links</source>
        <translation>Fehlerhafte Dateiverknüpfungen</translation>
    </message>
    <message>
        <source>Missing File extensions</source>
        <translation>Fehlende Dateierweiterungen</translation>
    </message>
    <message>
        <source>Broken Network Shares</source>
        <translation>Fehlerhafte Netzwerkfreigaben</translation>
    </message>
    <message>
        <source>Broken sound schemes</source>
        <translation>Fehlerhafte Soundschemas</translation>
    </message>
    <message>
        <source>Broken File References</source>
        <translation>Fehlerhafte Dateiverweise</translation>
    </message>
    <message>
        <source>Unused Registry entries</source>
        <translation>Unbenutzte Registrierungseinträge</translation>
    </message>
    <message>
        <source>Not tested</source>
        <translation>Nicht geprüft</translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>Kritisch</translation>
    </message>
    <message>
        <source>Needs attention</source>
        <translation>Handlungsbedarf</translation>
    </message>
    <message>
        <source>Excellent</source>
        <translation>Ausgezeichnet</translation>
    </message>
    <message>
        <source>Please scan</source>
        <translation>Bitte prüfen</translation>
    </message>
    <message>
        <source>Repair needed</source>
        <translation>Reparatur erforderlich</translation>
    </message>
    <message>
        <source>No action required</source>
        <translation>Kein Handlungsbedarf</translation>
    </message>
    <message>
        <source>The registry could not be restored completely.</source>
        <translation>Die Registrierung konnte nicht vollständig wiederhergestellt werden.</translation>
    </message>
    <message>
        <source>This entry cannot be switched.</source>
        <translation>Dieser Eintrag kann nicht umgeschaltet werden.</translation>
    </message>
    <message>
        <source>Cannot create the registry key %1.</source>
        <translation>Der Registrierungsschlüssel %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Cannot write the registry key %1.</source>
        <translation>Der Registrierungsschlüssel %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Cannot remove the value %1 from %2.</source>
        <translation>Der Wert %1 kann nicht aus %2 entfernt werden.</translation>
    </message>
    <message>
        <source>The switched-off entry %1 has no record.</source>
        <translation>Zum ausgeschalteten Eintrag %1 gibt es keine Aufzeichnung.</translation>
    </message>
    <message>
        <source>Cannot open the registry key %1.</source>
        <translation>Der Registrierungsschlüssel %1 kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Cannot write the value %1 into %2.</source>
        <translation>Der Wert %1 kann nicht in %2 geschrieben werden.</translation>
    </message>
    <message>
        <source>The switched-off entry %1 is no longer in %2.</source>
        <translation>Der ausgeschaltete Eintrag %1 ist nicht mehr in %2.</translation>
    </message>
    <message>
        <source>Cannot delete the registry key %1.</source>
        <translation>Der Registrierungsschlüssel %1 kann nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>The shortcut %1 does not exist.</source>
        <translation>Die Verknüpfung %1 existiert nicht.</translation>
    </message>
    <message>
        <source>The Windows folder is unknown.</source>
        <translation>Der Windows-Ordner ist unbekannt.</translation>
    </message>
    <message>
        <source>Cannot create the folder %1.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Cannot move %1 to %2.</source>
        <translation>%1 kann nicht nach %2 verschoben werden.</translation>
    </message>
    <message>
        <source>The registry key %1 does not say where the shortcut was.</source>
        <translation>Der Registrierungsschlüssel %1 gibt nicht an, wo die Verknüpfung lag.</translation>
    </message>
    <message>
        <source>The saved shortcut %1 does not exist.</source>
        <translation>Die gesicherte Verknüpfung %1 existiert nicht.</translation>
    </message>
    <message>
        <source>%1 exists already.</source>
        <translation>%1 existiert bereits.</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Reverse Repair</source>
        <translation>Reparatur rückgängig</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Startup Programs</source>
        <translation>Autostart-Programme</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Cancel Scan</source>
        <translation>Scan abbrechen</translation>
    </message>
    <message>
        <source>Start Scan</source>
        <translation>Scan starten</translation>
    </message>
    <message>
        <source>Cancel Update</source>
        <translation>Update abbrechen</translation>
    </message>
    <message>
        <source>Check For Update</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Repairing</source>
        <translation>Reparatur läuft</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Scan läuft</translation>
    </message>
    <message>
        <source>Scanning Complete</source>
        <translation>Scan abgeschlossen</translation>
    </message>
    <message>
        <source>Errors found</source>
        <translation>Gefundene Fehler</translation>
    </message>
    <message>
        <source>Repairing Complete</source>
        <translation>Reparatur abgeschlossen</translation>
    </message>
    <message>
        <source>Errors removed</source>
        <translation>Behobene Fehler</translation>
    </message>
    <message>
        <source>Unable to create a backup. Repair canceled</source>
        <translation>Die Sicherung konnte nicht angelegt werden. Die Reparatur wurde abgebrochen</translation>
    </message>
    <message>
        <source>Update is available. Would you like to install the update?</source>
        <translation>Ein Update ist verfügbar. Möchten Sie das Update installieren?</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>%1 is not a shortcut in a start-up folder of this system, or its backup folder %2 lies outside it; it is left where it is.</source>
        <translation>%1 ist keine Verknüpfung in einem Autostart-Ordner dieses Systems, oder ihr Sicherungsordner %2 liegt außerhalb davon; sie bleibt, wo sie ist.</translation>
    </message>
    <message>
        <source>The registry key %1 would move %2 to %3; shortcuts move only between the start-up folders and their backup folder, so it is left where it is.</source>
        <translation>Der Registrierungsschlüssel %1 würde %2 nach %3 verschieben; Verknüpfungen werden nur zwischen den Autostart-Ordnern und ihrem Sicherungsordner verschoben, daher bleibt sie, wo sie ist.</translation>
    </message>
    <message>
        <source>Another PeakPace run is changing the data of this prefix; wait until it has finished, then try again.</source>
        <translation>Ein anderer PeakPace-Lauf ändert gerade die Daten dieses Präfixes; warten Sie, bis er beendet ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The data of this prefix cannot be changed: %1</source>
        <translation>Die Daten dieses Präfixes können nicht geändert werden: %1</translation>
    </message>
</context>
</TS>
