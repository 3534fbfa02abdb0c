import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantra

// The map of the selected area, its neighbours and (zoomed in) its children,
// over the outline of Germany. Fills its parent; all rules live in MapViewState.
Item {
    id: root
    objectName: "MapView"
    clip: true

    readonly property alias viewState: viewState
    readonly property alias map: slippyMap

    SlippyMap {
        id: slippyMap
        objectName: "MapView_Map"
        anchors.fill: parent
        labelColor: root.Material.foreground
    }

    MapViewState {
        id: viewState
        map: slippyMap
    }

    MapAttribution {
        objectName: "MapView_Attribution"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        sourceNote: viewState.sourceNote
        text: viewState.attribution
    }
}
