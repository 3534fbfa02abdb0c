import QtQuick
import QtQuick.Controls
import Vantra

// Title-bar items of the connection status: nothing while the service answers,
// otherwise a network-without-internet icon in the error colour with a tooltip.
Row {
    id: status
    visible: SystemService.connectionLost

    Label {
        id: icon
        objectName: "ConnectionStatus_Icon"
        visible: SystemService.connectionLost
        width: 48
        height: 48
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "\uf064" // signal_wifi_connected_no_internet_4
        font.family: "Material Icons"
        font.pixelSize: 24
        color: Styles.stateError
        Accessible.name: qsTr("Failed to connect to the Vantra server.")

        HoverHandler {
            id: hover
        }
        ToolTip.visible: hover.hovered
        ToolTip.delay: 500
        ToolTip.text: qsTr("Failed to connect to the Vantra server.")
    }
}
