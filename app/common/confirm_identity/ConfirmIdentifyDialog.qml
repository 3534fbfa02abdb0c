import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// Asks a signed-in user for the account password (and, through the code dialog, an MFA code)
// before a sensitive action. Shown by confirmIdentity(page); done(true) once confirmed.
SignInDialogFrame {
    id: dialog
    objectName: "ConfirmIdentifyDialog"

    signal done(var result)

    title: qsTr("Confirm your identity")
    okObjectName: "ConfirmIdentifyDialog_Ok_Button"
    cancelObjectName: "ConfirmIdentifyDialog_Cancel_Button"
    cancelRaised: false
    onAccepted: controller.ok()
    onRejected: controller.cancel()

    ConfirmIdentifyDialogController {
        id: controller
        page: dialog
        onCloseRequested: result => dialog.done(result)
    }
    Component.onCompleted: {
        controller.shown = true
        // After the first frame.
        Qt.callLater(() => passwordField.forceActiveFocus())
    }
    Component.onDestruction: controller.shown = false

    DecoratedTextField {
        id: passwordField
        objectName: "ConfirmIdentifyDialog_TextField_Password"
        Layout.fillWidth: true
        label: qsTr("Password")
        surfaceColor: Material.dialogColor
        echoMode: TextInput.Password
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        onTextEdited: controller.password = text
        onAccepted: controller.ok()
    }
}
