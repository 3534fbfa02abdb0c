import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A navigation entry of a popup menu: icon, a gap of 10 and the text, the
// entry whose value is the current one on the theme's focus colour.
MenuItem {
    id: item
    property int value
    property int currentValue
    property string glyph
    readonly property bool current: value === currentValue

    padding: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: 0
    rightPadding: 0
    spacing: 0
    implicitHeight: contentItem.implicitHeight
    background: null
    contentItem: Rectangle {
        implicitWidth: row.implicitWidth + 30
        implicitHeight: row.implicitHeight + 20
        color: item.current ? item.Material.listHighlightColor : "transparent"
        Row {
            id: row
            x: 15
            y: 10
            spacing: 10
            Label {
                text: item.glyph
                Accessible.ignored: true
                font.family: "Material Icons"
                font.pixelSize: 24
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                font.pixelSize: 14
            }
        }
    }
}
