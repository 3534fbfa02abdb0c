import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantra

// A button drawn with a thin border in the accent colour and no fill.
Button {
    id: control
    flat: true
    Material.foreground: Material.accent

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 36
        radius: 4
        color: control.down ? Qt.rgba(control.Material.accent.r, control.Material.accent.g, control.Material.accent.b, 0.16)
                            : control.hovered || control.visualFocus ? Qt.rgba(control.Material.accent.r, control.Material.accent.g, control.Material.accent.b, 0.08)
                                                                     : "transparent"
        border.width: 1
        border.color: control.enabled ? control.Material.accent : control.Material.hintTextColor
    }
}
