import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantra

// A text input as the app decorates them: an outlined border with rounded corners whose
// label sits inside the field while it is empty and floats into the border, with a small gap
// around it, once the field has focus or text.
TextField {
    id: field

    property string label
    // What lies behind the field: the floating label's gap is filled with it.
    property color surfaceColor: Material.background
    readonly property bool floating: activeFocus || text.length > 0 || preeditText.length > 0

    implicitHeight: 56
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    topInset: 0
    bottomInset: 0
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    placeholderText: ""
    // The one mask of hidden entries, as in the account dialogs' fields.
    passwordCharacter: "•"
    // The floating label is drawn by the background, so the field carries it as its name. Qt 6.4
    // keeps the name of a password field empty whatever is set, so the label is its description too;
    // the text field puts its (empty) placeholder there once accessibility starts, so it is set again.
    property int accessibleRevision: 0
    Accessible.name: label
    Accessible.description: accessibleRevision >= 0 ? label : ""
    Accessible.onDescriptionChanged: {
        if (Accessible.description !== label)
            Qt.callLater(() => ++field.accessibleRevision)
    }

    background: Rectangle {
        implicitWidth: 240
        implicitHeight: 56
        color: "transparent"
        radius: Styles.textFieldRadius
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? field.Material.accent
                                        : (Styles.dark ? "#B3FFFFFF" : "#000000")

        Rectangle {
            visible: field.floating && field.label.length > 0
            x: floatingLabel.x - 4
            y: -height / 2
            width: floatingLabel.width + 8
            height: 4
            color: field.surfaceColor
        }

        Text {
            id: floatingLabel
            text: field.label
            x: field.floating ? 12 : field.leftPadding
            y: field.floating ? -height / 2 : (parent.height - height) / 2
            font.family: field.font.family
            font.pixelSize: field.floating ? 12 : field.font.pixelSize
            color: field.activeFocus ? field.Material.accent : Styles.secondaryTextColor
            Behavior on y {
                NumberAnimation {
                    duration: 120
                    easing.type: Easing.OutCubic
                }
            }
            Behavior on font.pixelSize {
                NumberAnimation {
                    duration: 120
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
