import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The login page's visible form without anything behind it: a bar with the title, the card with
// heading, two outlined fields, the remember row with the settings button, the two buttons and
// the version line.
Page {
    id: page
    Material.theme: Material.Light
    Material.primary: "#1565C0"
    Material.accent: "#1565C0"
    font.family: "Roboto"

    readonly property color secondaryText: Qt.rgba(0, 0, 0, 0.6)

    component OutlinedField: TextField {
        id: field
        property string label
        readonly property bool floating: activeFocus || text.length > 0
        implicitHeight: 56
        leftPadding: 16
        rightPadding: 16
        topPadding: 0
        bottomPadding: 0
        topInset: 0
        bottomInset: 0
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
        passwordCharacter: "•"
        background: Rectangle {
            implicitWidth: 240
            implicitHeight: 56
            color: "transparent"
            radius: 13
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? field.Material.accent : "#000000"
            Rectangle {
                visible: field.floating
                x: floatingLabel.x - 4
                y: -height / 2
                width: floatingLabel.width + 8
                height: 4
                color: "#FFFFFF"
            }
            Text {
                id: floatingLabel
                text: field.label
                x: field.floating ? 12 : field.leftPadding
                y: field.floating ? -height / 2 : (parent.height - height) / 2
                font.family: field.font.family
                font.pixelSize: field.floating ? 12 : field.font.pixelSize
                color: field.activeFocus ? field.Material.accent : page.secondaryText
                Behavior on y {
                    NumberAnimation {
                        duration: 120
                        easing.type: Easing.OutCubic
                    }
                }
            }
        }
    }

    header: ToolBar {
        Material.elevation: 0
        background: Rectangle {
            implicitHeight: 56
            color: "#1565C0"
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: "Login"
            font.pixelSize: 20
            color: "white"
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(450, scroller.width - 32)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - implicitHeight) / 2)
            spacing: 8

            Pane {
                id: card
                Layout.fillWidth: true
                Material.elevation: 10
                Material.background: "#FFFFFF"
                padding: 24
                topPadding: 28
                background: Rectangle {
                    radius: 10
                    color: card.Material.background
                    Repeater {
                        model: 4
                        Rectangle {
                            required property int index
                            z: -1
                            anchors.fill: parent
                            anchors.margins: -index
                            anchors.topMargin: 1 + index
                            anchors.bottomMargin: -3 - 2 * index
                            radius: 10 + index
                            color: Qt.rgba(0, 0, 0, 0.05)
                        }
                    }
                }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 20

                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.bottomMargin: 4
                        text: "Vantra"
                        font.pixelSize: 28
                    }
                    OutlinedField {
                        id: emailField
                        Layout.fillWidth: true
                        label: "E-mail address"
                        focus: true
                        KeyNavigation.tab: passwordField
                    }
                    OutlinedField {
                        id: passwordField
                        Layout.fillWidth: true
                        label: "Password"
                        echoMode: TextInput.Password
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        CheckBox {
                            Layout.leftMargin: -8
                        }
                        Label {
                            text: "Save credentials"
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        ToolButton {
                            Layout.rightMargin: -8
                            text: "\ue8b8"
                            font.family: "Material Icons"
                            font.pixelSize: 24
                            Material.foreground: page.secondaryText
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Button {
                            Layout.leftMargin: -8
                            flat: true
                            Material.foreground: Material.accent
                            text: "Forgot password?"
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Button {
                            id: loginButton
                            flat: true
                            Material.foreground: Material.accent
                            text: "Login"
                            background: Rectangle {
                                implicitWidth: 64
                                implicitHeight: 36
                                radius: 4
                                color: "transparent"
                                border.width: 1
                                border.color: loginButton.Material.accent
                            }
                        }
                    }
                }
            }

            Label {
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: 4
                color: page.secondaryText
                text: "Vantra 1.1.0 (Build 880)"
            }
        }
    }
}
