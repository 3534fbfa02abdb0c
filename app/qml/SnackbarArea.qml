import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// A snackbar messenger: the bridge routes each notice to the nearest area.
Item {
    id: area
    z: 1000
    // The application's area, which page-less notices go to.
    property bool root: false

    // Room kept free below the notice for bottom controls such as a pager.
    property real clearance: 0
    function updateClearance() {
        clearance = UiBridge.snackbarClearance(area)
    }
    onHeightChanged: updateClearance()

    Component.onCompleted: UiBridge.registerMessenger(area, root)
    Component.onDestruction: UiBridge.unregisterMessenger(area)

    Connections {
        target: UiBridge
        function onSnackbarsCleared() {
            bar.hide()
        }
        function onSnackbarClearanceChanged() {
            area.updateClearance()
        }
        function onSnackbarRequested(target, text, actionLabel, actionId, durationMs, showCloseIcon) {
            if (target !== area)
                return
            bar.text = text
            bar.actionLabel = actionLabel
            bar.actionId = actionId
            bar.showCloseIcon = showCloseIcon
            timer.interval = durationMs
            bar.show()
        }
    }

    Rectangle {
        id: bar
        objectName: "Snackbar"
        property string text
        property string actionLabel
        property int actionId: 0
        property bool showCloseIcon: false
        property bool shown: false

        function show() {
            area.updateClearance()
            shown = true
            timer.restart()
        }
        function hide() {
            shown = false
            timer.stop()
        }

        anchors.horizontalCenter: parent.horizontalCenter
        y: shown ? parent.height - height - 16 - area.clearance : parent.height + 8
        width: Math.min(parent.width - 32, Math.max(344, row.implicitWidth + 32))
        height: Math.max(48, row.implicitHeight + 16)
        radius: 4
        color: Material.theme === Material.Dark ? "#E0E0E0" : "#323232"
        visible: shown || yAnimation.running
        Behavior on y {
            NumberAnimation {
                id: yAnimation
                duration: 200
                easing.type: Easing.OutCubic
            }
        }

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8
            Label {
                objectName: "Snackbar_Text"
                Layout.fillWidth: true
                text: bar.text
                wrapMode: Text.Wrap
                color: Material.theme === Material.Dark ? "#212121" : "#FFFFFF"
            }
            Button {
                visible: bar.actionLabel.length > 0
                text: bar.actionLabel
                flat: true
                Material.foreground: Material.theme === Material.Dark ? "#0D47A1" : "#90CAF9"
                onClicked: {
                    bar.hide()
                    UiBridge.triggerSnackbarAction(bar.actionId)
                }
            }
            ToolButton {
                visible: bar.showCloseIcon
                text: "\ue5cd" // close
                Accessible.name: qsTranslate("Accessibility", "Close message")
                font.family: "Material Icons"
                font.pixelSize: 20
                Material.foreground: Material.theme === Material.Dark ? "#212121" : "#FFFFFF"
                onClicked: bar.hide()
            }
        }

        Timer {
            id: timer
            onTriggered: bar.hide()
        }
    }
}
