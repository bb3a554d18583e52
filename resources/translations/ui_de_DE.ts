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
        <source>Errors Found On Your Computer</source>
        <translation>Gefundene Fehler</translation>
    </message>
    <message>
        <source>Errors Not Repaired:</source>
        <translation>Nicht behobene Fehler:</translation>
    </message>
    <message>
        <source>Errors Repaired</source>
        <translation>Behobene Fehler</translation>
    </message>
    <message>
        <source>Move to Ignore List</source>
        <translation>In die Ignorierliste verschieben</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Total Errors Repaired:</source>
        <translation>Insgesamt behobene Fehler:</translation>
    </message>
    <message>
        <source>file not found: %1</source>
        <translation>Datei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>program not found: %1</source>
        <translation>Programm nicht gefunden: %1</translation>
    </message>
    <message>
        <source>font file not found: %1</source>
        <translation>Schriftdatei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>help file not found: %1</source>
        <translation>Hilfedatei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>folder not found</source>
        <translation>Ordner nicht gefunden</translation>
    </message>
    <message>
        <source>shared folder not found: %1</source>
        <translation>Freigegebener Ordner nicht gefunden: %1</translation>
    </message>
    <message>
        <source>class %1 has no server</source>
        <translation>Klasse %1 hat keinen Server</translation>
    </message>
    <message>
        <source>class %1 is not registered</source>
        <translation>Klasse %1 ist nicht registriert</translation>
    </message>
    <message>
        <source>application ID %1 is not registered</source>
        <translation>Anwendungs-ID %1 ist nicht registriert</translation>
    </message>
    <message>
        <source>type library %1 is not registered</source>
        <translation>Typbibliothek %1 ist nicht registriert</translation>
    </message>
    <message>
        <source>no file of type library %1 exists</source>
        <translation>Keine Datei der Typbibliothek %1 vorhanden</translation>
    </message>
    <message>
        <source>no type library named</source>
        <translation>Keine Typbibliothek angegeben</translation>
    </message>
    <message>
        <source>empty key</source>
        <translation>Leerer Schlüssel</translation>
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
        <source>Current User Items</source>
        <translation>Einträge des aktuellen Benutzers</translation>
    </message>
    <message>
        <source>All Users Items</source>
        <translation>Einträge aller Benutzer</translation>
    </message>
    <message>
        <source>Wine prefix</source>
        <translation>Wine-Präfix</translation>
    </message>
    <message>
        <source>No other Wine prefix found</source>
        <translation>Kein anderes Wine-Präfix gefunden</translation>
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
<context>
    <name>HomePage</name>
    <message>
        <source>Your PC status:</source>
        <translation>Status Ihres PCs:</translation>
    </message>
    <message>
        <source>Scan Now</source>
        <translation>Jetzt prüfen</translation>
    </message>
    <message>
        <source>Repair Now</source>
        <translation>Jetzt beheben</translation>
    </message>
    <message>
        <source>Latest News:</source>
        <translation>Neuigkeiten:</translation>
    </message>
    <message>
        <source>Scan your computer regularly to keep it running smoothly.</source>
        <translation>Prüfen Sie Ihren Computer regelmäßig, damit er reibungslos läuft.</translation>
    </message>
    <message>
        <source>Your PC has never been scanned</source>
        <translation>Noch nie geprüft</translation>
    </message>
    <message>
        <source>Latest scan:</source>
        <translation>Letzte Prüfung:</translation>
    </message>
    <message>
        <source>(Partial Scan)</source>
        <translation>(Teilprüfung)</translation>
    </message>
</context>
<context>
    <name>OptionsPage</name>
    <message>
        <source>These are the programs that start automatically when you turn on your computer. If you wish to stop a program from running at startup uncheck the box next to the program name and then press the Apply button.</source>
        <translation>Diese Programme starten automatisch, wenn Sie Ihren Computer einschalten. Wenn ein Programm nicht mehr beim Start ausgeführt werden soll, entfernen Sie das Häkchen neben dem Programmnamen und klicken Sie dann auf „Übernehmen“.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>These programs could not be switched:
%1</source>
        <translation>Diese Programme konnten nicht umgeschaltet werden:
%1</translation>
    </message>
</context>
<context>
    <name>PopupRepairDone</name>
    <message>
        <source>Congratulations!</source>
        <translation>Herzlichen Glückwunsch!</translation>
    </message>
    <message>
        <source>Your computer is now running at PeakPace</source>
        <translation>Ihr Computer läuft jetzt mit PeakPace</translation>
    </message>
    <message>
        <source>All errors were successfully repaired on your computer</source>
        <translation>Alle Fehler auf Ihrem Computer wurden erfolgreich behoben</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>PopupRepairProgress</name>
    <message>
        <source>Please wait while we repair your computer. All repairs will be backed up to enable you to revert to your old settings, if necessary.</source>
        <translation>Bitte warten Sie, während wir Ihren Computer reparieren. Alle Reparaturen werden gesichert, damit Sie bei Bedarf zu Ihren alten Einstellungen zurückkehren können.</translation>
    </message>
</context>
<context>
    <name>PopupStartup</name>
    <message>
        <source>CLICK BUTTON TO START SCAN</source>
        <translation>KLICKEN SIE, UM DIE PRÜFUNG ZU STARTEN</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Do not show this window at start up</source>
        <translation>Dieses Fenster beim Start nicht anzeigen</translation>
    </message>
</context>
<context>
    <name>ReverseRepairPage</name>
    <message>
        <source>Before we do any repair to your PC, we create a backup of the elements we propose to repair.</source>
        <translation>Bevor wir etwas an Ihrem PC reparieren, sichern wir die Einträge, die repariert werden sollen.</translation>
    </message>
    <message>
        <source>This means that you can always revert to your previous settings.</source>
        <translation>So können Sie jederzeit zu Ihren vorherigen Einstellungen zurückkehren.</translation>
    </message>
    <message>
        <source>If you want to restore your computer to a previous settings</source>
        <translation>Wenn Sie die vorherigen Einstellungen Ihres Computers wiederherstellen möchten,</translation>
    </message>
    <message>
        <source>click on the file name below and then click on the restore button</source>
        <translation>klicken Sie unten auf den Dateinamen und dann auf die Schaltfläche „Wiederherstellen“</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>The backup %1 could not be restored:
%2</source>
        <translation>Die Sicherung %1 konnte nicht wiederhergestellt werden:
%2</translation>
    </message>
</context>
<context>
    <name>ScanAdvancedPage</name>
    <message>
        <source>Advanced Scan</source>
        <translation>Erweiterte Prüfung</translation>
    </message>
    <message>
        <source>Here you can choose your own scanning options</source>
        <translation>Hier können Sie Ihre eigenen Prüfoptionen wählen</translation>
    </message>
    <message>
        <source>Select/Clear All</source>
        <translation>Alle aus-/abwählen</translation>
    </message>
    <message>
        <source>Cancel Scan</source>
        <translation>Prüfung abbrechen</translation>
    </message>
    <message>
        <source>Scan Now</source>
        <translation>Jetzt prüfen</translation>
    </message>
</context>
<context>
    <name>ScanCompletedPage</name>
    <message>
        <source>Scanning Completed</source>
        <translation>Prüfung abgeschlossen</translation>
    </message>
    <message>
        <source>Errors Found During Last Scan:</source>
        <translation>Bei der letzten Prüfung gefundene Fehler:</translation>
    </message>
    <message>
        <source>Your computer status</source>
        <translation>Status Ihres Computers</translation>
    </message>
    <message>
        <source>Repair Now</source>
        <translation>Jetzt beheben</translation>
    </message>
</context>
<context>
    <name>ScanPage</name>
    <message>
        <source>Standard Scan</source>
        <translation>Standardprüfung</translation>
    </message>
    <message>
        <source>Advanced Scan</source>
        <translation>Erweiterte Prüfung</translation>
    </message>
    <message>
        <source>Scan Now</source>
        <translation>Jetzt prüfen</translation>
    </message>
    <message>
        <source>Scans your computer&apos;s most common problem areas</source>
        <translation>Prüft die häufigsten Problembereiche Ihres Computers</translation>
    </message>
    <message>
        <source>Choose your own scanning options</source>
        <translation>Wählen Sie Ihre eigenen Prüfoptionen</translation>
    </message>
    <message>
        <source>Your PC has never been scanned</source>
        <translation>Noch nie geprüft</translation>
    </message>
    <message>
        <source>Latest scan:</source>
        <translation>Letzte Prüfung:</translation>
    </message>
</context>
<context>
    <name>ScanStandardPage</name>
    <message>
        <source>Standard Scan</source>
        <translation>Standardprüfung</translation>
    </message>
    <message>
        <source>Perform a complete scan of your system</source>
        <translation>Führen Sie eine vollständige Prüfung Ihres Systems durch</translation>
    </message>
    <message>
        <source>Cancel Scan</source>
        <translation>Prüfung abbrechen</translation>
    </message>
</context>
<context>
    <name>SettingsIgnoreListPage</name>
    <message>
        <source>Ignore list</source>
        <translation>Ignorierliste</translation>
    </message>
    <message>
        <source>Here is the list of errors that you have chosen not to correct.</source>
        <translation>Hier stehen die Fehler, die Sie nicht korrigieren lassen möchten.</translation>
    </message>
    <message>
        <source>If you wish to correct the errors at a future point in time, select them and then click Remove (from Ignore List)</source>
        <translation>Wenn die Fehler später doch korrigiert werden sollen, wählen Sie sie aus und klicken Sie auf „Entfernen“ (aus der Ignorierliste)</translation>
    </message>
    <message>
        <source>Ignore List</source>
        <translation>Ignorierliste</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Here you can fine-tune many options.</source>
        <translation>Hier können Sie viele Optionen genau einstellen.</translation>
    </message>
    <message>
        <source>This includes the option to setup scheduled scans</source>
        <translation>Dazu gehört auch der geplante Scan</translation>
    </message>
    <message>
        <source>Standard Settings</source>
        <translation>Standardeinstellungen</translation>
    </message>
    <message>
        <source>Ignore List</source>
        <translation>Ignorierliste</translation>
    </message>
    <message>
        <source>Scheduled Scan</source>
        <translation>Geplanter Scan</translation>
    </message>
    <message>
        <source>Check For Update</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Here you can choose standard settings</source>
        <translation>Hier wählen Sie die Standardeinstellungen</translation>
    </message>
    <message>
        <source>List of errors you do not wish to correct</source>
        <translation>Liste der Fehler, die Sie nicht korrigieren möchten</translation>
    </message>
    <message>
        <source>Next Scheduled Scan</source>
        <translation>Nächster geplanter Scan</translation>
    </message>
    <message>
        <source>Checking For Update</source>
        <translation>Suche nach Updates</translation>
    </message>
    <message>
        <source>Update is available</source>
        <translation>Ein Update ist verfügbar</translation>
    </message>
    <message>
        <source>Latest version is Installed</source>
        <translation>Die neueste Version ist installiert</translation>
    </message>
</context>
<context>
    <name>SettingsScheduledScanPage</name>
    <message>
        <source>Scheduled Scan</source>
        <translation>Geplanter Scan</translation>
    </message>
    <message>
        <source>Here you can decide when your computer will be scanned</source>
        <translation>Hier legen Sie fest, wann Ihr Computer geprüft wird</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Wöchentlich</translation>
    </message>
    <message>
        <source>Monthly - The scan will be performed on the 1st day of the month</source>
        <translation>Monatlich – der Scan erfolgt am 1. Tag des Monats</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>at time</source>
        <translation>um</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
</context>
<context>
    <name>SettingsStandardPage</name>
    <message>
        <source>Standard Settings</source>
        <translation>Standardeinstellungen</translation>
    </message>
    <message>
        <source>Here you choose your Standard Settings</source>
        <translation>Hier wählen Sie Ihre Standardeinstellungen</translation>
    </message>
    <message>
        <source>Choose language</source>
        <translation>Sprache wählen</translation>
    </message>
    <message>
        <source>Close program after repair</source>
        <translation>Programm nach der Reparatur schließen</translation>
    </message>
    <message>
        <source>Minimize program while scanning for errors</source>
        <translation>Programm während der Fehlersuche minimieren</translation>
    </message>
    <message>
        <source>Minimize program to tray</source>
        <translation>Programm in den Infobereich minimieren</translation>
    </message>
    <message>
        <source>Repair errors automatically</source>
        <translation>Fehler automatisch reparieren</translation>
    </message>
    <message>
        <source>Create backup before repairing errors</source>
        <translation>Vor der Reparatur eine Sicherung anlegen</translation>
    </message>
    <message>
        <source>Check for update automatically</source>
        <translation>Automatisch nach Updates suchen</translation>
    </message>
    <message>
        <source>Reset settings</source>
        <translation>Einstellungen zurücksetzen</translation>
    </message>
    <message>
        <source>Repair until a new scan finds nothing more</source>
        <translation>Reparieren, bis ein neuer Scan nichts mehr findet</translation>
    </message>
</context>
</TS>
