import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// One row of the area choice: the area's name and the control the opening
// page builds for its end; tapping chooses the area when the page allows it.
ItemDelegate {
    id: row

    required property QtObject area
    required property string canonicalName
    required property string displayName
    property AllAreasPageController controller
    property Component trailing

    objectName: canonicalName
    Accessible.name: displayName
    focusPolicy: Qt.StrongFocus
    hoverEnabled: controller && controller.selectable
    onClicked: {
        if (controller && controller.selectable)
            controller.select(area)
    }

    contentItem: RowLayout {
        spacing: 8
        Label {
            Layout.fillWidth: true
            text: row.displayName
            font.pixelSize: 16
            elide: Text.ElideRight
        }
        Loader {
            active: row.trailing !== null
            sourceComponent: row.trailing
            onLoaded: item.area = Qt.binding(() => row.area)
        }
    }
}
