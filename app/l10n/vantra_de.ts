<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ConnectionStatus</name>
    <message>
        <location filename="../common/widgets/ConnectionStatus.qml" line="29"/>
        <location filename="../common/widgets/connection_status.cpp" line="12"/>
        <source>Failed to connect to the Vantra server.</source>
        <translation>Verbindung zum Vantra Server fehlgeschlagen.</translation>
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
        <location filename="../pages/login/LoginPage.qml" line="16"/>
        <location filename="../pages/login/LoginPage.qml" line="106"/>
        <source>Login</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <location filename="../pages/login/LoginPage.qml" line="62"/>
        <source>E-mail address</source>
        <translation>E-Mail-Adresse</translation>
    </message>
    <message>
        <location filename="../pages/login/LoginPage.qml" line="71"/>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <location filename="../pages/login/LoginPage.qml" line="81"/>
        <source>Save credentials</source>
        <translation>Anmeldedaten merken</translation>
    </message>
    <message>
        <location filename="../pages/login/LoginPage.qml" line="99"/>
        <source>Forgot password?</source>
        <translation>Passwort vergessen?</translation>
    </message>
</context>
<context>
    <name>SessionLossMonitor</name>
    <message>
        <location filename="../src/system/monitors.cpp" line="55"/>
        <source>Your session has expired or could not be restored. Please log in again.</source>
        <translation>Ihre Sitzung ist abgelaufen oder konnte nicht wiederhergestellt werden. Bitte melden Sie sich erneut an und versuchen Sie den Vorgang erneut durchzuführen.</translation>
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
        <translation>Server URL</translation>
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
        <translation>Verbindung zum Vantra Server mit URL &apos;%1&apos; ist fehlgeschlagen. Bitte überprüfen Sie die Server-URL und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/system_settings_controller.cpp" line="79"/>
        <source>Proxy authentication is only supported by the web client. </source>
        <translation>Proxy-Authentifizering wird nur vom Web-Client unterstützt. </translation>
    </message>
    <message>
        <location filename="../pages/system_settings/system_settings_controller.cpp" line="84"/>
        <source>Click here to open the web client!</source>
        <translation>Klicken Sie hier um den Web-Client zu öffnen!</translation>
    </message>
</context>
<context>
    <name>UserManagementPage</name>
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
        <translation>E-Mail-Adresse</translation>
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
        <translation>Sie können mehrere Benutzer gleichzeitig hinzugefügen indem Sie die E-Mail-Adessen mit Leerzeichen, Komma, Tab, Zeilenumbruch oder Semikolon trennen.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="311"/>
        <source>If a user does not have a Vantra account yet a registration invitation will be sent to the e-mail address.</source>
        <translation>Wenn ein Benutzer noch keinen Vantra-Konto hat, wird eine Registrierungseinladung versendet.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="314"/>
        <source>Invitations are valid for 180 days.</source>
        <translation>Einladungen sind 180 Tage gültig.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="375"/>
        <source>&apos;%1&apos; is not a valid e-mail address.</source>
        <translation>&apos;%1&apos; ist keine gültige E-Mail-Adresse.</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="386"/>
        <source>Add User</source>
        <translation>Benutzer hinzufügen</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="388"/>
        <source>Do you want to add user %1 to group %2?</source>
        <translation>Möchten sie Benutzer %1 der Gruppe %2 hinzufügen?</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="390"/>
        <source>Do you want to add %1 users to group %2?</source>
        <translation>Möchten sie %1 Benutzer der Gruppe %2 hinzufügen?</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="409"/>
        <source>Failed to add the following users:</source>
        <translation>Das Hinzufügen folgender Benutzer ist fehlgeschlagen:</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="432"/>
        <source>Do you want to remove user %1 from group %2?</source>
        <translation>Möchten sie Benutzer %1 aus der Gruppe %2 entfernen?</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="434"/>
        <source>Do you want to remove %1 users from group %2?</source>
        <translation>Möchten sie %1 Benutzer aus der Gruppe %2 entfernen?</translation>
    </message>
    <message>
        <location filename="../pages/user_management/user_management_page.cpp" line="453"/>
        <source>Failed to remove the following users:</source>
        <translation>Das Entfernen folgender Benutzer ist fehlgeschlagen:</translation>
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
</TS>
