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

    // Keyboard: arrows pan, + and - zoom, Enter selects the area under the cross in the middle.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        const step = 0.25
        switch (event.key) {
        case Qt.Key_Left:
            viewState.keyboardMove(-step, 0, 0)
            break
        case Qt.Key_Right:
            viewState.keyboardMove(step, 0, 0)
            break
        case Qt.Key_Up:
            viewState.keyboardMove(0, -step, 0)
            break
        case Qt.Key_Down:
            viewState.keyboardMove(0, step, 0)
            break
        case Qt.Key_Plus:
        case Qt.Key_Equal:
            viewState.keyboardMove(0, 0, 1)
            break
        case Qt.Key_Minus:
            viewState.keyboardMove(0, 0, -1)
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            viewState.selectAtCenter()
            break
        default:
            return
        }
        event.accepted = true
    }

    Label {
        objectName: "MapView_Cursor"
        anchors.centerIn: parent
        visible: root.activeFocus
        text: "\ue3b4" // control_point: the keyboard's cross
        font.family: "Material Icons"
        font.pixelSize: 32
        color: Styles.dark ? "#ffffff" : "#1b1b1f"
        style: Text.Outline
        styleColor: Styles.dark ? "#1b1b1f" : "#ffffff"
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
