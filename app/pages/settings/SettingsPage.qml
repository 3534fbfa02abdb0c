import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// Preferences of this computer: language, colour scheme and how situation
// changes are highlighted. Each control writes through at once; the rules and
// texts live in SettingsPageController.
Page {
    id: page
    objectName: "SettingsPage"

    SettingsPageController {
        id: controller
    }

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        // Flat: the raised bar's shadow layer does not draw under software rendering.
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "SettingsPage_Button_Back"
                text: "\ue5c4" // arrow_back
                Accessible.name: qsTranslate("Accessibility", "Back")
                font.family: "Material Icons"
                font.pixelSize: 24
                visible: page.StackView.view !== null && page.StackView.index > 0
                onClicked: NavigatorKey.pop()
            }
            Label {
                objectName: "SettingsPage_Key_Title"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: qsTr("Local settings")
                font.pixelSize: 20
                elide: Label.ElideRight
                color: "white"
            }
            ConnectionStatus {
                Layout.rightMargin: 8
            }
        }
    }

    component SectionHeader: Label {
        Layout.fillWidth: true
        Layout.topMargin: 16
        Layout.bottomMargin: 4
        leftPadding: 16
        font.bold: true
        font.pixelSize: 14
        color: Material.accent
    }

    // Controls show the stored value: a click asks the controller and binds again,
    // because the control's own toggling would cut the binding.
    component Choice: RadioDelegate {
        id: choice
        property bool selected
        signal chosen
        Layout.fillWidth: true
        leftPadding: 40
        checked: selected
        onClicked: {
            chosen()
            checked = Qt.binding(() => choice.selected)
        }
    }

    component OptionSwitch: SwitchDelegate {
        id: option
        property bool active
        signal switched(bool value)
        Layout.fillWidth: true
        leftPadding: 40
        checked: active
        // The handle's shadow layer does not draw under software rendering.
        Component.onCompleted: indicator.Material.elevation = 0
        onToggled: {
            switched(checked)
            checked = Qt.binding(() => option.active)
        }
    }

    component DurationRow: ColumnLayout {
        id: durationRow
        property string sliderKey
        property alias from: slider.from
        property alias to: slider.to
        property alias stepSize: slider.stepSize
        property int minutes
        property string minutesText
        signal moved(real value)
        Layout.fillWidth: true
        // The slider's track starts where the switch labels do; its handle needs the room before.
        Layout.leftMargin: 40 - 16
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            // The title under the switch labels above it, the minutes under their switches.
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Label {
                objectName: durationRow.sliderKey + "_Title"
                text: qsTr("Duration")
                Layout.fillWidth: true
            }
            Label {
                objectName: durationRow.sliderKey + "_Label"
                text: durationRow.minutesText
                color: Styles.secondaryTextColor
            }
        }
        Slider {
            id: slider
            objectName: durationRow.sliderKey
            Layout.fillWidth: true
            snapMode: Slider.SnapAlways
            value: durationRow.minutes
            Accessible.name: qsTr("Duration")
            Accessible.description: durationRow.minutesText
            onMoved: {
                durationRow.moved(value)
                value = Qt.binding(() => durationRow.minutes)
            }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: Math.min(scroll.availableWidth - 10, Styles.settingsPageMaxWidth)
            x: (scroll.availableWidth - width) / 2
            spacing: 0

            Item {
                Layout.preferredHeight: 5
            }

            // Without a keyring the store keeps nothing past this run; say so before anything is set.
            Label {
                objectName: "SettingsPage_Text_NotKept"
                visible: !controller.settingsKept
                Layout.fillWidth: true
                Layout.topMargin: 8
                leftPadding: 16
                rightPadding: 16
                wrapMode: Text.Wrap
                text: qsTr("No system keyring available: these settings last only until Vantra is closed.")
            }

            SectionHeader {
                text: qsTr("General")
            }

            SettingsExpandableEntry {
                key: "SettingsPage_Dropdown_Language"
                icon: "\ue894" // language
                title: qsTr("Language")
                summary: controller.languageSummary
                Layout.fillWidth: true
                Choice {
                    objectName: "SettingsPage_Language_German"
                    text: "Deutsch"
                    selected: controller.languageChoice === "de_DE"
                    onChosen: controller.chooseLanguage("de_DE")
                }
                Choice {
                    objectName: "SettingsPage_Language_English"
                    text: "English"
                    selected: controller.languageChoice === "en_US"
                    onChosen: controller.chooseLanguage("en_US")
                }
                Choice {
                    objectName: "SettingsPage_Language_System"
                    text: qsTr("System language")
                    selected: controller.languageChoice === ""
                    onChosen: controller.chooseLanguage("")
                }
            }

            SettingsExpandableEntry {
                key: "SettingsPage_Switch_Theme"
                icon: "\ueb37" // contrast
                title: qsTr("Color scheme")
                summary: controller.themeSummary
                Layout.fillWidth: true
                Choice {
                    objectName: "SettingsPage_Switch_Theme_Light"
                    text: qsTr("Light")
                    selected: !controller.dark
                    onChosen: controller.chooseDark(false)
                }
                Choice {
                    objectName: "SettingsPage_Switch_Theme_Dark"
                    text: qsTr("Dark")
                    selected: controller.dark
                    onChosen: controller.chooseDark(true)
                }
            }

            SectionHeader {
                text: qsTr("Situation")
            }

            SettingsExpandableEntry {
                key: "SettingsPage_Switch_StateChange"
                icon: "\ue8d5" // swap_vert
                title: qsTr("Highlight situation state changes")
                summary: controller.stateChangeSummary
                Layout.fillWidth: true
                OptionSwitch {
                    objectName: "SettingsPage_Switch_StateChange_Color"
                    text: qsTr("Color")
                    active: controller.colorStateChanges
                    onSwitched: value => controller.setColorStateChanges(value)
                }
                OptionSwitch {
                    objectName: "SettingsPage_Switch_StateChange_Bold"
                    text: qsTr("Bold type")
                    active: controller.boldStateChanges
                    onSwitched: value => controller.setBoldStateChanges(value)
                }
                DurationRow {
                    sliderKey: "SettingsPage_Slider_StateChange_Duration"
                    from: 5
                    to: 60
                    stepSize: 5
                    minutes: controller.stateChangeDuration
                    minutesText: controller.stateChangeDurationText
                    onMoved: value => controller.moveStateChangeSlider(value)
                }
            }

            SettingsExpandableEntry {
                key: "SettingsPage_Switch_ValueChange"
                icon: "\ue6e1" // show_chart
                title: qsTr("Highlight situation index changes")
                summary: controller.valueChangeSummary
                Layout.fillWidth: true
                OptionSwitch {
                    objectName: "SettingsPage_Switch_ValueChange_Animate"
                    text: qsTr("Pulse")
                    active: controller.animateValueChanges
                    onSwitched: value => controller.setAnimateValueChanges(value)
                }
                OptionSwitch {
                    objectName: "SettingsPage_Switch_ValueChange_Bold"
                    text: qsTr("Bold type")
                    active: controller.boldValueChanges
                    onSwitched: value => controller.setBoldValueChanges(value)
                }
                DurationRow {
                    sliderKey: "SettingsPage_Slider_ValueChange_Duration"
                    from: 1
                    to: 15
                    stepSize: 1
                    minutes: controller.valueChangeDuration
                    minutesText: controller.valueChangeDurationText
                    onMoved: value => controller.moveValueChangeSlider(value)
                }
            }

            // A switch in the shape of the entries above it: icon and title.
            SwitchDelegate {
                id: desktopNotifications
                objectName: "SettingsPage_Switch_DesktopNotifications"
                Layout.fillWidth: true
                leftPadding: 16
                // The switch lines up with the switches of the entries above.
                rightPadding: 32
                topPadding: 8
                bottomPadding: 8
                text: qsTr("Desktop notifications")
                checked: controller.desktopNotifications
                Component.onCompleted: indicator.Material.elevation = 0
                contentItem: RowLayout {
                    spacing: 16
                    Label {
                        text: "\ue7f4" // notifications
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 24
                        color: Styles.secondaryTextColor
                    }
                    Label {
                        text: desktopNotifications.text
                        font.pixelSize: 16
                        color: Material.foreground
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.rightMargin: desktopNotifications.indicator.width
                    }
                }
                onToggled: {
                    controller.setDesktopNotifications(checked)
                    checked = Qt.binding(() => controller.desktopNotifications)
                }
            }

            Item {
                Layout.preferredHeight: 5
            }
        }
    }
}
