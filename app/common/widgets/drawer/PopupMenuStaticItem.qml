import QtQuick
import QtQuick.Controls

// A popup menu entry that only hosts a button: it cannot be selected itself.
Control {
    default property alias content: holder.data
    leftPadding: 15
    rightPadding: 15
    topPadding: 5
    bottomPadding: 5
    contentItem: Item {
        id: holder
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
