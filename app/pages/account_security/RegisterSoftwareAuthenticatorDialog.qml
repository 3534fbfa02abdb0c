import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// Registers an authenticator app: the secret as QR code and as text to copy,
// then the first code the app shows. The secret is only shown, never kept.
AccountDialogFrame {
    id: dialog
    objectName: "RegisterSoftwareAuthenticatorDialog"
    property string secret
    title: qsTr("Register your authenticator")
    okKey: "Register_Software_Authenticator_Dialog_Ok_Button"
    cancelKey: "Register_Software_Authenticator_Dialog_Cancel_Button"

    RegisterSoftwareAuthenticatorDialogController {
        id: controller
        page: dialog
        secret: dialog.secret
        onCloseRequested: result => dialog.done(result)
    }

    onAccepted: controller.ok(codeField.text)

    Label {
        objectName: "Register_Software_Authenticator_Dialog_Intro"
        textFormat: Text.StyledText
        text: qsTr("For multi-factor authentification, you can use software authenticators like ")
              + "<a href=\"store\">" + controller.storeLinkText + "</a>"
              + qsTr(" or some other authentification tool.")
        linkColor: Material.accent
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        onLinkActivated: controller.openStorePage()
        HoverHandler {
            cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }

    Label {
        text: qsTr("Scan this QR code with your authenticator app, or copy the code below.")
        font.pixelSize: 22
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    QrCodeItem {
        objectName: "Register_Software_Authenticator_Dialog_Qr_Code"
        // Named only: the code it draws holds the secret.
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTranslate("Accessibility", "QR code for the authenticator app")
        text: controller.qrPayload
        color: Styles.qrForeground
        // The code keeps its 150 units; the quiet zone comes on top.
        Layout.preferredWidth: 180
        Layout.preferredHeight: 180
        Layout.alignment: Qt.AlignLeft
    }

    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        Label {
            objectName: "Register_Software_Authenticator_Dialog_Mfa_Code"
            text: controller.secret
            font.family: "Roboto Mono"
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: "Register_Software_Authenticator_Dialog_Mfa_Code_Copy"
            text: "\ue14d" // content_copy
            Accessible.name: qsTranslate("Accessibility", "Copy key")
            font.family: "Material Icons"
            font.pixelSize: 22
            onClicked: controller.copySecret()
        }
    }

    AccountTextField {
        id: codeField
        fieldObjectName: "Register_Software_Authenticator_Dialog_Mfa_Code_Entry_Field"
        label: qsTr("MFA code (XXX XXX)")
        Layout.fillWidth: true
        onAccepted: dialog.accepted()
    }
}
