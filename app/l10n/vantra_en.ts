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
    <message>
        <source>Connection restored</source>
        <translation>Connection restored</translation>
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
        <source>No system keyring available — credentials and settings cannot be kept</source>
        <translation>No system keyring available — credentials and settings cannot be kept</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>E-mail address</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Save credentials</source>
        <translation>Save credentials</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>Your login credentials are not correct.</source>
        <translation>Your login credentials are not correct.</translation>
    </message>
    <message>
        <source>This user is deactivated,</source>
        <translation>This user is deactivated,</translation>
    </message>
    <message>
        <source>Your account needs details that cannot be entered here. Please contact your administrator.</source>
        <translation>Your account needs details that cannot be entered here. Please contact your administrator.</translation>
    </message>
    <message>
        <source>The app is outdated. Please update to the most recent version.</source>
        <translation>The app is outdated. Please update to the most recent version.</translation>
    </message>
    <message>
        <source>The app is not compatible with the currently selected server.</source>
        <translation>The app is not compatible with the currently selected server.</translation>
    </message>
    <message>
        <source>Failed to connect to server. Please check your network connection.</source>
        <translation>Failed to connect to server. Please check your network connection.</translation>
    </message>
    <message>
        <source>For security reasons, you have to reset your password before performing further actions.</source>
        <translation>For security reasons, you have to reset your password before performing further actions.</translation>
    </message>
    <message>
        <source>Unable to connect to server '%1'. Please check your network connection and app settings. Then try again.</source>
        <translation>Unable to connect to server '%1'. Please check your network connection and app settings. Then try again.</translation>
    </message>
    <message>
        <source>An error occurred</source>
        <translation>An error occurred</translation>
    </message>
    <message>
        <source>The password was changed successfully. Please log in again.</source>
        <translation>The password was changed successfully. Please log in again.</translation>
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
    <name>SituationCard</name>
    <message>
        <source>Green</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Not available</translation>
    </message>
    <message>
        <source>&lt;none&gt;</source>
        <comment>masculine</comment>
        <translation>&lt;none&gt;</translation>
    </message>
    <message>
        <source>&lt;none&gt;</source>
        <comment>feminine</comment>
        <translation>&lt;none&gt;</translation>
    </message>
    <message>
        <source>Details for </source>
        <translation>Details for </translation>
    </message>
    <message>
        <source>Situation state</source>
        <translation>Situation state</translation>
    </message>
    <message>
        <source>Last state change</source>
        <translation>Last state change</translation>
    </message>
    <message>
        <source>Situation index</source>
        <translation>Situation index</translation>
    </message>
    <message>
        <source>Last value change</source>
        <translation>Last value change</translation>
    </message>
    <message>
        <source>Evaluation message</source>
        <translation>Evaluation message</translation>
    </message>
    <message>
        <source>Last evaluation</source>
        <translation>Last evaluation</translation>
    </message>
</context>
<context>
    <name>FactorStatusInfoIconWithTooltip</name>
    <message>
        <source>There are no child factors in this factor group. Situation index calculation not possible.</source>
        <translation>There are no child factors in this factor group. Situation index calculation not possible.</translation>
    </message>
    <message>
        <source>At least one child factor is missing. They are ignored in this situation index calculation.</source>
        <translation>At least one child factor is missing. They are ignored in this situation index calculation.</translation>
    </message>
    <message>
        <source>The situation index calculation of at least one child factor could not be fetched. They are ignored in this situation index calculation.</source>
        <translation>The situation index calculation of at least one child factor could not be fetched. They are ignored in this situation index calculation.</translation>
    </message>
    <message>
        <source>All child factors are missing or have an invalid situation index. Situation index calculation is not possible.</source>
        <translation>All child factors are missing or have an invalid situation index. Situation index calculation is not possible.</translation>
    </message>
    <message>
        <source>MeasurementId is missing. Situation index calculation is not possible.</source>
        <translation>MeasurementId is missing. Situation index calculation is not possible.</translation>
    </message>
    <message>
        <source>There are multiple entries  with this measurementId. Situation index calculation is not possible.</source>
        <translation>There are multiple entries  with this measurementId. Situation index calculation is not possible.</translation>
    </message>
    <message>
        <source>Situation index calculation is not possible. There is probably a configuration error e.g. regarding the FilterExpression or EvaluationExpression.</source>
        <translation>Situation index calculation is not possible. There is probably a configuration error e.g. regarding the FilterExpression or EvaluationExpression.</translation>
    </message>
    <message>
        <source>Parser error: Area could not be parsed correctly. Please check logs for more information.</source>
        <translation>Parser error: Area could not be parsed correctly. Please check logs for more information.</translation>
    </message>
</context>
<context>
    <name>SignalTable</name>
    <message>
        <source>Error: Missing value</source>
        <translation>Error: Missing value</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Categories</translation>
    </message>
    <message>
        <source>Impact</source>
        <translation>Impact</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>Start time</source>
        <translation>Start time</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>End time</translation>
    </message>
    <message>
        <source>Measurement value</source>
        <translation>Measurement value</translation>
    </message>
    <message>
        <source>State</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Signal ID</source>
        <translation>Signal ID</translation>
    </message>
    <message>
        <source>Connector ID</source>
        <translation>Connector ID</translation>
    </message>
    <message>
        <source>Signal type</source>
        <translation>Signal type</translation>
    </message>
    <message>
        <source>Signal subtype</source>
        <translation>Signal subtype</translation>
    </message>
    <message>
        <source>Creation time</source>
        <translation>Creation time</translation>
    </message>
    <message>
        <source>Last update time</source>
        <translation>Last update time</translation>
    </message>
    <message>
        <source>Retirement time</source>
        <translation>Retirement time</translation>
    </message>
</context>
<context>
    <name>SituationView</name>
    <message>
        <source>No data available</source>
        <translation>No data available</translation>
    </message>
    <message>
        <source>Offline — data from %1</source>
        <translation>Offline — data from %1</translation>
    </message>
    <message>
        <source>No current warnings.</source>
        <translation>No current warnings.</translation>
    </message>
    <message>
        <source>Index trend of the session</source>
        <translation>Index trend of the session</translation>
    </message>
</context>
<context>
    <name>AllAreasPage</name>
    <message>
        <source>Filter areas...</source>
        <translation>Filter areas...</translation>
    </message>
</context>
<context>
    <name>DashboardPage</name>
    <message>
        <source>Situation</source>
        <translation>Situation</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>Select area</source>
        <translation>Select area</translation>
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
<context>
    <name>SituationData</name>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="345"/>
        <source>Not available</source>
        <translation>Not available</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="348"/>
        <source>Red</source>
        <translation>Red</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="350"/>
        <source>Yellow</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="352"/>
        <source>Green</source>
        <translation>Green</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="369"/>
        <source>%1 d</source>
        <translation>%1 d</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="371"/>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <location filename="../src/situation/situation_data.cpp" line="372"/>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>No system keyring available: these settings last only until Vantra is closed.</source>
        <translation>No system keyring available: these settings last only until Vantra is closed.</translation>
    </message>
    <message>
        <source>Desktop notifications</source>
        <translation>Desktop notifications</translation>
    </message>
    <message>
        <source>Local settings</source>
        <translation>Local settings</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>System language</source>
        <translation>System language</translation>
    </message>
    <message>
        <source>Color scheme</source>
        <translation>Color scheme</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>Situation</source>
        <translation>Situation</translation>
    </message>
    <message>
        <source>Highlight situation state changes</source>
        <translation>Highlight situation state changes</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Bold type</source>
        <translation>Bold type</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>Highlight situation index changes</source>
        <translation>Highlight situation index changes</translation>
    </message>
    <message>
        <source>Pulse</source>
        <translation>Pulse</translation>
    </message>
</context>
<context>
    <name>vantra::SettingsPageController</name>
    <message>
        <source>Bold type</source>
        <translation>Bold type</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Pulse</source>
        <translation>Pulse</translation>
    </message>
    <message>
        <source>System language</source>
        <translation>System language</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Light</translation>
    </message>
</context>
<context>
    <name>ManageAccountPage</name>
    <message>
        <source>Account management</source>
        <translation>Account management</translation>
    </message>
    <message>
        <source>Phone number</source>
        <translation>Phone number</translation>
    </message>
    <message>
        <source>Home area</source>
        <translation>Home area</translation>
    </message>
    <message>
        <source>Change password</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>Multi-factor authentification</source>
        <translation>Multi-factor authentification</translation>
    </message>
    <message>
        <source>SMS multi-factor authentification</source>
        <translation>SMS multi-factor authentification</translation>
    </message>
    <message>
        <source>Authenticator multi-factor authentification</source>
        <translation>Authenticator multi-factor authentification</translation>
    </message>
    <message>
        <source>No multi-factor authentification</source>
        <translation>No multi-factor authentification</translation>
    </message>
    <message>
        <source>Log out all devices</source>
        <translation>Log out all devices</translation>
    </message>
    <message>
        <source>Not provided</source>
        <translation>Not provided</translation>
    </message>
    <message>
        <source>Set your home area!</source>
        <translation>Set your home area!</translation>
    </message>
    <message>
        <source>Home area selection</source>
        <translation>Home area selection</translation>
    </message>
    <message>
        <source>Home Area cannot be changed because account settings could not be fully loaded. Please logout and login again.</source>
        <translation>Home Area cannot be changed because account settings could not be fully loaded. Please logout and login again.</translation>
    </message>
    <message>
        <source>Your home area was set. It may take up to a few minutes for the changes to take effect.</source>
        <translation>Your home area was set. It may take up to a few minutes for the changes to take effect.</translation>
    </message>
    <message>
        <source>Failed to set home area. Please try again later!</source>
        <translation>Failed to set home area. Please try again later!</translation>
    </message>
    <message>
        <source>To use this feature, you must verify your phone number.</source>
        <translation>To use this feature, you must verify your phone number.</translation>
    </message>
    <message>
        <source>An error occurred. SMS authentication could not be activated.</source>
        <translation>An error occurred. SMS authentication could not be activated.</translation>
    </message>
    <message>
        <source>This feature is currently not available.</source>
        <translation>This feature is currently not available.</translation>
    </message>
    <message>
        <source>Do you really want to deactivate multi-factor authentification?</source>
        <translation>Do you really want to deactivate multi-factor authentification?</translation>
    </message>
    <message>
        <source>Would you like to log out on all devices from Vantra?</source>
        <translation>Would you like to log out on all devices from Vantra?</translation>
    </message>
    <message>
        <source>Logout from all devices was successful. You will be logged out now.</source>
        <translation>Logout from all devices was successful. You will be logged out now.</translation>
    </message>
    <message>
        <source>Logging out on all devices failed. Please try again later.</source>
        <translation>Logging out on all devices failed. Please try again later.</translation>
    </message>
    <message>
        <source>via SMS</source>
        <translation>via SMS</translation>
    </message>
    <message>
        <source>via authenticator</source>
        <translation>via authenticator</translation>
    </message>
    <message>
        <source>deactivated</source>
        <translation>deactivated</translation>
    </message>
</context>
<context>
    <name>vantra::ChangePasswordDialogController</name>
    <message>
        <source>The passwords do not match.</source>
        <translation>The passwords do not match.</translation>
    </message>
    <message>
        <source>The password was changed successfully.</source>
        <translation>The password was changed successfully.</translation>
    </message>
</context>
<context>
    <name>vantra::ChangePhoneNumberDialogController</name>
    <message>
        <source>The provided phone number format is invalid.</source>
        <translation>The provided phone number format is invalid.</translation>
    </message>
    <message>
        <source>Not specified</source>
        <translation>Not specified</translation>
    </message>
</context>
<context>
    <name>vantra::VerifyPhoneNumberDialogController</name>
    <message>
        <source>Please provide the verification code.</source>
        <translation>Please provide the verification code.</translation>
    </message>
    <message>
        <source>The provided verification code is invalid.</source>
        <translation>The provided verification code is invalid.</translation>
    </message>
</context>
<context>
    <name>vantra::RegisterSoftwareAuthenticatorDialogController</name>
    <message>
        <source>Please provide the multi-factor authentication code.</source>
        <translation>Please provide the multi-factor authentication code.</translation>
    </message>
    <message>
        <source>The provided code is invalid. Please check the code and try again.</source>
        <translation>The provided code is invalid. Please check the code and try again.</translation>
    </message>
    <message>
        <source>Failed to connect to authentication server. Multi-factor authentication could not be activated.</source>
        <translation>Failed to connect to authentication server. Multi-factor authentication could not be activated.</translation>
    </message>
    <message>
        <source>An error occurred. Multi-factor authentication could not be activated.</source>
        <translation>An error occurred. Multi-factor authentication could not be activated.</translation>
    </message>
</context>
<context>
    <name>AccountDialogFrame</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ChangePasswordDialog</name>
    <message>
        <source>Change password</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>Current password</source>
        <translation>Current password</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>Confirm new password</source>
        <translation>Confirm new password</translation>
    </message>
    <message>
        <source>Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.</source>
        <translation>Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.</translation>
    </message>
</context>
<context>
    <name>ChangePhoneNumberDialog</name>
    <message>
        <source>Phone number</source>
        <translation>Phone number</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>Current phone number</source>
        <translation>Current phone number</translation>
    </message>
    <message>
        <source>New phone number</source>
        <translation>New phone number</translation>
    </message>
</context>
<context>
    <name>VerifyPhoneNumberDialog</name>
    <message>
        <source>Verify phone number</source>
        <translation>Verify phone number</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>Verification code</translation>
    </message>
</context>
<context>
    <name>RegisterSoftwareAuthenticatorDialog</name>
    <message>
        <source>Register your authenticator</source>
        <translation>Register your authenticator</translation>
    </message>
    <message>
        <source>For multi-factor authentification, you can use software authenticators like </source>
        <translation>For multi-factor authentification, you can use software authenticators like </translation>
    </message>
    <message>
        <source> or some other authentification tool.</source>
        <translation> or some other authentification tool.</translation>
    </message>
    <message>
        <source>Scan this QR code with your authenticator app, or copy the code below.</source>
        <translation>Scan this QR code with your authenticator app, or copy the code below.</translation>
    </message>
    <message>
        <source>MFA code (XXX XXX)</source>
        <translation>MFA code (XXX XXX)</translation>
    </message>
</context>
<context>
    <name>AccountService</name>
    <message>
        <source>Your home area is not set!</source>
        <translation>Your home area is not set!</translation>
    </message>
    <message>
        <source>set it now</source>
        <translation>set it now</translation>
    </message>
</context>
<context>
    <name>NotificationConfigurationArea</name>
    <message>
        <source>Alerts: situation status yellow and red</source>
        <translation>Alerts: situation status yellow and red</translation>
    </message>
    <message>
        <source>Alerts: situation status red</source>
        <translation>Alerts: situation status red</translation>
    </message>
    <message>
        <source>Alerts: off</source>
        <translation>Alerts: off</translation>
    </message>
    <message>
        <source>Here you can specify which alerts you want to receive for this area:
- Situation status red: critical situation
- Situation status yellow: tense situation</source>
        <translation>Here you can specify which alerts you want to receive for this area:
- Situation status red: critical situation
- Situation status yellow: tense situation</translation>
    </message>
    <message>
        <source>Also receive all-clears</source>
        <translation>Also receive all-clears</translation>
    </message>
    <message>
        <source>Receive notifications as soon as the above situation statuses are no longer active.</source>
        <translation>Receive notifications as soon as the above situation statuses are no longer active.</translation>
    </message>
</context>
<context>
    <name>NotificationConfigurationPage</name>
    <message>
        <source>Alerts</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>Failed to load account settings. Please logout and login again.</source>
        <translation>Failed to load account settings. Please logout and login again.</translation>
    </message>
    <message>
        <source>Area alerts</source>
        <translation>Area alerts</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Select areas</source>
        <translation>Select areas</translation>
    </message>
    <message>
        <source>Unsaved Changes</source>
        <translation>Unsaved Changes</translation>
    </message>
    <message>
        <source>Your changes could not be saved. Are you sure you want to leave this page?</source>
        <translation>Your changes could not be saved. Are you sure you want to leave this page?</translation>
    </message>
</context>
<context>
    <name>LoginInProgressPage</name>
    <message>
        <source>Enter MFA code</source>
        <translation>Enter MFA code</translation>
    </message>
    <message>
        <source>MFA Code</source>
        <translation>MFA Code</translation>
    </message>
    <message>
        <source>Enter new password</source>
        <translation>Enter new password</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>Repeat new password</source>
        <translation>Repeat new password</translation>
    </message>
    <message>
        <source>Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.</source>
        <translation>Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.</translation>
    </message>
    <message>
        <source>Enter verification code</source>
        <translation>Enter verification code</translation>
    </message>
    <message>
        <source>Please enter the verification code we sent to your e-mail address.</source>
        <translation>Please enter the verification code we sent to your e-mail address.</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>Verification code</translation>
    </message>
    <message>
        <source>You did not receive an e-mail?</source>
        <translation>You did not receive an e-mail?</translation>
    </message>
    <message>
        <source>Send code again</source>
        <translation>Send code again</translation>
    </message>
    <message>
        <source>Confirm password reset</source>
        <translation>Confirm password reset</translation>
    </message>
    <message>
        <source>Please enter your new password and the verification code you received via e-mail.</source>
        <translation>Please enter your new password and the verification code you received via e-mail.</translation>
    </message>
    <message>
        <source>The code you entered is invalid. Please check the code and try again.</source>
        <translation>The code you entered is invalid. Please check the code and try again.</translation>
    </message>
    <message>
        <source>Please enter and confirm your new password.</source>
        <translation>Please enter and confirm your new password.</translation>
    </message>
    <message>
        <source>The code has expired. A new code has been sent to your e-mail address.</source>
        <translation>The code has expired. A new code has been sent to your e-mail address.</translation>
    </message>
    <message>
        <source>A new code has been sent.</source>
        <translation>A new code has been sent.</translation>
    </message>
    <message>
        <source>Account confirmed. Please log in.</source>
        <translation>Account confirmed. Please log in.</translation>
    </message>
</context>
<context>
    <name>SignInDialogFrame</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PasswordReset</name>
    <message>
        <source>The passwords have to match.</source>
        <translation>The passwords have to match.</translation>
    </message>
    <message>
        <source>Please enter a valid e-mail address</source>
        <translation>Please enter a valid e-mail address</translation>
    </message>
    <message>
        <source>The verification code is invalid. Please try again.</source>
        <translation>The verification code is invalid. Please try again.</translation>
    </message>
</context>
<context>
    <name>StartResetPasswordDialog</name>
    <message>
        <source>Reset password</source>
        <translation>Reset password</translation>
    </message>
    <message>
        <source>To reset your password, we require your e-mail address.</source>
        <translation>To reset your password, we require your e-mail address.</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>E-mail address</translation>
    </message>
</context>
<context>
    <name>FinishResetPasswordDialog</name>
    <message>
        <source>Finish password reset</source>
        <translation>Finish password reset</translation>
    </message>
    <message>
        <source>Please enter your new password and the verification code you received via e-mail.</source>
        <translation>Please enter your new password and the verification code you received via e-mail.</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>Repeat new password</source>
        <translation>Repeat new password</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>Verification code</translation>
    </message>
    <message>
        <source>Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.</source>
        <translation>Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.</translation>
    </message>
</context>
<context>
    <name>ConfirmIdentifyDialog</name>
    <message>
        <source>Confirm your identity</source>
        <translation>Confirm your identity</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
</context>
<context>
    <name>ConfirmMfaCodeDialog</name>
    <message>
        <source>Enter MFA code</source>
        <translation>Enter MFA code</translation>
    </message>
    <message>
        <source>MFA code</source>
        <translation>MFA code</translation>
    </message>
</context>
<context>
    <name>ConfirmIdentity</name>
    <message>
        <source>Authentication failed. Please check your entries and try again.</source>
        <translation>Authentication failed. Please check your entries and try again.</translation>
    </message>
    <message>
        <source>Enter the code from your authenticator app.</source>
        <translation>Enter the code from your authenticator app.</translation>
    </message>
    <message>
        <source>The code was sent to you by SMS.</source>
        <translation>The code was sent to you by SMS.</translation>
    </message>
    <message>
        <source>The code was sent by SMS to %1.</source>
        <translation>The code was sent by SMS to %1.</translation>
    </message>
    <message>
        <source>This code has already been used. Please wait for the next code of your authenticator app.</source>
        <translation>This code has already been used. Please wait for the next code of your authenticator app.</translation>
    </message>
</context>
<context>
    <name>DrawerMenu</name>
    <message>
        <source>Local settings</source>
        <translation>Local settings</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>Account management</source>
        <translation>Account management</translation>
    </message>
    <message>
        <source>User management</source>
        <translation>User management</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>About this version</source>
        <translation>About this version</translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>Log out failed. Please try again later.</source>
        <translation>Log out failed. Please try again later.</translation>
    </message>
    <message>
        <source>No browser could be opened. The address is %1</source>
        <translation>No browser could be opened. The address is %1</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Address copied.</source>
        <translation>Address copied.</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>Show</source>
        <translation>Show</translation>
    </message>
</context>
<context>
    <name>TrayStatus</name>
    <message>
        <source>No areas followed</source>
        <translation>No areas followed</translation>
    </message>
    <message>
        <source>Red: %1 · Yellow: %2 · Green: %3</source>
        <translation>Red: %1 · Yellow: %2 · Green: %3</translation>
    </message>
    <message>
        <source>Show Vantra</source>
        <translation>Show Vantra</translation>
    </message>
    <message>
        <source>Refresh now</source>
        <translation>Refresh now</translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>CommonTexts</name>
    <message>
        <source>The password must conform to the password policy!</source>
        <translation>The password must conform to the password policy!</translation>
    </message>
    <message>
        <source>For security reasons, you have to reset your password before performing further actions.</source>
        <translation>For security reasons, you have to reset your password before performing further actions.</translation>
    </message>
    <message>
        <source>The entered current password is incorrect.</source>
        <translation>The entered current password is incorrect.</translation>
    </message>
    <message>
        <source>There were too many requests. Please try again later.</source>
        <translation>There were too many requests. Please try again later.</translation>
    </message>
    <message>
        <source>Your session has expired. Please log in again.</source>
        <translation>Your session has expired. Please log in again.</translation>
    </message>
    <message>
        <source>Your session has expired or could not be restored. Please log in again.</source>
        <translation>Your session has expired or could not be restored. Please log in again.</translation>
    </message>
    <message>
        <source>Failed to connect to authentication server. Please check your network connection and try again.</source>
        <translation>Failed to connect to authentication server. Please check your network connection and try again.</translation>
    </message>
    <message>
        <source>An error occurred.</source>
        <translation>An error occurred.</translation>
    </message>
</context>
<context>
    <name>Briefing</name>
    <message>
        <source>Briefing (PDF)</source>
        <translation>Briefing (PDF)</translation>
    </message>
    <message>
        <source>PDF documents (*.pdf)</source>
        <translation>PDF documents (*.pdf)</translation>
    </message>
    <message>
        <source>Briefing saved</source>
        <translation>Briefing saved</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Briefing not saved. %1</source>
        <translation>Briefing not saved. %1</translation>
    </message>
    <message>
        <source>The folder %1 is not writable.</source>
        <translation>The folder %1 is not writable.</translation>
    </message>
    <message>
        <source>The disk holding %1 is full.</source>
        <translation>The disk holding %1 is full.</translation>
    </message>
    <message>
        <source>Writing to %1 failed: %2</source>
        <translation>Writing to %1 failed: %2</translation>
    </message>
    <message>
        <source>Continent</source>
        <translation>Continent</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Country</translation>
    </message>
    <message>
        <source>State</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Regional council</source>
        <translation>Regional council</translation>
    </message>
    <message>
        <source>County</source>
        <translation>County</translation>
    </message>
    <message>
        <source>Municipality</source>
        <translation>Municipality</translation>
    </message>
    <message>
        <source>District</source>
        <translation>District</translation>
    </message>
    <message>
        <source>Data as of %1</source>
        <translation>Data as of %1</translation>
    </message>
    <message>
        <source>Exported %1</source>
        <translation>Exported %1</translation>
    </message>
    <message>
        <source>Exported by %1</source>
        <translation>Exported by %1</translation>
    </message>
    <message>
        <source>Situation index: %1</source>
        <translation>Situation index: %1</translation>
    </message>
    <message>
        <source>Thresholds: yellow from %1, red from %2</source>
        <translation>Thresholds: yellow from %1, red from %2</translation>
    </message>
    <message>
        <source>Index during this session</source>
        <translation>Index during this session</translation>
    </message>
    <message>
        <source>Not enough values in this session for a trend yet.</source>
        <translation>Not enough values in this session for a trend yet.</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>Factors</source>
        <translation>Factors</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Factor</translation>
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
        <translation>No factors have been loaded for this area.</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>Signals</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Page %1 of %2</translation>
    </message>
</context>
<context>
    <name>SessionTrend</name>
    <message>
        <source>Index trend of the session</source>
        <translation>Index trend of the session</translation>
    </message>
</context>
<context>
    <name>TrendChart</name>
    <message>
        <source>Not enough values yet</source>
        <translation>Not enough values yet</translation>
    </message>
    <message>
        <source>From %1 to %2, lowest %3, highest %4</source>
        <translation>From %1 to %2, lowest %3, highest %4</translation>
    </message>
</context>
<context>
    <name>ShortcutsDialog</name>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Keyboard shortcuts</translation>
    </message>
    <message>
        <source>F5, Ctrl+R</source>
        <translation>F5, Ctrl+R</translation>
    </message>
    <message>
        <source>Refresh the situation</source>
        <translation>Refresh the situation</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>Select area</source>
        <translation>Select area</translation>
    </message>
    <message>
        <source>Alt+←, Backspace</source>
        <translation>Alt+←, Backspace</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Close the dialog or the menu</source>
        <translation>Close the dialog or the menu</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>This overview</source>
        <translation>This overview</translation>
    </message>
    <message>
        <source>Tab, Shift+Tab</source>
        <translation>Tab, Shift+Tab</translation>
    </message>
    <message>
        <source>Next or previous control</source>
        <translation>Next or previous control</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Enter</translation>
    </message>
    <message>
        <source>Press the button, open the card, confirm</source>
        <translation>Press the button, open the card, confirm</translation>
    </message>
    <message>
        <source>Menu key, Shift+F10</source>
        <translation>Menu key, Shift+F10</translation>
    </message>
    <message>
        <source>Details of the card</source>
        <translation>Details of the card</translation>
    </message>
    <message>
        <source>Previous or next signal in the table</source>
        <translation>Previous or next signal in the table</translation>
    </message>
    <message>
        <source>Map: pan, zoom, select the area under the cross</source>
        <translation>Map: pan, zoom, select the area under the cross</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Accessibility</name>
    <message>
        <source>Open system settings</source>
        <translation>Open system settings</translation>
    </message>
    <message>
        <source>Open menu</source>
        <translation>Open menu</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Close message</source>
        <translation>Close message</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Next page</translation>
    </message>
    <message>
        <source>Up one level</source>
        <translation>Up one level</translation>
    </message>
    <message>
        <source>Choose group</source>
        <translation>Choose group</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>Add user</source>
        <translation>Add user</translation>
    </message>
    <message>
        <source>Help on adding users</source>
        <translation>Help on adding users</translation>
    </message>
    <message>
        <source>Copy key</source>
        <translation>Copy key</translation>
    </message>
    <message>
        <source>%1 is the home area</source>
        <translation>%1 is the home area</translation>
    </message>
    <message>
        <source>Add %1 to favorites</source>
        <translation>Add %1 to favorites</translation>
    </message>
    <message>
        <source>Remove %1 from favorites</source>
        <translation>Remove %1 from favorites</translation>
    </message>
    <message>
        <source>Get alerts for %1</source>
        <translation>Get alerts for %1</translation>
    </message>
    <message>
        <source>Stop alerts for %1</source>
        <translation>Stop alerts for %1</translation>
    </message>
    <message>
        <source>Alert level</source>
        <translation>Alert level</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>QR code for the authenticator app</source>
        <translation>QR code for the authenticator app</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1, %2, index %3</source>
        <translation>%1, %2, index %3</translation>
    </message>
    <message>
        <source>%1, %2, index %3, updated %4 ago</source>
        <translation>%1, %2, index %3, updated %4 ago</translation>
    </message>
</context>
</TS>
