import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The frame of an account security dialog inside its snackbar layer: title,
// content between 300 and 500 wide, an outlined confirm button and a raised
// "Cancel" button. The layer closes when done() is emitted.
Pane {
    id: frame
    property string title
    property string okText: "OK"
    property string okKey
    property string cancelKey
    default property alias content: body.data
    signal done(var result)
    signal accepted
    signal cancelled

    // The layer lives in the window's overlay, outside the application frame's theme.
    Material.theme: Styles.dark ? Material.Dark : Material.Light
    Material.primary: Styles.primaryColor
    Material.accent: Styles.accentColor
    font.family: "Roboto"

    padding: 24
    implicitWidth: Math.max(300, Math.min(500, body.implicitWidth)) + leftPadding + rightPadding
    background: Rectangle {
        color: frame.Material.dialogColor
        radius: 4
        border.width: Styles.dark ? 1 : 0
        border.color: Styles.dividerColor
    }

    onCancelled: frame.done(false)
    // Escape anywhere in the dialog is its Cancel.
    Keys.onEscapePressed: frame.cancelled()

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        Label {
            text: frame.title
            font.pixelSize: 20
            font.weight: Font.Medium
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        ColumnLayout {
            id: body
            spacing: 16
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: frame.okKey
                text: frame.okText
                flat: true
                Material.foreground: Material.accent
                background: Rectangle {
                    implicitWidth: 64
                    implicitHeight: 36
                    y: 6
                    height: parent.height - 12
                    radius: 4
                    color: parent.down ? Qt.rgba(0.13, 0.59, 0.95, 0.2)
                                       : parent.hovered ? Qt.rgba(0.13, 0.59, 0.95, 0.08) : "transparent"
                    border.width: 1
                    border.color: Styles.dark ? "#61FFFFFF" : "#61000000"
                }
                onClicked: frame.accepted()
            }
            Button {
                objectName: frame.cancelKey
                text: qsTr("Cancel")
                highlighted: true
                Material.foreground: Styles.onAccentColor
                onClicked: frame.cancelled()
            }
        }
    }
}
