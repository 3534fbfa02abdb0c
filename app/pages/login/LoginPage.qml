import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The home content while nobody is signed in: the login form, or the login-in-progress page
// while a sign-in or session restore runs. The typed texts live in the controller and so
// survive the switch between the two.
Page {
    id: page
    objectName: "LoginPage"

    readonly property bool inProgress: AuthenticationService.loginInProgress

    LoginPageController {
        id: controller
        page: page
        onFocusPasswordRequested: passwordField.forceActiveFocus()
    }
    Component.onCompleted: {
        controller.shown = true
        controller.load()
        if (!inProgress)
            emailField.forceActiveFocus()
    }
    // The form opens, and comes back, with the keyboard in its first field.
    onInProgressChanged: {
        if (!inProgress)
            emailField.forceActiveFocus()
    }
    Component.onDestruction: controller.shown = false

    header: ToolBar {
        // Flat like every page bar: the elevation shadow draws nothing in software rendering.
        Material.elevation: 0
        visible: !page.inProgress
        Material.background: Material.primary
        background: Rectangle {
            implicitHeight: 56
            color: Styles.primaryColor
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: qsTr("Login")
            font.pixelSize: 20
            color: "white"
        }
        ConnectionStatus {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Component {
        id: systemSettingsDialog
        SystemSettingsDialog {}
    }

    Loader {
        anchors.fill: parent
        active: page.inProgress
        source: "qrc:/Vantra/pages/login_in_progress/LoginInProgressPage.qml"
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        visible: !page.inProgress
        contentHeight: Math.max(height, column.implicitHeight + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(450, scroller.width - 32)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - implicitHeight) / 2)
            spacing: 8

            Pane {
                id: card
                Layout.fillWidth: true
                Material.elevation: 10
                Material.background: Styles.dark ? "#2B2B2B" : "#FFFFFF"
                padding: 24
                topPadding: 28
                background: Rectangle {
                    radius: 10
                    color: card.Material.background
                    border.width: Styles.dark ? 1 : 0
                    border.color: "#1FFFFFFF"
                    // A soft shadow under the card, stacked from faint layers.
                    Repeater {
                        model: 4
                        Rectangle {
                            required property int index
                            z: -1
                            anchors.fill: parent
                            anchors.margins: -index
                            anchors.topMargin: 1 + index
                            anchors.bottomMargin: -3 - 2 * index
                            radius: 10 + index
                            color: Qt.rgba(0, 0, 0, Styles.dark ? 0.14 : 0.05)
                        }
                    }
                }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 20

                    Label {
                        objectName: "LoginPage_Text_Heading"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.bottomMargin: 4
                        text: "Vantra"
                        font.pixelSize: 28
                    }
                    DecoratedTextField {
                        id: emailField
                        objectName: "LoginPage_TextField_Username"
                        Layout.fillWidth: true
                        label: qsTr("E-mail address")
                        surfaceColor: card.Material.background
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        text: controller.email
                        onTextEdited: controller.email = text
                        onAccepted: controller.submitEmail()
                        KeyNavigation.tab: passwordField
                    }
                    DecoratedTextField {
                        id: passwordField
                        objectName: "LoginPage_TextField_Password"
                        Layout.fillWidth: true
                        label: qsTr("Password")
                        surfaceColor: card.Material.background
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        text: controller.password
                        onTextEdited: controller.password = text
                        onAccepted: controller.login()
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        CheckBox {
                            id: remember
                            objectName: "LoginPage_Checkbox_SaveCredentials"
                            Accessible.name: qsTr("Save credentials")
                            Layout.leftMargin: -8
                            enabled: SystemService.settingsKept
                            checked: controller.rememberCredentials && SystemService.settingsKept
                            onToggled: controller.rememberCredentials = checked
                        }
                        Label {
                            objectName: "LoginPage_Text_SaveCredentials"
                            text: qsTr("Save credentials")
                            // The check box carries this text as its name.
                            Accessible.ignored: true
                            enabled: SystemService.settingsKept
                            TapHandler {
                                enabled: SystemService.settingsKept
                                onTapped: controller.rememberCredentials = !controller.rememberCredentials
                            }
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        ToolButton {
                            objectName: "LoginPage_Button_Settings"
                            Layout.rightMargin: -8
                            text: "\ue8b8" // settings
                            Accessible.name: qsTranslate("Accessibility", "Open system settings")
                            font.family: "Material Icons"
                            font.pixelSize: 24
                            Material.foreground: Styles.secondaryTextColor
                            onClicked: systemSettingsDialog.createObject(page).open()
                        }
                    }
                    Label {
                        objectName: "LoginPage_Text_NoKeyring"
                        visible: !SystemService.settingsKept
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        wrapMode: Text.Wrap
                        color: Styles.secondaryTextColor
                        text: qsTr("No system keyring available — credentials and settings cannot be kept")
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Button {
                            objectName: "LoginPage_Button_ResetPassword"
                            Layout.leftMargin: -8
                            flat: true
                            Material.foreground: Material.accent
                            text: qsTr("Forgot password?")
                            onClicked: controller.resetPassword()
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        OutlinedButton {
                            objectName: "LoginPage_Button_LogIn"
                            text: qsTr("Login")
                            onClicked: controller.login()
                        }
                    }
                }
            }

            Label {
                objectName: "LoginPage_Text_Version"
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: 4
                color: Styles.secondaryTextColor
                text: controller.versionLine
            }
        }
    }
}
