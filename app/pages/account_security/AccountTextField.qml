import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantra

// A text field with an outlined frame whose label floats into the top border
// once the field has focus or text.
Item {
    id: deco
    property alias field: input
    property alias text: input.text
    property alias fieldObjectName: input.objectName
    property alias readOnly: input.readOnly
    property alias textColor: input.color
    property string label
    property string hint
    property bool hidden: false
    signal accepted

    function focusField() {
        input.forceActiveFocus()
    }

    readonly property bool floating: input.activeFocus || input.text.length > 0
    readonly property color outlineColor: Styles.dark ? "#B3FFFFFF" : "#000000"

    implicitWidth: 300
    implicitHeight: input.height

    TextField {
        id: input
        width: parent.width
        height: 56
        leftPadding: 16
        rightPadding: 16
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
        echoMode: deco.hidden ? TextInput.Password : TextInput.Normal
        // The one mask of hidden entries, as on the login page.
        passwordCharacter: "•"
        placeholderText: input.activeFocus && input.text.length === 0 ? deco.hint : ""
        Accessible.name: deco.label
        Accessible.description: deco.hint
        placeholderTextColor: Styles.secondaryTextColor
        onAccepted: deco.accepted()
        background: Rectangle {
            color: "transparent"
            radius: Styles.textFieldRadius
            border.width: input.activeFocus && !input.readOnly ? 2 : 1
            border.color: input.activeFocus && !input.readOnly ? Material.accent : deco.outlineColor
        }
    }

    Rectangle {
        x: deco.floating ? 12 : input.leftPadding - 4
        y: deco.floating ? -height / 2 : (input.height - height) / 2
        width: labelText.implicitWidth + 8
        height: labelText.implicitHeight
        color: deco.floating ? deco.Material.dialogColor : "transparent"
        Behavior on y {
            NumberAnimation {
                duration: 120
            }
        }
        Label {
            id: labelText
            anchors.centerIn: parent
            text: deco.label
            font.pixelSize: deco.floating ? 12 : 16
            color: input.activeFocus && !input.readOnly ? Material.accent : Styles.secondaryTextColor
        }
    }
}
