import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// Proxy and service instance of this computer. Opened from the login page;
// destroys itself when closed.
Dialog {
    id: dialog
    objectName: "SettingsDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    Overlay.modal: Rectangle { color: Styles.scrimColor }
    // The style's own background is an elevation layer that software rendering leaves empty.
    background: Rectangle {
        radius: 2
        color: dialog.Material.dialogColor
    }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: qsTr("Settings")
    // A popup in the overlay does not inherit the application frame's theme.
    Material.theme: Styles.dark ? Material.Dark : Material.Light
    Material.primary: Styles.primaryColor
    Material.accent: Styles.accentColor

    SystemSettingsController {
        id: controller
        page: dialog.contentItem
        onCloseRequested: dialog.close()
        onLoadedChanged: {
            // Read first: moving the combo's index writes its text back into the controller.
            const proxy = controller.proxyText
            const index = controller.instanceIndex
            const text = controller.instanceText
            proxyField.text = proxy
            instanceCombo.currentIndex = index
            instanceCombo.editText = text
        }
    }

    onOpened: {
        controller.shown = true
        controller.load()
    }
    onClosed: {
        controller.shown = false
        dialog.destroy()
    }

    // Outlined frame with the label set into the top border.
    component OutlinedFrame: Rectangle {
        property string label
        property bool active: false
        color: "transparent"
        radius: Styles.textFieldRadius
        border.width: active ? 2 : 1
        border.color: active ? Material.accent : (Styles.dark ? "#B3FFFFFF" : "#000000")
        Rectangle {
            x: 12
            y: -height / 2
            width: frameLabel.implicitWidth + 8
            height: frameLabel.implicitHeight
            color: dialog.Material.dialogColor
            Label {
                id: frameLabel
                anchors.centerIn: parent
                text: parent.parent.label
                font.pixelSize: 12
                color: parent.parent.active ? Material.accent : Styles.secondaryTextColor
            }
        }
    }

    contentItem: ScrollView {
        implicitWidth: 400
        implicitHeight: 250
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: parent.width
            spacing: 20

            Item {
                Layout.preferredHeight: 4
            }

            TextField {
                id: proxyField
                objectName: "SettingsDialog_Textfield_Proxy"
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                leftPadding: 16
                rightPadding: 16
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                placeholderText: qsTr("<IP/address>:<port>")
                Accessible.name: qsTr("Proxy")
                Accessible.description: qsTr("<IP/address>:<port>")
                placeholderTextColor: Styles.secondaryTextColor
                enabled: !controller.busy
                onTextEdited: controller.proxyText = text
                onAccepted: controller.ok()
                background: OutlinedFrame {
                    label: qsTr("Proxy")
                    active: proxyField.activeFocus
                }
            }

            ComboBox {
                id: instanceCombo
                objectName: "SettingsDialog_EditableCombo_Baseurl"
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                editable: true
                model: controller.instanceLabels
                Accessible.name: qsTr("Server URL")
                enabled: !controller.busy
                onEditTextChanged: controller.instanceText = editText
                onActivated: index => controller.instanceText = textAt(index)
                contentItem: TextField {
                    leftPadding: 16
                    rightPadding: 8
                    topPadding: 0
                    bottomPadding: 0
                    verticalAlignment: TextInput.AlignVCenter
                    text: instanceCombo.editable ? instanceCombo.editText : instanceCombo.displayText
                    Accessible.name: qsTr("Server URL")
                    font: instanceCombo.font
                    selectByMouse: true
                    background: Item {}
                }
                background: OutlinedFrame {
                    label: qsTr("Server URL")
                    active: instanceCombo.activeFocus || instanceCombo.popup.visible
                }
            }

            BusyIndicator {
                objectName: "SettingsDialog_Progress"
                visible: controller.busy
                running: controller.busy
                Layout.preferredWidth: 50
                Layout.preferredHeight: 50
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        Button {
            objectName: "SettingsDialog_Button_OK"
            flat: true
            text: "OK"
            enabled: controller.loaded && !controller.busy
            Material.foreground: Material.accent
            onClicked: controller.ok()
        }
        Button {
            flat: true
            text: qsTr("Cancel")
            Material.foreground: Material.accent
            onClicked: controller.cancel()
        }
    }
}
