import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The code the pool sent by SMS to the new phone number.
AccountDialogFrame {
    id: dialog
    objectName: "VerifyPhoneNumberDialog"
    title: qsTr("Verify phone number")
    okKey: "VerifyPhoneNumberDialog_Ok_Button"
    cancelKey: "VerifyPhoneNumberDialog_Cancel_Button"

    VerifyPhoneNumberDialogController {
        id: controller
        page: dialog
        onCloseRequested: result => dialog.done(result)
    }

    onAccepted: controller.ok(codeField.text)
    Component.onCompleted: Qt.callLater(codeField.focusField)

    AccountTextField {
        id: codeField
        fieldObjectName: "VerifyPhoneNumberDialog_Code"
        label: qsTr("Verification code")
        Layout.fillWidth: true
        Layout.topMargin: 8
        // Enter sends the code as it is, even an empty one.
        onAccepted: controller.submit(codeField.text)
    }
}
