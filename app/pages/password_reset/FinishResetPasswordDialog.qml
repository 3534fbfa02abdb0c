import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// Second step of a forgotten password: the new password twice and the mailed code.
// Shown through QelSimpleDialogs.showDialogWithSnackbar; done(true) once the password was reset.
SignInDialogFrame {
    id: dialog
    objectName: "FinishResetPasswordDialog"

    signal done(var result)

    title: qsTr("Finish password reset")
    okObjectName: "FinishResetPasswordDialog_Button_Ok"
    cancelObjectName: "FinishResetPasswordDialog_Button_Cancel"
    onAccepted: controller.ok()
    onRejected: controller.cancel()

    FinishResetPasswordController {
        id: controller
        page: dialog
        onCloseRequested: result => dialog.done(result)
    }
    Component.onCompleted: {
        controller.shown = true
        Qt.callLater(() => newPassword.forceActiveFocus())
    }
    Component.onDestruction: controller.shown = false

    Label {
        Layout.fillWidth: true
        text: qsTr("Please enter your new password and the verification code you received via e-mail.")
        wrapMode: Text.Wrap
    }
    DecoratedTextField {
        id: newPassword
        objectName: "FinishResetPasswordDialog_TextField_NewPassword"
        Layout.fillWidth: true
        label: qsTr("New password")
        surfaceColor: Material.dialogColor
        echoMode: TextInput.Password
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        onTextEdited: controller.newPassword = text
        KeyNavigation.tab: repeatedPassword
        onAccepted: repeatedPassword.forceActiveFocus()
    }
    DecoratedTextField {
        id: repeatedPassword
        objectName: "FinishResetPasswordDialog_TextField_RepeatPassword"
        Layout.fillWidth: true
        label: qsTr("Repeat new password")
        surfaceColor: Material.dialogColor
        echoMode: TextInput.Password
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        onTextEdited: controller.repeatedPassword = text
        KeyNavigation.tab: codeField
        onAccepted: codeField.forceActiveFocus()
    }
    DecoratedTextField {
        id: codeField
        objectName: "FinishResetPasswordDialog_TextField_VerificationCode"
        Layout.fillWidth: true
        label: qsTr("Verification code")
        surfaceColor: Material.dialogColor
        inputMethodHints: Qt.ImhNoPredictiveText
        onTextEdited: controller.code = text
        onAccepted: controller.ok()
    }
    // Cancel waits here while the reset is still being sent.
    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        running: controller.busy
        visible: running
    }
    Label {
        Layout.fillWidth: true
        text: qsTr("Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.")
        wrapMode: Text.Wrap
        color: Styles.secondaryTextColor
    }
}
