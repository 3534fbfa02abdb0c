import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// Shown instead of the login form while a sign-in or session restore runs: a progress
// indicator and, above it in a modal layer, the one dialog the pending challenge needs.
Page {
    id: root
    objectName: "LoginInProgressPage"

    LoginInProgressController {
        id: controller
        page: layerContent
        onDialogChanged: root.syncLayer()
    }
    Component.onCompleted: {
        controller.shown = true
        syncLayer()
    }
    Component.onDestruction: controller.shown = false

    function syncLayer() {
        if (controller.dialog === LoginInProgressController.None)
            layer.close()
        else
            layer.open()
    }

    BusyIndicator {
        objectName: "LoginInProgressPage_Progress"
        anchors.centerIn: parent
        running: true
    }

    Popup {
        id: layer
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        background: Item {}
        Overlay.modal: Rectangle {
            color: Styles.dark ? "#B3000000" : "#80000000"
        }
        Material.theme: Styles.dark ? Material.Dark : Material.Light
        onOpened: focusTimer.restart()

        // After the dialog's first frame the keyboard goes to its first field.
        Timer {
            id: focusTimer
            interval: 0
            onTriggered: {
                if (dialogLoader.item && dialogLoader.item.initialFocus)
                    dialogLoader.item.initialFocus.forceActiveFocus()
            }
        }

        contentItem: Item {
            id: layerContent

            Loader {
                id: dialogLoader
                anchors.centerIn: parent
                width: item ? Math.min(item.implicitWidth, layerContent.width - 32) : 0
                sourceComponent: {
                    switch (controller.dialog) {
                    case LoginInProgressController.MfaCode:
                        return mfaDialog
                    case LoginInProgressController.NewPassword:
                        return newPasswordDialog
                    case LoginInProgressController.Confirmation:
                        return confirmationDialog
                    case LoginInProgressController.PasswordReset:
                        return passwordResetDialog
                    default:
                        return null
                    }
                }
                onLoaded: focusTimer.restart()
            }

            SnackbarArea {
                anchors.fill: parent
            }
        }
    }

    Component {
        id: mfaDialog
        SignInDialogFrame {
            objectName: "LoginInProgressPage_MfaDialog"
            property Item initialFocus: mfaField
            title: qsTr("Enter MFA code")
            okObjectName: "LoginInProgressPage_Button_Ok"
            cancelObjectName: "LoginInProgressPage_Button_Cancel"
            maximumContentHeight: layerContent.height - 200
            onAccepted: controller.sendMfaCode(mfaField.text)
            onRejected: controller.cancel()

            Label {
                objectName: "LoginInProgressPage_Text_MfaCodeSource"
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                visible: text.length > 0
                text: controller.mfaCodeSource
                wrapMode: Text.Wrap
            }

            DecoratedTextField {
                id: mfaField
                objectName: "LoginInProgressPage_TextField_MfaCode"
                Layout.fillWidth: true
                label: qsTr("MFA Code")
                surfaceColor: Material.dialogColor
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                onAccepted: controller.sendMfaCode(text)
            }
        }
    }

    Component {
        id: newPasswordDialog
        SignInDialogFrame {
            objectName: "LoginInProgressPage_NewPasswordDialog"
            property Item initialFocus: newPassword
            title: qsTr("Enter new password")
            okObjectName: "LoginInProgressPage_Button_Ok"
            cancelObjectName: "LoginInProgressPage_Button_Cancel"
            maximumContentHeight: layerContent.height - 200
            onAccepted: controller.sendNewPassword(newPassword.text, repeatedPassword.text)
            onRejected: controller.cancel()

            DecoratedTextField {
                id: newPassword
                objectName: "LoginInProgressPage_TextField_NewPassword"
                Layout.fillWidth: true
                label: qsTr("New password")
                surfaceColor: Material.dialogColor
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                KeyNavigation.tab: repeatedPassword
                onAccepted: repeatedPassword.forceActiveFocus()
            }
            DecoratedTextField {
                id: repeatedPassword
                objectName: "LoginInProgressPage_TextField_RepeatPassword"
                Layout.fillWidth: true
                label: qsTr("Repeat new password")
                surfaceColor: Material.dialogColor
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                onAccepted: controller.sendNewPassword(newPassword.text, repeatedPassword.text)
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.")
                wrapMode: Text.Wrap
                color: Styles.secondaryTextColor
            }
        }
    }

    Component {
        id: confirmationDialog
        SignInDialogFrame {
            objectName: "LoginInProgressPage_ConfirmationDialog"
            property Item initialFocus: codeField
            title: qsTr("Enter verification code")
            okObjectName: "LoginInProgressPage_Button_Ok"
            cancelObjectName: "LoginInProgressPage_Button_Cancel"
            maximumContentHeight: layerContent.height - 200
            onAccepted: controller.confirmSignUp(codeField.text)
            onRejected: controller.cancel()

            Label {
                Layout.fillWidth: true
                text: qsTr("Please enter the verification code we sent to your e-mail address.")
                wrapMode: Text.Wrap
            }
            DecoratedTextField {
                id: codeField
                objectName: "LoginInProgressPage_TextField_VerificationCode"
                Layout.fillWidth: true
                label: qsTr("Verification code")
                surfaceColor: Material.dialogColor
                inputMethodHints: Qt.ImhNoPredictiveText
                onAccepted: controller.confirmSignUp(text)
            }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    text: qsTr("You did not receive an e-mail?")
                }
                Label {
                    objectName: "LoginInProgressPage_Link_SendCodeAgain"
                    text: qsTr("Send code again")
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: controller.resendCode()
                    color: Styles.dark ? "#64B5F6" : "#1976D2"
                    font.underline: linkHover.hovered
                    HoverHandler {
                        id: linkHover
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        onTapped: controller.resendCode()
                    }
                }
            }
        }
    }

    Component {
        id: passwordResetDialog
        SignInDialogFrame {
            objectName: "LoginInProgressPage_PasswordResetDialog"
            property Item initialFocus: newPassword
            title: qsTr("Confirm password reset")
            okObjectName: "LoginInProgressPage_Button_Ok"
            cancelObjectName: "LoginInProgressPage_Button_Cancel"
            maximumContentHeight: layerContent.height - 200
            onAccepted: controller.completePasswordReset(newPassword.text, repeatedPassword.text, codeField.text)
            onRejected: controller.cancel()

            Label {
                Layout.fillWidth: true
                text: qsTr("Please enter your new password and the verification code you received via e-mail.")
                wrapMode: Text.Wrap
            }
            DecoratedTextField {
                id: newPassword
                objectName: "LoginInProgressPage_TextField_NewPassword"
                Layout.fillWidth: true
                label: qsTr("New password")
                surfaceColor: Material.dialogColor
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                KeyNavigation.tab: repeatedPassword
                onAccepted: repeatedPassword.forceActiveFocus()
            }
            DecoratedTextField {
                id: repeatedPassword
                objectName: "LoginInProgressPage_TextField_RepeatPassword"
                Layout.fillWidth: true
                label: qsTr("Repeat new password")
                surfaceColor: Material.dialogColor
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                KeyNavigation.tab: codeField
                onAccepted: codeField.forceActiveFocus()
            }
            DecoratedTextField {
                id: codeField
                objectName: "LoginInProgressPage_TextField_VerificationCode"
                Layout.fillWidth: true
                label: qsTr("Verification code")
                surfaceColor: Material.dialogColor
                inputMethodHints: Qt.ImhNoPredictiveText
                onAccepted: controller.completePasswordReset(newPassword.text, repeatedPassword.text, codeField.text)
            }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    text: qsTr("You did not receive an e-mail?")
                }
                Label {
                    objectName: "LoginInProgressPage_Link_SendResetCodeAgain"
                    text: qsTr("Send code again")
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: controller.resendResetCode()
                    color: Styles.dark ? "#64B5F6" : "#1976D2"
                    font.underline: resetLinkHover.hovered
                    HoverHandler {
                        id: resetLinkHover
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        onTapped: controller.resendResetCode()
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.")
                wrapMode: Text.Wrap
                color: Styles.secondaryTextColor
            }
        }
    }
}
