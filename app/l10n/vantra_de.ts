<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ConnectionStatus</name>
    <message>
        <location filename="../common/widgets/ConnectionStatus.qml" line="29"/>
        <location filename="../common/widgets/connection_status.cpp" line="12"/>
        <source>Failed to connect to the Vantra server.</source>
        <translation>Verbindung zum Vantra-Server fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Connection restored</source>
        <translation>Verbindung wiederhergestellt</translation>
    </message>
</context>
<context>
    <name>DialogHost</name>
    <message>
        <location filename="../qml/DialogHost.qml" line="138"/>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <location filename="../qml/DialogHost.qml" line="144"/>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <location filename="../qml/DialogHost.qml" line="150"/>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <location filename="../qml/DialogHost.qml" line="150"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ExitConfirmationWrapper</name>
    <message>
        <location filename="../common/exit_confirmation.cpp" line="33"/>
        <source>Confirm Exit</source>
        <translation>Anwendung Verlassen?</translation>
    </message>
    <message>
        <location filename="../common/exit_confirmation.cpp" line="34"/>
        <source>Are you sure you want to exit the app?</source>
        <translation>Sind Sie sicher, dass Sie die Anwendung verlassen möchten?</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>No system keyring available — credentials and settings cannot be kept</source>
        <translation>Kein System-Schlüsselbund verfügbar – Zugangsdaten und Einstellungen können nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>E‑Mail-Adresse</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Save credentials</source>
        <translation>Anmeldedaten merken</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>Passwort vergessen?</translation>
    </message>
    <message>
        <source>Your login credentials are not correct.</source>
        <translation>Die Anmeldedaten sind fehlerhaft.</translation>
    </message>
    <message>
        <source>This user is deactivated,</source>
        <translation>Dieser Benutzer ist deaktiviert.</translation>
    </message>
    <message>
        <source>Your account needs details that cannot be entered here. Please contact your administrator.</source>
        <translation>Ihr Konto benötigt Angaben, die hier nicht eingegeben werden können. Bitte wenden Sie sich an Ihre Administration.</translation>
    </message>
    <message>
        <source>The app is outdated. Please update to the most recent version.</source>
        <translation>Die App ist veraltet. Bitte aktualisieren Sie auf die neuste Version.</translation>
    </message>
    <message>
        <source>The app is not compatible with the currently selected server.</source>
        <translation>Die App ist mit dem aktuell ausgewählten Server nicht kompatibel.</translation>
    </message>
    <message>
        <source>Failed to connect to server. Please check your network connection.</source>
        <translation>Verbindung zum Server fehlgeschlagen. Prüfen Sie Ihre Netzwerkverbindung.</translation>
    </message>
    <message>
        <source>For security reasons, you have to reset your password before performing further actions.</source>
        <translation>Aus Sicherheitsgründen müssen Sie Ihr Passwort zurücksetzen.</translation>
    </message>
    <message>
        <source>Unable to connect to server '%1'. Please check your network connection and app settings. Then try again.</source>
        <translation>Verbindung zum Server '%1' nicht möglich. Bitte überprüfen Sie Ihre Netzwerkverbindung und App-Einstellungen und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>An error occurred</source>
        <translation>Es ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>The password was changed successfully. Please log in again.</source>
        <translation>Das Passwort wurde erfolgreich geändert. Bitte melden Sie sich erneut an.</translation>
    </message>
</context>
<context>
    <name>SystemSettingsDialog</name>
    <message>
        <location filename="../pages/system_settings/SystemSettingsDialog.qml" line="16"/>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/SystemSettingsDialog.qml" line="86"/>
        <source>&lt;IP/address&gt;:&lt;port&gt;</source>
        <translation>&lt;IP/Adresse&gt;:&lt;Port&gt;</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/SystemSettingsDialog.qml" line="91"/>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/SystemSettingsDialog.qml" line="118"/>
        <source>Server URL</source>
        <translation>Server-URL</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/SystemSettingsDialog.qml" line="146"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/system_settings_controller.cpp" line="65"/>
        <source>Proxy settings reset. Could not establish a connection. Proxy: &apos;%1&apos;</source>
        <translation>Proxy-Einstellungen zurückgesetzt. Es konnte keine Verbindung aufgebaut werden. Proxy: &apos;%1&apos;</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/system_settings_controller.cpp" line="72"/>
        <source>Connection to Vantra server with URL &apos;%1&apos; failed. Please check the server URL and try again.</source>
        <translation>Verbindung zum Vantra-Server mit URL &apos;%1&apos; ist fehlgeschlagen. Bitte überprüfen Sie die Server-URL und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/system_settings_controller.cpp" line="79"/>
        <source>Proxy authentication is only supported by the web client. </source>
        <translation>Proxy-Authentifizierung wird nur vom Web-Client unterstützt. </translation>
    </message>
    <message>
        <location filename="../pages/system_settings/system_settings_controller.cpp" line="84"/>
        <source>Click here to open the web client!</source>
        <translation>Klicken Sie hier, um den Web-Client zu öffnen!</translation>
    </message>
</context>
<context>
    <name>SituationCard</name>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Nicht verfügbar</translation>
    </message>
    <message>
        <source>&lt;none&gt;</source>
        <comment>masculine</comment>
        <translation>&lt;keiner&gt;</translation>
    </message>
    <message>
        <source>&lt;none&gt;</source>
        <comment>feminine</comment>
        <translation>&lt;keine&gt;</translation>
    </message>
    <message>
        <source>Details for </source>
        <translation>Details zu </translation>
    </message>
    <message>
        <source>Situation state</source>
        <translation>Lagestatus</translation>
    </message>
    <message>
        <source>Last state change</source>
        <translation>Letzter Statusübergang</translation>
    </message>
    <message>
        <source>Situation index</source>
        <translation>Lageindex</translation>
    </message>
    <message>
        <source>Last value change</source>
        <translation>Letzte Wertänderung</translation>
    </message>
    <message>
        <source>Evaluation message</source>
        <translation>Auswertungsmeldung</translation>
    </message>
    <message>
        <source>Last evaluation</source>
        <translation>Letzte Auswertung</translation>
    </message>
</context>
<context>
    <name>FactorStatusInfoIconWithTooltip</name>
    <message>
        <source>There are no child factors in this factor group. Situation index calculation not possible.</source>
        <translation>Die Faktorgruppe besitzt keine untergeordneten Faktoren. Die Ermittlung eines Lageindex ist nicht möglich.</translation>
    </message>
    <message>
        <source>At least one child factor is missing. They are ignored in this situation index calculation.</source>
        <translation>Ein oder mehrere untergeordnete Faktoren fehlen. Diese wurden bei der Ermittlung des Lageindex ignoriert.</translation>
    </message>
    <message>
        <source>The situation index calculation of at least one child factor could not be fetched. They are ignored in this situation index calculation.</source>
        <translation>Der Lageindex von einem oder mehreren untergeordneten Faktoren konnte nicht ermittelt werden. Diese wurden bei der Ermittlung des Lageindex ignoriert.</translation>
    </message>
    <message>
        <source>All child factors are missing or have an invalid situation index. Situation index calculation is not possible.</source>
        <translation>Alle untergeordneten Faktoren fehlen oder haben einen ungültigen Lageindex. Die Ermittlung eines Lageindex ist nicht möglich.</translation>
    </message>
    <message>
        <source>MeasurementId is missing. Situation index calculation is not possible.</source>
        <translation>Der im Faktor verwendete Messwert (measurementId) ist nicht verfügbar. Die Ermittlung eines Lageindex ist nicht möglich.</translation>
    </message>
    <message>
        <source>There are multiple entries  with this measurementId. Situation index calculation is not possible.</source>
        <translation>Es existieren mehrere Messwerte für diesen Faktor. Die Ermittlung eines Lageindex ist nicht möglich.</translation>
    </message>
    <message>
        <source>Situation index calculation is not possible. There is probably a configuration error e.g. regarding the FilterExpression or EvaluationExpression.</source>
        <translation>Die Ermittlung eines Lageindex ist nicht möglich. Vermutlich handelt es sich um einen Konfigurationsfehler z. B. bezüglich FilterExpression oder EvaluationExpression.</translation>
    </message>
    <message>
        <source>Parser error: Area could not be parsed correctly. Please check logs for more information.</source>
        <translation>Parser-Error: Gebiet konnte nicht korrekt geparst werden. Für weitere Informationen bitte Logs anschauen.</translation>
    </message>
</context>
<context>
    <name>SignalTable</name>
    <message>
        <source>Error: Missing value</source>
        <translation>Error: Fehlender Wert</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Kategorien</translation>
    </message>
    <message>
        <source>Impact</source>
        <translation>Auswirkung</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Start time</source>
        <translation>Startzeitpunkt</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>Endzeitpunkt</translation>
    </message>
    <message>
        <source>Measurement value</source>
        <translation>Messwert</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Signal ID</source>
        <translation>Signal-ID</translation>
    </message>
    <message>
        <source>Connector ID</source>
        <translation>Connector-ID</translation>
    </message>
    <message>
        <source>Signal type</source>
        <translation>Signal-Typ</translation>
    </message>
    <message>
        <source>Signal subtype</source>
        <translation>Signal-Untertyp</translation>
    </message>
    <message>
        <source>Creation time</source>
        <translation>Erstellungsdatum</translation>
    </message>
    <message>
        <source>Last update time</source>
        <translation>Letztes Update</translation>
    </message>
    <message>
        <source>Retirement time</source>
        <translation>Ablaufdatum</translation>
    </message>
</context>
<context>
    <name>SituationView</name>
    <message>
        <source>No data available</source>
        <translation>Keine Daten verfügbar</translation>
    </message>
    <message>
        <source>Offline — data from %1</source>
        <translation>Offline – Daten von %1</translation>
    </message>
    <message>
        <source>No current warnings.</source>
        <translation>Keine aktuellen Warnungen.</translation>
    </message>
    <message>
        <source>Index trend of the session</source>
        <translation>Indexverlauf der Sitzung</translation>
    </message>
</context>
<context>
    <name>AllAreasPage</name>
    <message>
        <source>Filter areas...</source>
        <translation>Gebiete filtern...</translation>
    </message>
</context>
<context>
    <name>DashboardPage</name>
    <message>
        <source>Situation</source>
        <translation>Lage</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Karte</translation>
    </message>
    <message>
        <source>Select area</source>
        <translation>Gebiet wählen</translation>
    </message>
</context>
<context>
    <name>UserManagementPage</name>
    <message>
        <source>An error occurred</source>
        <translation>Es ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/UserManagementPage.qml" line="48"/>
        <source>User management</source>
        <translation>Benutzerverwaltung</translation>
    </message>
    <message>
        <location filename="../pages/user_management/UserManagementPage.qml" line="217"/>
        <source>Managed Group</source>
        <translation>Zu verwaltende Gruppe</translation>
    </message>
    <message>
        <location filename="../pages/user_management/UserManagementPage.qml" line="279"/>
        <source>Filter Users</source>
        <translation>Benutzer filtern</translation>
    </message>
    <message>
        <location filename="../pages/user_management/UserManagementPage.qml" line="327"/>
        <location filename="../pages/user_management/user_management_page.cpp" line="430"/>
        <source>Remove User</source>
        <translation>Benutzer entfernen</translation>
    </message>
    <message>
        <location filename="../pages/user_management/UserManagementPage.qml" line="432"/>
        <source>Add user</source>
        <translation>Benutzer hinzufügen</translation>
    </message>
    <message>
        <location filename="../pages/user_management/UserManagementPage.qml" line="433"/>
        <source>E-mail Adress</source>
        <translation>E‑Mail-Adresse</translation>
    </message>
    <message>
        <location filename="../pages/user_management/UserManagementPage.qml" line="493"/>
        <source>Adds users to a group.</source>
        <translation>Fügt die angegebenen Benutzer der Gruppe hinzu.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="255"/>
        <source>You may not manage groups.</source>
        <translation>Sie dürfen keine Gruppen verwalten.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="258"/>
        <source>You are missing the privilege to manage this group.</source>
        <translation>Ihnen fehlt die Berechtigung diese Gruppe zu verwalten.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="287"/>
        <source>The group does not contain users.</source>
        <translation>Die Gruppe enthält keine Benutzer.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="290"/>
        <source>No users match the current filter.</source>
        <translation>Keine Benutzer entsprechen dem aktuellen Filter.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="307"/>
        <source>You may add multiple users at once separating their e-mail adress with space, comma, tab, linebreak or semicolon.</source>
        <translation>Sie können mehrere Benutzer gleichzeitig hinzufügen, indem Sie die E‑Mail-Adressen mit Leerzeichen, Komma, Tab, Zeilenumbruch oder Semikolon trennen.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="311"/>
        <source>If a user does not have a Vantra account yet a registration invitation will be sent to the e-mail address.</source>
        <translation>Wenn ein Benutzer noch kein Vantra-Konto hat, wird eine Registrierungseinladung versendet.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="314"/>
        <source>Invitations are valid for 180 days.</source>
        <translation>Einladungen sind 180 Tage gültig.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="375"/>
        <source>&apos;%1&apos; is not a valid e-mail address.</source>
        <translation>&apos;%1&apos; ist keine gültige E‑Mail-Adresse.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="386"/>
        <source>Add User</source>
        <translation>Benutzer hinzufügen</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="388"/>
        <source>Do you want to add user %1 to group %2?</source>
        <translation>Möchten Sie Benutzer %1 der Gruppe %2 hinzufügen?</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="390"/>
        <source>Do you want to add %1 users to group %2?</source>
        <translation>Möchten Sie %1 Benutzer der Gruppe %2 hinzufügen?</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="409"/>
        <source>Failed to add the following users:</source>
        <translation>Das Hinzufügen folgender Benutzer ist fehlgeschlagen:</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="432"/>
        <source>Do you want to remove user %1 from group %2?</source>
        <translation>Möchten Sie Benutzer %1 aus der Gruppe %2 entfernen?</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="434"/>
        <source>Do you want to remove %1 users from group %2?</source>
        <translation>Möchten Sie %1 Benutzer aus der Gruppe %2 entfernen?</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="453"/>
        <source>Failed to remove the following users:</source>
        <translation>Das Entfernen folgender Benutzer ist fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Member added.</source>
        <translation>Mitglied hinzugefügt.</translation>
    </message>
    <message>
        <source>%1 members added.</source>
        <translation>%1 Mitglieder hinzugefügt.</translation>
    </message>
</context>
<context>
    <name>MapView</name>
    <message>
        <location filename="../pages/map/map_view.cpp" line="421"/>
        <source>Federal Agency for Cartography and Geodesy</source>
        <translation>Bundesamt für Kartographie und Geodäsie</translation>
    </message>
    <message>
        <location filename="../pages/map/map_view.cpp" line="422"/>
        <source>Used modified data </source>
        <translation>In abgewandelter Form verwendete Daten von</translation>
    </message>
    <message>
        <location filename="../pages/map/map_view.cpp" line="424"/>
        <source>Data licence Germany – attribution – Version 2.0</source>
        <translation>Datenlizenz Deutschland - Namensnennung - Version 2.0</translation>
    </message>
</context>
<context>
    <name>SituationData</name>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="345"/>
        <source>Not available</source>
        <translation>Nicht verfügbar</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="348"/>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="350"/>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="352"/>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="369"/>
        <source>%1 d</source>
        <translation>%1 Tg.</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="371"/>
        <source>%1 min</source>
        <translation>%1 Min.</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="372"/>
        <source>%1 h</source>
        <translation>%1 Std.</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>No system keyring available: these settings last only until Vantra is closed.</source>
        <translation>Kein System-Schlüsselbund verfügbar: Diese Einstellungen gelten nur, bis Vantra beendet wird.</translation>
    </message>
    <message>
        <source>Desktop notifications</source>
        <translation>Desktop-Benachrichtigungen</translation>
    </message>
    <message>
        <source>Local settings</source>
        <translation>Lokale Einstellungen</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>System language</source>
        <translation>Systemsprache</translation>
    </message>
    <message>
        <source>Color scheme</source>
        <translation>Farbschema</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message>
        <source>Situation</source>
        <translation>Lage</translation>
    </message>
    <message>
        <source>Highlight situation state changes</source>
        <translation>Änderungen Lagestatus hervorheben</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbig</translation>
    </message>
    <message>
        <source>Bold type</source>
        <translation>Fettschrift</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Highlight situation index changes</source>
        <translation>Änderungen Lageindex hervorheben</translation>
    </message>
    <message>
        <source>Pulse</source>
        <translation>Pulsieren</translation>
    </message>
</context>
<context>
    <name>vantra::SettingsPageController</name>
    <message>
        <source>Bold type</source>
        <translation>Fettschrift</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 Min.</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbig</translation>
    </message>
    <message>
        <source>Pulse</source>
        <translation>Pulsieren</translation>
    </message>
    <message>
        <source>System language</source>
        <translation>Systemsprache</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Hell</translation>
    </message>
</context>
<context>
    <name>ManageAccountPage</name>
    <message>
        <source>Account management</source>
        <translation>Kontoverwaltung</translation>
    </message>
    <message>
        <source>Phone number</source>
        <translation>Telefonnummer</translation>
    </message>
    <message>
        <source>Home area</source>
        <translation>Heimatgebiet</translation>
    </message>
    <message>
        <source>Change password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Multi-factor authentification</source>
        <translation>Multi-Faktor-Authentifizierung</translation>
    </message>
    <message>
        <source>SMS multi-factor authentification</source>
        <translation>SMS-Authentifizierung</translation>
    </message>
    <message>
        <source>Authenticator multi-factor authentification</source>
        <translation>Authentifikator-Authentifizierung</translation>
    </message>
    <message>
        <source>No multi-factor authentification</source>
        <translation>Keine Multi-Faktor-Authentifizierung</translation>
    </message>
    <message>
        <source>Log out all devices</source>
        <translation>Auf allen Geräten abmelden</translation>
    </message>
    <message>
        <source>Not provided</source>
        <translation>Nicht angegeben</translation>
    </message>
    <message>
        <source>Set your home area!</source>
        <translation>Setzen Sie Ihr Heimatgebiet!</translation>
    </message>
    <message>
        <source>Home area selection</source>
        <translation>Heimatgebietsauswahl</translation>
    </message>
    <message>
        <source>Home Area cannot be changed because account settings could not be fully loaded. Please logout and login again.</source>
        <translation>Das Heimatgebiet kann nicht geändert werden, weil die Kontoeinstellungen nicht vollständig geladen werden konnten. Bitte melden Sie sich ab und wieder an.</translation>
    </message>
    <message>
        <source>Your home area was set. It may take up to a few minutes for the changes to take effect.</source>
        <translation>Ihr Heimatgebiet wurde gesetzt. Es kann bis zu einigen Minuten dauern, bis sich die Änderungen auswirken.</translation>
    </message>
    <message>
        <source>Failed to set home area. Please try again later!</source>
        <translation>Setzen des Heimatgebiets fehlgeschlagen. Bitte versuchen Sie es später erneut!</translation>
    </message>
    <message>
        <source>To use this feature, you must verify your phone number.</source>
        <translation>Um diese Funktion zu nutzen, müssen Sie Ihre Telefonnummer bestätigen.</translation>
    </message>
    <message>
        <source>An error occurred. SMS authentication could not be activated.</source>
        <translation>Es ist ein Fehler aufgetreten. SMS-Authentifizierung konnte nicht aktiviert werden.</translation>
    </message>
    <message>
        <source>This feature is currently not available.</source>
        <translation>Die Funktion ist zur Zeit nicht verfügbar.</translation>
    </message>
    <message>
        <source>Do you really want to deactivate multi-factor authentification?</source>
        <translation>Wollen Sie Multi-Faktor-Authentifizierung wirklich deaktivieren?</translation>
    </message>
    <message>
        <source>Would you like to log out on all devices from Vantra?</source>
        <translation>Möchten Sie sich auf allen Geräten bei Vantra abmelden?</translation>
    </message>
    <message>
        <source>Logout from all devices was successful. You will be logged out now.</source>
        <translation>Die Abmeldung auf allen Geräten war erfolgreich. Sie werden jetzt abgemeldet.</translation>
    </message>
    <message>
        <source>Logging out on all devices failed. Please try again later.</source>
        <translation>Die Abmeldung auf allen Geräten ist fehlgeschlagen. Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>via SMS</source>
        <translation>via SMS</translation>
    </message>
    <message>
        <source>via authenticator</source>
        <translation>via Authenticator</translation>
    </message>
    <message>
        <source>deactivated</source>
        <translation>Deaktiviert</translation>
    </message>
</context>
<context>
    <name>vantra::ChangePasswordDialogController</name>
    <message>
        <source>The passwords do not match.</source>
        <translation>Die Passwörter stimmen nicht überein.</translation>
    </message>
    <message>
        <source>The password was changed successfully.</source>
        <translation>Das Passwort wurde erfolgreich geändert.</translation>
    </message>
</context>
<context>
    <name>vantra::ChangePhoneNumberDialogController</name>
    <message>
        <source>The provided phone number format is invalid.</source>
        <translation>Die angegebene Telefonnummer hat ein ungültiges Format.</translation>
    </message>
    <message>
        <source>Not specified</source>
        <translation>Keine Angabe</translation>
    </message>
</context>
<context>
    <name>vantra::VerifyPhoneNumberDialogController</name>
    <message>
        <source>Please provide the verification code.</source>
        <translation>Bitte geben Sie den Bestätigungscode ein.</translation>
    </message>
    <message>
        <source>The provided verification code is invalid.</source>
        <translation>Der angegebene Bestätigungscode ist ungültig.</translation>
    </message>
</context>
<context>
    <name>vantra::RegisterSoftwareAuthenticatorDialogController</name>
    <message>
        <source>Please provide the multi-factor authentication code.</source>
        <translation>Bitte geben Sie den Multi-Faktor-Authentifizierungs-Code ein.</translation>
    </message>
    <message>
        <source>The provided code is invalid. Please check the code and try again.</source>
        <translation>Der eingegebene Code ist ungültig. Bitte überprüfen Sie den Code und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Failed to connect to authentication server. Multi-factor authentication could not be activated.</source>
        <translation>Verbindung zum Authentifizierungsserver fehlgeschlagen. Multi-Faktor-Authentifizierung konnte nicht aktiviert werden.</translation>
    </message>
    <message>
        <source>An error occurred. Multi-factor authentication could not be activated.</source>
        <translation>Es ist ein Fehler aufgetreten. Multi-Faktor-Authentifizierung konnte nicht aktiviert werden.</translation>
    </message>
</context>
<context>
    <name>AccountDialogFrame</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ChangePasswordDialog</name>
    <message>
        <source>Change password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Current password</source>
        <translation>Altes Passwort</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Neues Passwort</translation>
    </message>
    <message>
        <source>Confirm new password</source>
        <translation>Neues Passwort bestätigen</translation>
    </message>
    <message>
        <source>Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.</source>
        <translation>Passwörter müssen mindestens 8 Zeichen lang sein und Großbuchstaben, Kleinbuchstaben, Zahlen und Sonderzeichen enthalten.</translation>
    </message>
</context>
<context>
    <name>ChangePhoneNumberDialog</name>
    <message>
        <source>Phone number</source>
        <translation>Telefonnummer</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Verifizieren</translation>
    </message>
    <message>
        <source>Current phone number</source>
        <translation>Aktuelle Telefonnummer</translation>
    </message>
    <message>
        <source>New phone number</source>
        <translation>Neue Telefonnummer</translation>
    </message>
</context>
<context>
    <name>VerifyPhoneNumberDialog</name>
    <message>
        <source>Verify phone number</source>
        <translation>Telefonnummer bestätigen</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>Bestätigungscode</translation>
    </message>
</context>
<context>
    <name>RegisterSoftwareAuthenticatorDialog</name>
    <message>
        <source>Register your authenticator</source>
        <translation>Registrieren Sie Ihren Authentifikator</translation>
    </message>
    <message>
        <source>For multi-factor authentification, you can use software authenticators like </source>
        <translation>Für Multi-Faktor-Authentifizierung können Sie Software-Authenticator wie den </translation>
    </message>
    <message>
        <source> or some other authentification tool.</source>
        <translation> oder ein anderes Authentifizierungstool verwenden.</translation>
    </message>
    <message>
        <source>Scan this QR code with your authenticator app, or copy the code below.</source>
        <translation>Scannen Sie diesen QR-Code mit Ihrer Authentifizierungs-App oder kopieren Sie den unten stehenden Code.</translation>
    </message>
    <message>
        <source>MFA code (XXX XXX)</source>
        <translation>MFA-Code (XXX XXX)</translation>
    </message>
</context>
<context>
    <name>AccountService</name>
    <message>
        <source>Your home area is not set!</source>
        <translation>Ihr Heimatgebiet ist nicht gesetzt!</translation>
    </message>
    <message>
        <source>set it now</source>
        <translation>jetzt setzen</translation>
    </message>
</context>
<context>
    <name>NotificationConfigurationArea</name>
    <message>
        <source>Alerts: situation status yellow and red</source>
        <translation>Warnungen: Lagestatus Gelb und Rot</translation>
    </message>
    <message>
        <source>Alerts: situation status red</source>
        <translation>Warnungen: Lagestatus Rot</translation>
    </message>
    <message>
        <source>Alerts: off</source>
        <translation>Warnungen: aus</translation>
    </message>
    <message>
        <source>Here you can specify which alerts you want to receive for this area:
- Situation status red: critical situation
- Situation status yellow: tense situation</source>
        <translation>Hier können Sie einstellen, ab welchem Lagestatus Sie Benachrichtigungen für dieses Gebiet erhalten wollen:
- Lagestatus Rot: kritische Situation
- Lagestatus Gelb: angespannte Situation</translation>
    </message>
    <message>
        <source>Also receive all-clears</source>
        <translation>Auch Entwarnungen erhalten</translation>
    </message>
    <message>
        <source>Receive notifications as soon as the above situation statuses are no longer active.</source>
        <translation>Erhalten Sie Benachrichtigungen, sobald die oben eingestellten Lagestatus nicht mehr aktiv sind.</translation>
    </message>
</context>
<context>
    <name>NotificationConfigurationPage</name>
    <message>
        <source>Alerts</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>Failed to load account settings. Please logout and login again.</source>
        <translation>Die Kontoeinstellungen konnten nicht geladen werden. Bitte melden Sie sich ab und wieder an.</translation>
    </message>
    <message>
        <source>Area alerts</source>
        <translation>Gebietswarnungen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Select areas</source>
        <translation>Gebiete wählen</translation>
    </message>
    <message>
        <source>Unsaved Changes</source>
        <translation>Nicht gespeicherte Änderungen</translation>
    </message>
    <message>
        <source>Your changes could not be saved. Are you sure you want to leave this page?</source>
        <translation>Ihre Änderungen konnten nicht gespeichert werden. Sind Sie sicher, dass Sie diese Seite verlassen möchten?</translation>
    </message>
</context>
<context>
    <name>LoginInProgressPage</name>
    <message>
        <source>Enter MFA code</source>
        <translation>MFA-Code eingeben</translation>
    </message>
    <message>
        <source>MFA Code</source>
        <translation>MFA-Code</translation>
    </message>
    <message>
        <source>Enter new password</source>
        <translation>Neues Passwort eingeben</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Neues Passwort</translation>
    </message>
    <message>
        <source>Repeat new password</source>
        <translation>Neues Passwort wiederholen</translation>
    </message>
    <message>
        <source>Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.</source>
        <translation>Passwörter müssen mindestens 8 Zeichen lang sein und Großbuchstaben, Kleinbuchstaben, Zahlen und Sonderzeichen enthalten.</translation>
    </message>
    <message>
        <source>Enter verification code</source>
        <translation>Bestätigungscode eingeben</translation>
    </message>
    <message>
        <source>Please enter the verification code we sent to your e-mail address.</source>
        <translation>Bitte geben Sie den Bestätigungscode ein, den wir an Ihre E‑Mail-Adresse geschickt haben.</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>Bestätigungscode</translation>
    </message>
    <message>
        <source>You did not receive an e-mail?</source>
        <translation>Sie haben keine E‑Mail bekommen?</translation>
    </message>
    <message>
        <source>Send code again</source>
        <translation> Code erneut senden</translation>
    </message>
    <message>
        <source>Confirm password reset</source>
        <translation>Passwort zurücksetzen bestätigen</translation>
    </message>
    <message>
        <source>Please enter your new password and the verification code you received via e-mail.</source>
        <translation>Bitte geben Sie Ihr neues Passwort ein und den Bestätigungscode, den Sie per E‑Mail erhalten haben.</translation>
    </message>
    <message>
        <source>The code you entered is invalid. Please check the code and try again.</source>
        <translation>Der eingegebene Code ist ungültig. Bitte überprüfen Sie den Code und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Please enter and confirm your new password.</source>
        <translation>Bitte geben Sie Ihr neues Passwort ein und bestätigen Sie es.</translation>
    </message>
    <message>
        <source>The code has expired. A new code has been sent to your e-mail address.</source>
        <translation>Der Code ist abgelaufen. Ein neuer Code wurde an Ihre E‑Mail-Adresse geschickt.</translation>
    </message>
    <message>
        <source>A new code has been sent.</source>
        <translation>Ein neuer Code wurde gesendet.</translation>
    </message>
    <message>
        <source>Account confirmed. Please log in.</source>
        <translation>Konto bestätigt. Bitte melden Sie sich an.</translation>
    </message>
</context>
<context>
    <name>SignInDialogFrame</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>PasswordReset</name>
    <message>
        <source>The passwords have to match.</source>
        <translation>Die Passwörter müssen übereinstimmen.</translation>
    </message>
    <message>
        <source>Please enter a valid e-mail address</source>
        <translation>Bitte geben Sie eine gültige E‑Mail-Adresse ein.</translation>
    </message>
    <message>
        <source>The verification code is invalid. Please try again.</source>
        <translation>Der Bestätigungscode ist ungültig. Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>StartResetPasswordDialog</name>
    <message>
        <source>Reset password</source>
        <translation>Passwort zurücksetzen</translation>
    </message>
    <message>
        <source>To reset your password, we require your e-mail address.</source>
        <translation>Um Ihr Passwort zurückzusetzen, benötigen wir Ihre E‑Mail-Adresse.</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>E‑Mail-Adresse</translation>
    </message>
</context>
<context>
    <name>FinishResetPasswordDialog</name>
    <message>
        <source>Finish password reset</source>
        <translation>Passwort zurücksetzen abschließen</translation>
    </message>
    <message>
        <source>Please enter your new password and the verification code you received via e-mail.</source>
        <translation>Bitte geben Sie Ihr neues Passwort ein und den Bestätigungscode, den Sie per E‑Mail erhalten haben.</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Neues Passwort</translation>
    </message>
    <message>
        <source>Repeat new password</source>
        <translation>Neues Passwort wiederholen</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>Bestätigungscode</translation>
    </message>
    <message>
        <source>Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.</source>
        <translation>Passwörter müssen mindestens 8 Zeichen lang sein und Großbuchstaben, Kleinbuchstaben, Zahlen und Sonderzeichen enthalten.</translation>
    </message>
</context>
<context>
    <name>ConfirmIdentifyDialog</name>
    <message>
        <source>Confirm your identity</source>
        <translation>Bestätigen Sie Ihre Identität</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
</context>
<context>
    <name>ConfirmMfaCodeDialog</name>
    <message>
        <source>Enter MFA code</source>
        <translation>MFA-Code eingeben</translation>
    </message>
    <message>
        <source>MFA code</source>
        <translation>MFA-Code</translation>
    </message>
</context>
<context>
    <name>ConfirmIdentity</name>
    <message>
        <source>Authentication failed. Please check your entries and try again.</source>
        <translation>Authentifizierung fehlgeschlagen. Bitte überprüfen Sie Ihre Angaben und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Enter the code from your authenticator app.</source>
        <translation>Geben Sie den Code aus Ihrer Authentifizierungs-App ein.</translation>
    </message>
    <message>
        <source>The code was sent to you by SMS.</source>
        <translation>Der Code wurde Ihnen per SMS gesendet.</translation>
    </message>
    <message>
        <source>The code was sent by SMS to %1.</source>
        <translation>Der Code wurde per SMS an %1 gesendet.</translation>
    </message>
    <message>
        <source>This code has already been used. Please wait for the next code of your authenticator app.</source>
        <translation>Dieser Code wurde bereits verwendet. Bitte warten Sie auf den nächsten Code Ihrer Authentifizierungs-App.</translation>
    </message>
</context>
<context>
    <name>DrawerMenu</name>
    <message>
        <source>Local settings</source>
        <translation>Lokale Einstellungen</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>Account management</source>
        <translation>Kontoverwaltung</translation>
    </message>
    <message>
        <source>User management</source>
        <translation>Benutzerverwaltung</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About this version</source>
        <translation>Über diese Version</translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Log out failed. Please try again later.</source>
        <translation>Abmelden fehlgeschlagen. Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>No browser could be opened. The address is %1</source>
        <translation>Es konnte kein Browser geöffnet werden. Die Adresse lautet %1</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Address copied.</source>
        <translation>Adresse kopiert.</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
</context>
<context>
    <name>TrayStatus</name>
    <message>
        <source>No areas followed</source>
        <translation>Keine Gebiete verfolgt</translation>
    </message>
    <message>
        <source>Red: %1 · Yellow: %2 · Green: %3</source>
        <translation>Rot: %1 · Gelb: %2 · Grün: %3</translation>
    </message>
    <message>
        <source>Show Vantra</source>
        <translation>Vantra anzeigen</translation>
    </message>
    <message>
        <source>Refresh now</source>
        <translation>Jetzt aktualisieren</translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
<context>
    <name>CommonTexts</name>
    <message>
        <source>The password must conform to the password policy!</source>
        <translation>Das Passwort muss den Passwortrichtlinien entsprechen!</translation>
    </message>
    <message>
        <source>For security reasons, you have to reset your password before performing further actions.</source>
        <translation>Aus Sicherheitsgründen müssen Sie Ihr Passwort zurücksetzen, bevor Sie weitere Aktionen durchführen.</translation>
    </message>
    <message>
        <source>The entered current password is incorrect.</source>
        <translation>Das eingegebene aktuelle Passwort ist falsch.</translation>
    </message>
    <message>
        <source>There were too many requests. Please try again later.</source>
        <translation>Sie haben zu viele Anfragen ausgelöst. Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Your session has expired. Please log in again.</source>
        <translation>Ihre Sitzung ist abgelaufen. Bitte melden Sie sich erneut an.</translation>
    </message>
    <message>
        <source>Your session has expired or could not be restored. Please log in again.</source>
        <translation>Ihre Sitzung ist abgelaufen oder konnte nicht wiederhergestellt werden. Bitte melden Sie sich erneut an und versuchen Sie den Vorgang erneut durchzuführen.</translation>
    </message>
    <message>
        <source>Failed to connect to authentication server. Please check your network connection and try again.</source>
        <translation>Verbindung zum Authentifizierungsserver fehlgeschlagen. Bitte überprüfen Sie Ihre Netzwerkverbindung und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>An error occurred.</source>
        <translation>Es ist ein Fehler aufgetreten.</translation>
    </message>
</context>
<context>
    <name>Briefing</name>
    <message>
        <source>Briefing (PDF)</source>
        <translation>Lagebericht (PDF)</translation>
    </message>
    <message>
        <source>PDF documents (*.pdf)</source>
        <translation>PDF-Dokumente (*.pdf)</translation>
    </message>
    <message>
        <source>Briefing saved</source>
        <translation>Lagebericht gespeichert</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Briefing not saved. %1</source>
        <translation>Lagebericht nicht gespeichert. %1</translation>
    </message>
    <message>
        <source>The folder %1 is not writable.</source>
        <translation>In den Ordner %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The disk holding %1 is full.</source>
        <translation>Der Datenträger mit %1 ist voll.</translation>
    </message>
    <message>
        <source>Writing to %1 failed: %2</source>
        <translation>Schreiben nach %1 fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Continent</source>
        <translation>Kontinent</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Staat</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Bundesland</translation>
    </message>
    <message>
        <source>Regional council</source>
        <translation>Regierungsbezirk</translation>
    </message>
    <message>
        <source>County</source>
        <translation>Kreis</translation>
    </message>
    <message>
        <source>Municipality</source>
        <translation>Gemeinde</translation>
    </message>
    <message>
        <source>District</source>
        <translation>Ortsteil</translation>
    </message>
    <message>
        <source>Data as of %1</source>
        <translation>Datenstand %1</translation>
    </message>
    <message>
        <source>Exported %1</source>
        <translation>Exportiert %1</translation>
    </message>
    <message>
        <source>Exported by %1</source>
        <translation>Exportiert von %1</translation>
    </message>
    <message>
        <source>Situation index: %1</source>
        <translation>Lageindex: %1</translation>
    </message>
    <message>
        <source>Thresholds: yellow from %1, red from %2</source>
        <translation>Schwellenwerte: gelb ab %1, rot ab %2</translation>
    </message>
    <message>
        <source>Index during this session</source>
        <translation>Index in dieser Sitzung</translation>
    </message>
    <message>
        <source>Not enough values in this session for a trend yet.</source>
        <translation>In dieser Sitzung liegen noch nicht genug Werte für einen Verlauf vor.</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Karte</translation>
    </message>
    <message>
        <source>Factors</source>
        <translation>Faktoren</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Faktor</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>No factors have been loaded for this area.</source>
        <translation>Für dieses Gebiet wurden keine Faktoren geladen.</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>Signale</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Seite %1 von %2</translation>
    </message>
</context>
<context>
    <name>SessionTrend</name>
    <message>
        <source>Index trend of the session</source>
        <translation>Indexverlauf der Sitzung</translation>
    </message>
</context>
<context>
    <name>TrendChart</name>
    <message>
        <source>Not enough values yet</source>
        <translation>Noch nicht genug Werte</translation>
    </message>
    <message>
        <source>From %1 to %2, lowest %3, highest %4</source>
        <translation>Von %1 auf %2, niedrigster Wert %3, höchster Wert %4</translation>
    </message>
</context>
<context>
    <name>ShortcutsDialog</name>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>F5, Ctrl+R</source>
        <translation>F5, Strg+R</translation>
    </message>
    <message>
        <source>Refresh the situation</source>
        <translation>Lage aktualisieren</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Strg+F</translation>
    </message>
    <message>
        <source>Select area</source>
        <translation>Gebiet wählen</translation>
    </message>
    <message>
        <source>Alt+←, Backspace</source>
        <translation>Alt+←, Rücktaste</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Close the dialog or the menu</source>
        <translation>Dialog oder Menü schließen</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Strg+Q</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>This overview</source>
        <translation>Diese Übersicht</translation>
    </message>
    <message>
        <source>Tab, Shift+Tab</source>
        <translation>Tab, Umschalt+Tab</translation>
    </message>
    <message>
        <source>Next or previous control</source>
        <translation>Nächstes oder vorheriges Bedienelement</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Eingabe</translation>
    </message>
    <message>
        <source>Press the button, open the card, confirm</source>
        <translation>Schaltfläche betätigen, Karte öffnen, bestätigen</translation>
    </message>
    <message>
        <source>Menu key, Shift+F10</source>
        <translation>Menütaste, Umschalt+F10</translation>
    </message>
    <message>
        <source>Details of the card</source>
        <translation>Details der Karte</translation>
    </message>
    <message>
        <source>Previous or next signal in the table</source>
        <translation>Vorheriges oder nächstes Signal in der Tabelle</translation>
    </message>
    <message>
        <source>Map: pan, zoom, select the area under the cross</source>
        <translation>Karte: verschieben, zoomen, Gebiet unter dem Kreuz wählen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>Accessibility</name>
    <message>
        <source>Open system settings</source>
        <translation>Systemeinstellungen öffnen</translation>
    </message>
    <message>
        <source>Open menu</source>
        <translation>Menü öffnen</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Close message</source>
        <translation>Meldung schließen</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Vorherige Seite</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Nächste Seite</translation>
    </message>
    <message>
        <source>Up one level</source>
        <translation>Eine Ebene nach oben</translation>
    </message>
    <message>
        <source>Choose group</source>
        <translation>Gruppe wählen</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Aktionen</translation>
    </message>
    <message>
        <source>Add user</source>
        <translation>Benutzer hinzufügen</translation>
    </message>
    <message>
        <source>Help on adding users</source>
        <translation>Hilfe zum Hinzufügen von Benutzern</translation>
    </message>
    <message>
        <source>Copy key</source>
        <translation>Schlüssel kopieren</translation>
    </message>
    <message>
        <source>%1 is the home area</source>
        <translation>%1 ist das Heimatgebiet</translation>
    </message>
    <message>
        <source>Add %1 to favorites</source>
        <translation>%1 zu den Favoriten hinzufügen</translation>
    </message>
    <message>
        <source>Remove %1 from favorites</source>
        <translation>%1 aus den Favoriten entfernen</translation>
    </message>
    <message>
        <source>Get alerts for %1</source>
        <translation>Benachrichtigungen für %1 erhalten</translation>
    </message>
    <message>
        <source>Stop alerts for %1</source>
        <translation>Keine Benachrichtigungen mehr für %1</translation>
    </message>
    <message>
        <source>Alert level</source>
        <translation>Benachrichtigungsstufe</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>QR code for the authenticator app</source>
        <translation>QR-Code für die Authenticator-App</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1, %2, index %3</source>
        <translation>%1, %2, Index %3</translation>
    </message>
    <message>
        <source>%1, %2, index %3, updated %4 ago</source>
        <translation>%1, %2, Index %3, vor %4 aktualisiert</translation>
    </message>
</context>
</TS>
