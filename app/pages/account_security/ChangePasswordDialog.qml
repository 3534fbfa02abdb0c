import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// Current password, new password and its confirmation; the rules live in
// ChangePasswordDialogController.
AccountDialogFrame {
    id: dialog
    objectName: "ChangePasswordDialog"
    title: qsTr("Change password")
    okKey: "ChangePasswordDialog_Ok_Button"
    cancelKey: "ChangePasswordDialog_Cancel_Button"

    ChangePasswordDialogController {
        id: controller
        page: dialog
        onCloseRequested: result => dialog.done(result)
    }

    onAccepted: controller.ok(currentField.text, newField.text, confirmField.text)
    Component.onCompleted: Qt.callLater(currentField.focusField)

    AccountTextField {
        id: currentField
        fieldObjectName: "ChangePasswordDialog_Current_Pw"
        label: qsTr("Current password")
        hidden: true
        Layout.fillWidth: true
        Layout.topMargin: 8
        onAccepted: newField.focusField()
    }
    AccountTextField {
        id: newField
        fieldObjectName: "ChangePasswordDialog_New_Pw"
        label: qsTr("New password")
        hidden: true
        Layout.fillWidth: true
        onAccepted: confirmField.focusField()
    }
    AccountTextField {
        id: confirmField
        fieldObjectName: "ChangePasswordDialog_Conf_New_Pw"
        label: qsTr("Confirm new password")
        hidden: true
        Layout.fillWidth: true
        onAccepted: dialog.accepted()
    }
    Label {
        text: qsTr("Passwords must be at least 8 characters long and contain upper case letters, lower case letters, special characters and numbers.")
        wrapMode: Text.Wrap
        color: Styles.secondaryTextColor
        Layout.fillWidth: true
    }
}
