import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantra

// One signal of a leaf factor as a card: title and two columns of its main
// data (texts from SignalPresentationModel). A tap opens the signal table.
Item {
    id: card

    property string title
    property var leftLines: []
    property var rightLines: []
    signal tapped

    readonly property color cardColour: Styles.cardColor.valid ? Styles.cardColor
                                                              : (Material.theme === Material.Dark ? "#2b2d31" : "#fcfcff")
    readonly property color neutral: Styles.statusNeutral

    activeFocusOnTab: true
    function activate() {
        card.tapped()
    }

    implicitWidth: 400
    implicitHeight: frame.implicitHeight

    // One button that opens the table; its lines are what it says.
    Accessible.role: Accessible.Button
    Accessible.name: card.title
    Accessible.description: card.leftLines.concat(card.rightLines).join(", ")
    Accessible.onPressAction: card.tapped()

    Pane {
        id: frame
        width: parent.width
        padding: 0
        background: Item {
            // Raised: a soft shadow below the card, drawn without an offscreen layer per card.
            Rectangle {
                x: -1
                y: 1
                width: parent.width + 2
                height: parent.height + 3
                radius: 15
                color: Qt.rgba(0, 0, 0, 0.05)
            }
            Rectangle {
                y: 1
                width: parent.width
                height: parent.height + 1
                radius: 14
                color: Qt.rgba(0, 0, 0, 0.12)
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: card.cardColour
            }
        }

        contentItem: Item {
            implicitHeight: inner.implicitHeight + 8

            Rectangle {
                id: inner
                x: 4
                y: 4
                width: parent.width - 8
                implicitHeight: content.implicitHeight + 20
                height: implicitHeight
                radius: 10
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: Qt.rgba(card.neutral.r, card.neutral.g, card.neutral.b, 160 / 255)
                    }
                    GradientStop {
                        position: 0.15
                        color: card.cardColour
                    }
                }

                Column {
                    id: content
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 3

                    Label {
                        objectName: "SignalCard_Title"
                        width: parent.width
                        text: card.title
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Item {
                        width: parent.width
                        implicitHeight: Math.max(leftColumn.implicitHeight, rightColumn.implicitHeight)
                        Column {
                            id: leftColumn
                            width: parent.width / 2 - 4
                            Repeater {
                                model: card.leftLines
                                Label {
                                    required property string modelData
                                    width: leftColumn.width
                                    text: modelData
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                        }
                        Column {
                            id: rightColumn
                            anchors.right: parent.right
                            width: parent.width / 2 - 4
                            Repeater {
                                model: card.rightLines
                                Label {
                                    required property string modelData
                                    width: rightColumn.width
                                    horizontalAlignment: Text.AlignRight
                                    text: modelData
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                anchors.fill: inner
                radius: 10
                color: "transparent"
                border.width: 3
                border.color: card.neutral
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.tapped()
            }
        }
    }
}
