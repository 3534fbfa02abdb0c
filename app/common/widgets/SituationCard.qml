import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantra

// The situation of one area or factor as a card. What it shows, the change
// highlighting and the details dialog come from SituationCardController.
Item {
    id: card

    property alias record: controller.record
    property alias hideLastUpdated: controller.hideLastUpdated
    property alias iconOverride: controller.iconOverride
    // Without a tap action the card is inert to taps; long press and right click still show the details.
    property bool tappable: false
    signal tapped

    readonly property color cardColour: Styles.cardColor.valid ? Styles.cardColor
                                                              : (Material.theme === Material.Dark ? "#2b2d31" : "#fcfcff")

    activeFocusOnTab: true
    function activate() {
        if (card.tappable)
            card.tapped()
    }
    function showDetails() {
        controller.showDetails()
    }

    implicitWidth: 400
    implicitHeight: frame.implicitHeight

    // Read as one element: "München, Yellow, index 0.65, updated 1 min ago".
    Accessible.role: card.tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: controller.displayName
    Accessible.description: {
        const record = controller.record
        const value = record ? record.statusValue : undefined
        if (value === undefined || value === null)
            return qsTranslate("Accessibility", "%1, %2").arg(controller.displayName)
                .arg(qsTranslate("SituationData", "Not available"))
        const word = value >= record.thresholdRed ? qsTranslate("SituationData", "Red")
                   : value >= record.thresholdYellow ? qsTranslate("SituationData", "Yellow")
                                                     : qsTranslate("SituationData", "Green")
        const index = Number(value).toLocaleString(Qt.locale(), "f", 2)
        if (!controller.showAge || controller.lastUpdated.length === 0)
            return qsTranslate("Accessibility", "%1, %2, index %3").arg(controller.displayName).arg(word).arg(index)
        return qsTranslate("Accessibility", "%1, %2, index %3, updated %4 ago").arg(controller.displayName)
            .arg(word).arg(index).arg(controller.lastUpdated)
    }
    Accessible.onPressAction: {
        if (card.tappable)
            card.tapped()
    }

    SituationCardController {
        id: controller
        page: card
    }

    // A recent change of the index pulses the whole card once.
    PulseEffect {
        id: pulse
        objectName: "SituationCard_Pulse"
        width: parent.width
        height: frame.implicitHeight
        active: controller.pulse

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
                implicitHeight: inner.implicitHeight + 6

                // Selection border, 3 wide, outermost.
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: "transparent"
                    border.width: 3
                    border.color: controller.selected ? Styles.selectionBorder : "transparent"
                }

                // Status border with the gradient that carries the tint.
                Rectangle {
                    id: inner
                    x: 3
                    y: 3
                    width: parent.width - 6
                    implicitHeight: content.implicitHeight + 6
                    height: implicitHeight
                    radius: 10
                    gradient: Gradient {
                        GradientStop {
                            position: 0
                            color: controller.gradientTopColor
                        }
                        GradientStop {
                            position: 0.15
                            color: controller.tinted ? controller.tintColor : card.cardColour
                        }
                    }

                    Column {
                        id: content
                        x: 3
                        y: 3
                        width: parent.width - 6

                        Item {
                            width: 1
                            height: 10
                        }

                        // Header: icon, name and status info, status label and age.
                        Item {
                            width: parent.width
                            implicitHeight: Math.max(icon.implicitHeight, texts.implicitHeight)

                            Label {
                                id: icon
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                width: 32
                                height: 32
                                text: controller.iconGlyph
                                Accessible.ignored: true
                                font.family: controller.iconFontFamily
                                font.pixelSize: 32
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }

                            Column {
                                id: texts
                                x: 52
                                width: parent.width - 62
                                spacing: 3

                                Item {
                                    width: parent.width
                                    implicitHeight: Math.max(name.implicitHeight, info.height)
                                    Label {
                                        id: name
                                        anchors.left: parent.left
                                        anchors.right: info.visible ? info.left : parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: controller.displayName
                                        font.pixelSize: 14
                                        font.weight: controller.nameBold ? Font.Bold : Font.Normal
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                    FactorStatusInfoIconWithTooltip {
                                        id: info
                                        objectName: "SituationCard_Icon_Status_Info"
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: controller.hasStatusInfo
                                        code: controller.statusInfo
                                    }
                                }

                                Item {
                                    width: parent.width
                                    implicitHeight: Math.max(statusLabel.implicitHeight, age.implicitHeight)
                                    Label {
                                        id: statusLabel
                                        anchors.left: parent.left
                                        anchors.right: age.visible ? age.left : parent.right
                                        anchors.rightMargin: 8
                                        text: controller.statusLabel
                                        font.pixelSize: 12
                                        font.weight: controller.labelBold ? Font.Bold : Font.Normal
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                    Row {
                                        id: age
                                        objectName: "SituationCard_LastUpdated"
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: controller.showAge
                                        spacing: 5
                                        Label {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: "\ue923"
                                            Accessible.ignored: true
                                            font.family: "Material Icons"
                                            font.pixelSize: 14
                                            color: Styles.secondaryTextColor
                                        }
                                        Label {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: controller.lastUpdated
                                            font.pixelSize: 12
                                            // Old data: its age muted while offline.
                                            color: controller.ageMuted ? Styles.secondaryTextColor
                                                                       : Material.foreground
                                            font.italic: controller.ageMuted
                                        }
                                    }
                                }
                            }
                        }

                        // The index bar with gaps at both thresholds, or plain space without an index.
                        Rectangle {
                            width: parent.width
                            height: controller.hasIndex ? 26 : 10
                            color: controller.hasIndex ? card.cardColour : "transparent"
                            Item {
                                visible: controller.hasIndex
                                x: 10
                                y: 8
                                width: parent.width - 20
                                height: 10
                                Rectangle {
                                    anchors.fill: parent
                                    color: Styles.progressTrackColor
                                }
                                Rectangle {
                                    width: parent.width * Math.max(0, Math.min(1, controller.index))
                                    height: parent.height
                                    color: Styles.progressColor
                                }
                                Rectangle {
                                    x: parent.width * controller.yellow - 2
                                    width: 4
                                    height: 10
                                    color: card.cardColour
                                }
                                Rectangle {
                                    x: parent.width * controller.red - 2
                                    width: 4
                                    height: 10
                                    color: card.cardColour
                                }
                            }
                        }
                    }
                }

                // The status border lies above the content, so the bar's corners stay inside it.
                Rectangle {
                    anchors.fill: inner
                    radius: 10
                    color: "transparent"
                    border.width: 3
                    border.color: controller.statusColor
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    cursorShape: card.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: mouse => {
                        if (mouse.button === Qt.RightButton)
                            controller.showDetails()
                        else if (card.tappable)
                            card.tapped()
                    }
                    onPressAndHold: controller.showDetails()
                }
            }
        }
    }
}
