import QtQuick
import QtQuick.Controls
import Vantra

// One ring around whatever has the keyboard focus, shown while the keyboard is in use. It is
// created inside the focused item so that it moves and scrolls with it; two tones, so that one
// of them stands out against any card, status colour or bar behind it.
Item {
    id: indicator

    property bool keyboardUsed: false
    readonly property Item target: Window.activeFocusItem
    property Item ring: null

    function wanted(item) {
        // Only what Tab can reach: not a scope or a popup that holds the focus for its content.
        if (!item || !item.activeFocusOnTab || item.width < 4 || item.height < 4)
            return false
        // Text fields draw their own focus border.
        return !(item instanceof TextInput) && !(item instanceof TextEdit)
    }

    onTargetChanged: {
        if (ring)
            ring.destroy()
        ring = wanted(target) ? ringComponent.createObject(target) : null
    }

    Component {
        id: ringComponent
        Rectangle {
            objectName: "FocusIndicator_Ring"
            anchors.fill: parent
            z: 10000
            visible: indicator.keyboardUsed
            color: "transparent"
            radius: Math.min(8, height / 2)
            border.width: 2
            border.color: Styles.dark ? "#a8c7fa" : "#0b57d0"
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: Math.max(0, parent.radius - 2)
                color: "transparent"
                border.width: 1
                border.color: Styles.dark ? "#1b1b1f" : "#ffffff"
            }
        }
    }
}
