import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

Page {
    id: page
    objectName: "LoginPage"

    header: ToolBar {
        Material.background: Material.primary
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

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(450, page.width - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(24, (page.availableHeight - implicitHeight) / 2)
            spacing: 8

            Pane {
                Layout.fillWidth: true
                Material.elevation: 10
                padding: 24

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 16

                    Label {
                        text: "Vantra"
                        font.pixelSize: 28
                        Layout.alignment: Qt.AlignHCenter
                    }
                    TextField {
                        id: email
                        objectName: "LoginPage_TextField_Username"
                        Layout.fillWidth: true
                        placeholderText: qsTr("E-mail address")
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        text: SystemService.loginName
                        onAccepted: password.forceActiveFocus()
                    }
                    TextField {
                        id: password
                        objectName: "LoginPage_TextField_Password"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Password")
                        echoMode: TextInput.Password
                        passwordCharacter: "•"
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        CheckBox {
                            id: remember
                            objectName: "LoginPage_Checkbox_SaveCredentials"
                            checked: SystemService.rememberCredentials
                            text: qsTr("Save credentials")
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        ToolButton {
                            objectName: "LoginPage_Button_Settings"
                            text: "\ue8b8" // settings
                            font.family: "Material Icons"
                            font.pixelSize: 24
                            onClicked: systemSettingsDialog.createObject(page).open()
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Button {
                            objectName: "LoginPage_Button_ResetPassword"
                            flat: true
                            text: qsTr("Forgot password?")
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Button {
                            objectName: "LoginPage_Button_LogIn"
                            text: qsTr("Login")
                            highlighted: true
                        }
                    }
                }
            }

            Label {
                Layout.alignment: Qt.AlignRight
                opacity: 0.5
                text: "Vantra " + SystemService.appVersion + " (Build " + SystemService.buildNumber + ")"
            }
        }
    }
}
