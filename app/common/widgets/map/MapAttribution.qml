import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The map's attribution control: the source note as a small button; pressing
// it opens the full attribution text above it.
Item {
    id: control
    property string sourceNote
    property string text
    property bool expanded: false

    implicitWidth: Math.max(button.implicitWidth, expanded ? card.implicitWidth : 0)
    implicitHeight: button.implicitHeight + (expanded ? card.implicitHeight + 4 : 0)
    width: implicitWidth
    height: implicitHeight

    Pane {
        id: card
        objectName: "MapAttribution_Text"
        visible: control.expanded
        anchors.right: parent.right
        anchors.bottom: button.top
        anchors.bottomMargin: 4
        padding: 8
        Material.elevation: 2
        // The style's elevation layer stays empty under software rendering: the text lay on the map.
        background: Rectangle {
            radius: 2
            color: card.Material.backgroundColor
        }
        Label {
            text: control.text.replace(/\r\n/g, "\n")
            font.pixelSize: 12
            lineHeight: 1.2
        }
    }

    ToolButton {
        id: button
        objectName: "MapAttribution_Button"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        padding: 4
        topInset: 0
        bottomInset: 0
        implicitHeight: 28
        onClicked: control.expanded = !control.expanded
        Accessible.name: control.sourceNote
        Accessible.description: control.text
        contentItem: Row {
            spacing: 4
            Label {
                anchors.verticalCenter: parent.verticalCenter
                font.family: "Material Icons"
                font.pixelSize: 16
                text: "\ue88e"
                Accessible.ignored: true
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 11
                text: control.sourceNote
            }
        }
        background: Rectangle {
            radius: 4
            color: control.Material.background
            opacity: 0.85
        }
    }
}
