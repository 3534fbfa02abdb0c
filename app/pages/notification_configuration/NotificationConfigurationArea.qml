import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// One area's alert choices as a collapsible panel: the header with the
// summary icons, and when expanded the level slider with its stop markers and
// the all-clears switch. The rules live in NotificationConfigurationPageController.
Item {
    id: panel

    required property int index
    required property string key
    required property string title
    required property bool homeIcon
    required property int level
    required property bool allClears
    required property bool expanded
    required property string levelText
    required property color redLightColor
    required property bool yellowLightVisible
    required property color allClearsColor
    property NotificationConfigurationPageController controller

    // The colour behind the panel: the stop markers' holes show it.
    readonly property color backgroundColor: Material.backgroundColor
    readonly property color disabledTextColor: Material.hintTextColor

    objectName: "NotificationConfigurationArea_" + key
    implicitHeight: frame.height + 8

    Rectangle {
        id: frame
        width: parent.width
        height: column.implicitHeight
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Styles.dividerColor

        Column {
            id: column
            width: parent.width

            // Header: tapping anywhere on it opens or closes the panel.
            ItemDelegate {
                id: header
                objectName: "NotificationConfigurationArea_Header_" + panel.key
                width: parent.width
                height: 56
                focusPolicy: Qt.StrongFocus
                onClicked: panel.controller.toggleExpanded(panel.index)
                Accessible.name: panel.title
                Accessible.description: panel.levelText

                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        text: panel.homeIcon ? "\ue88a" : "\ue0c8" // home / location_on
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 24
                        color: Material.foreground
                    }
                    Label {
                        objectName: "NotificationConfigurationArea_Title_" + panel.key
                        Layout.fillWidth: true
                        text: panel.title
                        font.pixelSize: 16
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "NotificationConfigurationArea_Icon_Red_" + panel.key
                        text: "\ue565" // traffic
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 22
                        color: Styles.legible(panel.redLightColor, panel.backgroundColor, 3)
                    }
                    Label {
                        objectName: "NotificationConfigurationArea_Icon_Yellow_" + panel.key
                        visible: panel.yellowLightVisible
                        text: "\ue565"
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 22
                        color: Styles.legible(Styles.statusYellow, panel.backgroundColor, 3)
                    }
                    Label {
                        objectName: "NotificationConfigurationArea_Icon_AllClears_" + panel.key
                        text: "\ue7f6" // notifications_off
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 22
                        color: Styles.legible(panel.allClearsColor, panel.backgroundColor, 3)
                    }
                    Label {
                        Layout.leftMargin: 10 - parent.spacing
                        text: "\ue313" // keyboard_arrow_down
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 24
                        rotation: panel.expanded ? 180 : 0
                        Behavior on rotation {
                            NumberAnimation {
                                duration: 200
                            }
                        }
                    }
                }
            }

            // Expanded content.
            Column {
                id: body
                width: parent.width
                visible: panel.expanded
                bottomPadding: 8

                RowLayout {
                    x: 15
                    width: parent.width - 30
                    height: 40
                    spacing: 12
                    Label {
                        text: "\ue565"
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 22
                        color: Material.foreground
                    }
                    Label {
                        objectName: "NotificationConfigurationArea_Text_Level_" + panel.key
                        Layout.fillWidth: true
                        text: panel.levelText
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                    }
                }

                // The level slider; three rings mark its stops behind the track.
                Item {
                    width: parent.width
                    height: slider.height

                    Repeater {
                        model: [{ "x": 0, "color": Styles.statusNotAvaliable },
                                { "x": 0.5, "color": Styles.statusRed },
                                { "x": 1, "color": Styles.statusYellow }]
                        Rectangle {
                            required property var modelData
                            x: slider.x + panel.controller.markerLeft(slider.width, modelData.x)
                            y: slider.y + 9
                            width: 30
                            height: 30
                            radius: 15
                            color: modelData.color
                            Rectangle {
                                anchors.centerIn: parent
                                width: 24
                                height: 24
                                radius: 12
                                color: panel.backgroundColor
                            }
                        }
                    }

                    Slider {
                        id: slider
                        objectName: "NotificationConfigurationArea_Slider_" + panel.key
                        x: 15
                        width: parent.width - 30
                        height: 48
                        // The stops lie 24 in from both ends, where the rings are.
                        leftPadding: 24 - handle.width / 2
                        rightPadding: 24 - handle.width / 2
                        topPadding: 0
                        bottomPadding: 0
                        from: 0
                        to: 2
                        stepSize: 1
                        snapMode: Slider.SnapAlways
                        value: panel.level
                        Accessible.name: qsTranslate("Accessibility", "Alert level")
                        Accessible.description: panel.levelText
                        onMoved: panel.controller.sliderMoved(panel.index, value)
                        onPressedChanged: {
                            if (!pressed)
                                panel.controller.sliderReleased(panel.index, value)
                        }
                    }
                }

                Label {
                    x: 15
                    width: parent.width - 30
                    topPadding: 5
                    bottomPadding: 25
                    text: qsTr("Here you can specify which alerts you want to receive for this area:\n- Situation status red: critical situation\n- Situation status yellow: tense situation")
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }

                RowLayout {
                    x: 15
                    width: parent.width - 30
                    spacing: 12
                    Label {
                        text: "\ue7f6"
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 22
                        color: panel.level >= 1 ? Material.foreground : panel.disabledTextColor
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Also receive all-clears")
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                        color: panel.level >= 1 ? Material.foreground : panel.disabledTextColor
                    }
                    Switch {
                        objectName: "NotificationConfigurationArea_Switch_" + panel.key
                        checked: panel.allClears
                        Accessible.name: qsTr("Also receive all-clears")
                        enabled: panel.level >= 1
                        onToggled: panel.controller.setAllClears(panel.index, checked)
                    }
                }

                Label {
                    objectName: "NotificationConfigurationArea_Text_AllClears_" + panel.key
                    x: 15
                    width: parent.width - 30
                    topPadding: 5
                    bottomPadding: 25
                    text: qsTr("Receive notifications as soon as the above situation statuses are no longer active.")
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    color: panel.level >= 1 ? Material.foreground : panel.disabledTextColor
                }
            }
        }
    }
}
