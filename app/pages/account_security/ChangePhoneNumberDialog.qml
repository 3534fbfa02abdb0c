import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The current phone number and a new one; "Verify" hands the new number to the
// pool and opens the code entry.
AccountDialogFrame {
    id: dialog
    objectName: "ChangePhoneNumberDialog"
    title: qsTr("Phone number")
    okText: qsTr("Verify")
    okKey: "ChangePhoneNumberDialog_Ok_Button"
    cancelKey: "ChangePhoneNumberDialog_Cancel_Button"

    ChangePhoneNumberDialogController {
        id: controller
        page: dialog
        onCloseRequested: result => dialog.done(result)
    }

    onAccepted: controller.verify(newField.text)
    Component.onCompleted: Qt.callLater(newField.focusField)

    AccountTextField {
        fieldObjectName: "ChangePhoneNumberDialog_Current_Number"
        label: qsTr("Current phone number")
        text: controller.currentNumberText
        readOnly: true
        textColor: Styles.dark ? Qt.rgba(1, 1, 1, 0.38) : Qt.rgba(0, 0, 0, 0.38)
        Layout.fillWidth: true
        Layout.topMargin: 8
    }
    AccountTextField {
        id: newField
        fieldObjectName: "ChangePhoneNumberDialog_New_Number"
        label: qsTr("New phone number")
        hint: "+491234567890"
        Layout.fillWidth: true
        onAccepted: dialog.accepted()
    }
}
