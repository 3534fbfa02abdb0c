import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// F1: the keyboard shortcuts of the window.
Dialog {
    id: dialog
    objectName: "ShortcutsDialog"

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    title: qsTr("Keyboard shortcuts")
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Styles.dark ? Material.Dark : Material.Light
    Material.primary: Styles.seedColor
    Material.accent: Styles.seedColor

    readonly property var entries: [
        [qsTr("F5, Ctrl+R"), qsTr("Refresh the situation")],
        [qsTr("Ctrl+F"), qsTr("Select area")],
        [qsTr("Alt+←, Backspace"), qsTr("Back")],
        ["Esc", qsTr("Close the dialog or the menu")],
        [qsTr("Ctrl+Q"), qsTr("Quit")],
        ["F1", qsTr("This overview")],
        [qsTr("Tab, Shift+Tab"), qsTr("Next or previous control")],
        [qsTr("Enter"), qsTr("Press the button, open the card, confirm")],
        [qsTr("Menu key, Shift+F10"), qsTr("Details of the card")],
        ["← →", qsTr("Previous or next signal in the table")],
        ["← ↑ → ↓, + −, " + qsTr("Enter"), qsTr("Map: pan, zoom, select the area under the cross")]
    ]

    GridLayout {
        columns: 2
        columnSpacing: 24
        rowSpacing: 8
        Repeater {
            model: dialog.entries.length * 2
            Label {
                required property int index
                objectName: index % 2 === 0 ? "ShortcutsDialog_Keys_" + Math.floor(index / 2) : ""
                text: dialog.entries[Math.floor(index / 2)][index % 2]
                font.bold: index % 2 === 0
            }
        }
    }

    footer: Item {
        implicitHeight: closeButton.implicitHeight + 16
        Button {
            id: closeButton
            objectName: "ShortcutsDialog_Button_Close"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            // Enter closes the overview.
            focus: true
            text: qsTr("Close")
            flat: true
            onClicked: dialog.close()
        }
    }
    onClosed: destroy()
}
