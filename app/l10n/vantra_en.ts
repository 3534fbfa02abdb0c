<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ConnectionStatus</name>
    <message>
        <location filename="../common/widgets/ConnectionStatus.qml" line="29"/>
        <location filename="../common/widgets/connection_status.cpp" line="12"/>
        <source>Failed to connect to the Vantra server.</source>
        <translation>Failed to connect to the Vantra server.</translation>
    </message>
</context>
<context>
    <name>DialogHost</name>
    <message>
        <location filename="../qml/DialogHost.qml" line="138"/>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <location filename="../qml/DialogHost.qml" line="144"/>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <location filename="../qml/DialogHost.qml" line="150"/>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <location filename="../qml/DialogHost.qml" line="150"/>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ExitConfirmationWrapper</name>
    <message>
        <location filename="../common/exit_confirmation.cpp" line="33"/>
        <source>Confirm Exit</source>
        <translation>Confirm Exit</translation>
    </message>
    <message>
        <location filename="../common/exit_confirmation.cpp" line="34"/>
        <source>Are you sure you want to exit the app?</source>
        <translation>Are you sure you want to exit the app?</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <location filename="../pages/login/LoginPage.qml" line="16"/>
        <location filename="../pages/login/LoginPage.qml" line="106"/>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <location filename="../pages/login/LoginPage.qml" line="62"/>
        <source>E-mail address</source>
        <translation>E-mail address</translation>
    </message>
    <message>
        <location filename="../pages/login/LoginPage.qml" line="71"/>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <location filename="../pages/login/LoginPage.qml" line="81"/>
        <source>Save credentials</source>
        <translation>Save credentials</translation>
    </message>
    <message>
        <location filename="../pages/login/LoginPage.qml" line="99"/>
        <source>Forgot password?</source>
        <translation>Forgot password?</translation>
    </message>
</context>
<context>
    <name>SessionLossMonitor</name>
    <message>
        <location filename="../src/system/monitors.cpp" line="55"/>
        <source>Your session has expired or could not be restored. Please log in again.</source>
        <translation>Your session has expired or could not be restored. Please log in again.</translation>
    </message>
</context>
<context>
    <name>SystemSettingsDialog</name>
    <message>
        <location filename="../pages/system_settings/SystemSettingsDialog.qml" line="16"/>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/SystemSettingsDialog.qml" line="86"/>
        <source>&lt;IP/address&gt;:&lt;port&gt;</source>
        <translation>&lt;IP/address&gt;:&lt;port&gt;</translation>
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
        <translation>Cancel</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/system_settings_controller.cpp" line="65"/>
        <source>Proxy settings reset. Could not establish a connection. Proxy: &apos;%1&apos;</source>
        <translation>Proxy settings reset. Could not establish a connection. Proxy: &apos;%1&apos;</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/system_settings_controller.cpp" line="72"/>
        <source>Connection to Vantra server with URL &apos;%1&apos; failed. Please check the server URL and try again.</source>
        <translation>Connection to Vantra server with URL &apos;%1&apos; failed. Please check the server URL and try again.</translation>
    </message>
    <message>
        <location filename="../pages/system_settings/system_settings_controller.cpp" line="79"/>
        <source>Proxy authentication is only supported by the web client. </source>
        <translation>Proxy authentication is only supported by the web client. </translation>
    </message>
    <message>
        <location filename="../pages/system_settings/system_settings_controller.cpp" line="84"/>
        <source>Click here to open the web client!</source>
        <translation>Click here to open the web client!</translation>
    </message>
</context>
<context>
    <name>MapView</name>
    <message>
        <location filename="../pages/map/map_view.cpp" line="421"/>
        <source>Federal Agency for Cartography and Geodesy</source>
        <translation>Federal Agency for Cartography and Geodesy</translation>
    </message>
    <message>
        <location filename="../pages/map/map_view.cpp" line="422"/>
        <source>Used modified data </source>
        <translation>Used modified data </translation>
    </message>
    <message>
        <location filename="../pages/map/map_view.cpp" line="424"/>
        <source>Data licence Germany – attribution – Version 2.0</source>
        <translation>Data licence Germany – attribution – Version 2.0</translation>
    </message>
</context>
</TS>
