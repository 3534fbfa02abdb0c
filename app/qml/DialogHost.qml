import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// Shows the dialogs that C++ asks for and reports the answers back.
Item {
    id: host
    anchors.fill: parent

    property var openDialogs: []
    // Resolved here, on an item in the window: inside Connections it would be null.
    readonly property Item overlay: Overlay.overlay

    function closeAll() {
        const dialogs = openDialogs.slice()
        for (const d of dialogs)
            d.finishWith(undefined)
    }

    Connections {
        target: UiBridge
        function onDialogRequested(request) {
            let component
            switch (request.kind) {
            case DialogRequest.WithSnackbar:
                component = snackbarLayer
                break
            default:
                component = simpleDialog
            }
            const dialog = component.createObject(host.overlay, { request: request })
            host.openDialogs.push(dialog)
            dialog.open()
        }
    }

    component DialogButton: Button {
        flat: true
        Material.foreground: Material.accent
    }

    // The buttons at the dialog's right edge. A DialogButtonBox keeps room for its hidden
    // buttons (its list view lays out every one), which pushes the shown ones to the left.
    component DialogButtonRow: Item {
        default property alias buttons: row.data
        implicitWidth: row.implicitWidth + 16
        implicitHeight: Math.max(52, row.implicitHeight + 4)
        RowLayout {
            id: row
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }

    Component {
        id: simpleDialog
        Dialog {
            id: dialog
            property var request
            property bool done: false
            function finishWith(value) {
                if (done)
                    return
                done = true
                request.finish(value)
                close()
            }

            // Popups live in the window's overlay, outside the themed tree: they take
            // the application's colours from here.
            Material.theme: host.Material.theme
            Material.primary: host.Material.primary
            Material.accent: host.Material.accent
            modal: true
            focus: true
            Overlay.modal: Rectangle { color: Styles.scrimColor }
            // The style's own background is an elevation layer that software rendering leaves empty.
            background: Rectangle {
                radius: 2
                color: dialog.Material.dialogColor
            }
            anchors.centerIn: Overlay.overlay
            title: request.title
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            onClosed: {
                finishWith(undefined)
                host.openDialogs = host.openDialogs.filter(d => d !== dialog)
                dialog.destroy()
            }
            readonly property bool isKeyValue: request.kind === DialogRequest.KeyValue
            readonly property bool isList: request.kind === DialogRequest.List
            width: isKeyValue ? Math.min(Styles.tablePageMaxWidth, Overlay.overlay.width - 48)
                              : Math.max(300, Math.min(500, messageLabel.implicitWidth)) + leftPadding + rightPadding

            contentItem: ColumnLayout {
                spacing: 10
                Label {
                    id: messageLabel
                    objectName: "QelSimpleDialogs_Message_Text"
                    visible: !dialog.isKeyValue
                    text: request.message
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.maximumWidth: 500
                }
                ScrollView {
                    visible: dialog.isList
                    Layout.fillWidth: true
                    // Message, gap and list together stay within 400.
                    Layout.preferredHeight: Math.min(400 - messageLabel.height - 10, listColumn.implicitHeight)
                    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                    clip: true
                    Column {
                        id: listColumn
                        Repeater {
                            model: dialog.isList ? request.items : []
                            Label {
                                objectName: modelData
                                text: modelData
                            }
                        }
                    }
                }
                ScrollView {
                    id: kvScroll
                    visible: dialog.isKeyValue
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(host.overlay.height - 200, kvGrid.implicitHeight)
                    // A bar only when the rows do not fit: six short rows need none.
                    ScrollBar.vertical: ScrollBar {
                        objectName: "QelSimpleDialogs_KeyValue_ScrollBar"
                        parent: kvScroll
                        x: kvScroll.mirrored ? 0 : kvScroll.width - width
                        y: kvScroll.topPadding
                        height: kvScroll.availableHeight
                        policy: kvGrid.implicitHeight > kvScroll.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }
                    clip: true
                    GridLayout {
                        id: kvGrid
                        width: parent.width
                        columns: 2
                        columnSpacing: 10
                        rowSpacing: 10
                        Repeater {
                            model: dialog.isKeyValue ? request.keys.length * 2 : 0
                            Label {
                                readonly property int row: Math.floor(index / 2)
                                readonly property bool isKey: index % 2 === 0
                                text: isKey ? request.keys[row] : request.values[row]
                                Layout.preferredWidth: isKey ? 160 : -1
                                Layout.fillWidth: !isKey
                                Layout.alignment: Qt.AlignTop
                                wrapMode: Text.Wrap
                                font.bold: isKey
                            }
                        }
                    }
                }
                // What a key/value dialog shows below its rows, if anything.
                Loader {
                    objectName: "QelSimpleDialogs_KeyValue_Extra"
                    Layout.fillWidth: true
                    // Takes no room (nor spacing) without content.
                    visible: status === Loader.Ready
                    Component.onCompleted: if (dialog.isKeyValue && request.contentUrl.toString() !== "")
                                               setSource(request.contentUrl, request.contentProperties)
                }
            }

            footer: DialogButtonRow {
                objectName: "QelSimpleDialogs_Buttons"
                DialogButton {
                    objectName: "QelSimpleDialogs_OK_Button"
                    // A dialog with one button has it pressed by Enter.
                    focus: request.kind === DialogRequest.Message
                    visible: request.kind === DialogRequest.Message || dialog.isList
                    text: "OK"
                    onClicked: dialog.finishWith(true)
                }
                DialogButton {
                    objectName: "QelSimpleDialogs_Yes_Button"
                    visible: request.kind === DialogRequest.Question || request.kind === DialogRequest.YesNo
                    text: qsTr("Yes")
                    onClicked: dialog.finishWith(true)
                }
                DialogButton {
                    objectName: "QelSimpleDialogs_No_Button"
                    visible: request.kind === DialogRequest.Question || request.kind === DialogRequest.YesNo
                    text: qsTr("No")
                    onClicked: dialog.finishWith(false)
                }
                DialogButton {
                    objectName: "QelSimpleDialogs_Action_Button"
                    visible: request.actionLabel !== ""
                    text: request.actionLabel
                    onClicked: dialog.finishWith("action")
                }
                DialogButton {
                    objectName: "QelSimpleDialogs_Cancel_Button"
                    visible: request.kind === DialogRequest.Question || dialog.isList || dialog.isKeyValue
                    text: dialog.isKeyValue ? qsTr("Close") : qsTr("Cancel")
                    onClicked: dialog.finishWith(false)
                }
            }
        }
    }

    // A transparent full-window layer with its own snackbar area; a tap
    // outside the content closes it without a result.
    Component {
        id: snackbarLayer
        Popup {
            id: layer
            property var request
            property bool done: false
            function finishWith(value) {
                if (done)
                    return
                done = true
                request.finish(value)
                close()
            }
            parent: Overlay.overlay
            Material.theme: host.Material.theme
            Material.primary: host.Material.primary
            Material.accent: host.Material.accent
            x: 0
            y: 0
            width: Overlay.overlay.width
            height: Overlay.overlay.height
            modal: true
            focus: true
            Overlay.modal: Rectangle { color: Styles.scrimColor }
            padding: 0
            closePolicy: Popup.CloseOnEscape
            background: Item {}
            onClosed: {
                finishWith(undefined)
                host.openDialogs = host.openDialogs.filter(d => d !== layer)
                layer.destroy()
            }

            contentItem: Item {
                MouseArea {
                    anchors.fill: parent
                    onClicked: layer.finishWith(undefined)
                }
                Loader {
                    id: contentLoader
                    anchors.centerIn: parent
                    width: Math.min(item ? item.implicitWidth : 0, parent.width - 32)
                    Component.onCompleted: setSource(layer.request.contentUrl, layer.request.contentProperties)
                    Connections {
                        target: contentLoader.item
                        ignoreUnknownSignals: true
                        function onDone(result) {
                            layer.finishWith(result)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        z: -1
                    }
                }
                SnackbarArea {
                    anchors.fill: parent
                }
            }
        }
    }
}
