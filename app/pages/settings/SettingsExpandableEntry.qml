import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// A list entry with icon, title and summary that opens to show its controls.
// The entry's objectName goes to the header that the user taps.
ColumnLayout {
    id: entry
    property string key
    property string icon
    property string title
    property string summary
    property bool expanded: false
    default property alias content: body.data

    spacing: 0

    ItemDelegate {
        focusPolicy: Qt.StrongFocus
        id: header
        objectName: entry.key
        Layout.fillWidth: true
        padding: 0
        topPadding: 8
        bottomPadding: 8
        leftPadding: 16
        rightPadding: 16
        onClicked: entry.expanded = !entry.expanded
        Accessible.name: entry.title
        Accessible.description: entry.summary
        contentItem: RowLayout {
            spacing: 16
            Label {
                text: entry.icon
                font.family: "Material Icons"
                Accessible.ignored: true
                font.pixelSize: 24
                color: entry.expanded ? Material.accent : Styles.secondaryTextColor
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    objectName: entry.key + "_Title"
                    text: entry.title
                    font.pixelSize: 16
                    color: entry.expanded ? Material.accent : Material.foreground
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Label {
                    objectName: entry.key + "_Summary"
                    text: entry.summary
                    font.pixelSize: 14
                    color: Styles.secondaryTextColor
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            Label {
                text: "\ue5cf" // expand_more
                font.family: "Material Icons"
                Accessible.ignored: true
                font.pixelSize: 24
                color: Styles.secondaryTextColor
                rotation: entry.expanded ? 180 : 0
                Behavior on rotation {
                    NumberAnimation {
                        duration: 150
                    }
                }
            }
        }
    }

    ColumnLayout {
        id: body
        visible: entry.expanded
        spacing: 0
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 8
    }
}
