import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// First step of a forgotten password: the pool mails a code to the address.
// Shown through QelSimpleDialogs.showDialogWithSnackbar; done(true) once the code was requested.
SignInDialogFrame {
    id: dialog
    objectName: "StartResetPasswordDialog"

    property string email
    signal done(var result)

    title: qsTr("Reset password")
    okObjectName: "StartResetPasswordDialog_Button_Ok"
    cancelObjectName: "StartResetPasswordDialog_Button_Cancel"
    onAccepted: controller.ok()
    onRejected: controller.cancel()

    StartResetPasswordController {
        id: controller
        page: dialog
        onCloseRequested: result => dialog.done(result)
    }
    Component.onCompleted: {
        controller.email = email
        controller.shown = true
        Qt.callLater(() => emailField.forceActiveFocus())
    }
    Component.onDestruction: controller.shown = false

    Label {
        Layout.fillWidth: true
        text: qsTr("To reset your password, we require your e-mail address.")
        wrapMode: Text.Wrap
    }
    DecoratedTextField {
        id: emailField
        objectName: "StartResetPasswordDialog_TextField_Email"
        Layout.fillWidth: true
        label: qsTr("E-mail address")
        surfaceColor: Material.dialogColor
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        text: controller.email
        onTextEdited: controller.email = text
        onAccepted: controller.ok()
    }
}
