import QtQuick
import QtQuick.Controls
import Vantra

// The icon of an evaluation information code with its message as tooltip.
Item {
    id: root

    property string code
    property int size: 24

    implicitWidth: size
    implicitHeight: size

    Label {
        id: icon
        objectName: StatusInfo.elementKeyFor(root.code)
        anchors.fill: parent
        text: StatusInfo.glyphFor(root.code)
        color: StatusInfo.colorFor(root.code)
        font.family: "Material Icons"
        font.pixelSize: root.size
        Accessible.name: StatusInfo.messageFor(root.code, StatusInfo.revision)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter

        HoverHandler {
            id: hover
        }
        ToolTip.visible: hover.hovered
        ToolTip.delay: 300
        ToolTip.text: StatusInfo.messageFor(root.code, StatusInfo.revision)
    }
}
