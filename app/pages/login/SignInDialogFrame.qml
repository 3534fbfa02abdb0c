import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The frame of the sign-in dialogs: title, content, an outlined OK button and a Cancel button
// (raised unless cancelRaised is false). Content is laid out in a column that scrolls when the
// window is too low.
Pane {
    id: frame

    property string title
    property string okObjectName
    property string cancelObjectName
    property bool cancelRaised: true
    property real bodyWidth: 400
    // Height the content may take before it scrolls.
    property real maximumContentHeight: 480
    default property alias content: body.data

    signal accepted
    signal rejected

    // Escape anywhere in the dialog is its Cancel.
    Keys.onEscapePressed: frame.rejected()

    // Dialog content lives in the window's overlay, outside the application frame's theme.
    Material.theme: Styles.dark ? Material.Dark : Material.Light
    Material.primary: Styles.primaryColor
    Material.accent: Styles.accentColor
    Material.elevation: 24
    Material.background: Styles.dark ? "#424242" : "#FFFFFF"
    font.family: "Roboto"
    padding: 24
    // Drawn without layer effects so that it shows with every scene graph backend.
    background: Item {
        // A soft shadow below the dialog, stacked from faint layers.
        Repeater {
            model: 4
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -2 * index
                anchors.topMargin: 2 + index
                anchors.bottomMargin: -6 - 3 * index
                radius: 8 + 2 * index
                color: Qt.rgba(0, 0, 0, 0.07)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: frame.Material.background
        }
    }
    implicitWidth: Math.max(300, Math.min(500, bodyWidth)) + leftPadding + rightPadding

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        Label {
            objectName: frame.objectName.length > 0 ? frame.objectName + "_Title" : ""
            Layout.fillWidth: true
            text: frame.title
            font.pixelSize: 22
            wrapMode: Text.Wrap
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, frame.maximumContentHeight)
            // Room above the first field for its floating label.
            contentHeight: body.implicitHeight + 8
            contentWidth: width
            clip: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            ColumnLayout {
                id: body
                y: 8
                width: scroller.width
                spacing: 20
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            OutlinedButton {
                objectName: frame.okObjectName
                text: "OK"
                onClicked: frame.accepted()
            }
            Button {
                id: cancelButton
                objectName: frame.cancelObjectName
                text: qsTr("Cancel")
                flat: true
                Material.foreground: frame.cancelRaised ? "white" : Material.accent
                onClicked: frame.rejected()
                background: Rectangle {
                    implicitWidth: 64
                    implicitHeight: 36
                    radius: 4
                    color: !frame.cancelRaised ? (cancelButton.down ? "#29" + String(Styles.primaryColor).slice(1)
                                                                    : cancelButton.hovered ? "#14" + String(Styles.primaryColor).slice(1) : "transparent")
                                               : cancelButton.down ? Qt.darker(Styles.primaryColor, 1.25)
                                                                   : cancelButton.hovered ? Qt.darker(Styles.primaryColor, 1.1) : Styles.primaryColor
                }
            }
        }
    }
}
