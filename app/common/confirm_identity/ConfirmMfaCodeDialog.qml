import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The MFA code for an identity confirmation; done(code), or done(undefined) on Cancel.
SignInDialogFrame {
    id: dialog
    objectName: "ConfirmMfaCodeDialog"

    signal done(var result)
    // Where the code comes from: the SMS destination or the authenticator app.
    property string codeSource

    title: qsTr("Enter MFA code")
    okObjectName: "ConfirmMfaCodeDialog_Ok_Button"
    cancelObjectName: "ConfirmMfaCodeDialog_Cancel_Button"
    cancelRaised: false
    onAccepted: controller.ok()
    onRejected: controller.cancel()

    ConfirmMfaCodeDialogController {
        id: controller
        page: dialog
        onCloseRequested: result => dialog.done(result)
    }
    Component.onCompleted: Qt.callLater(() => codeField.forceActiveFocus())

    Label {
        objectName: "ConfirmMfaCodeDialog_Text_CodeSource"
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        visible: dialog.codeSource.length > 0
        text: dialog.codeSource
        wrapMode: Text.Wrap
    }

    DecoratedTextField {
        id: codeField
        objectName: "ConfirmMfaCodeDialog_TextField_Code"
        Layout.fillWidth: true
        label: qsTr("MFA code")
        surfaceColor: Material.dialogColor
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
        onTextEdited: controller.code = text
        onAccepted: controller.ok()
    }
}
