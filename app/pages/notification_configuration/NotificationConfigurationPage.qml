import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The alerts page: per area, from which situation status on alerts are sent
// and whether all-clears are sent too. Every change is written at once;
// leaving asks when a change could not be saved. The rules live in
// NotificationConfigurationPageController.
Page {
    id: page
    objectName: "NotificationConfigurationPage"
    focus: true

    readonly property alias controller: controller

    NotificationConfigurationPageController {
        id: controller
        page: page
        onCloseRequested: page.leave()
    }

    // A back press while the page is still sliding in is kept until it has arrived:
    // popping only an active page would drop it without a trace.
    property bool leavePending: false
    function leave() {
        if (!page.StackView.view)
            return
        if (page.StackView.status === StackView.Active)
            NavigatorKey.pop()
        else if (page.StackView.status === StackView.Activating)
            page.leavePending = true
    }
    StackView.onActivated: {
        if (page.leavePending) {
            page.leavePending = false
            NavigatorKey.pop()
        }
    }
    StackView.onDeactivating: page.leavePending = false

    Component.onCompleted: controller.rebuild()

    // The back action is intercepted: the page goes only once the controller lets it.
    Keys.onBackPressed: event => {
        event.accepted = true
        controller.tryToLeave()
    }
    // Alt+Left and Backspace, as the back button.
    function goBack() {
        controller.tryToLeave()
    }
    Keys.onEscapePressed: event => {
        event.accepted = true
        controller.tryToLeave()
    }

    header: ToolBar {
        // Flat like every page bar: the elevation shadow draws nothing in software rendering.
        Material.elevation: 0
        objectName: "NotificationConfigurationPage_ToolBar"
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "NotificationConfigurationPage_Button_Back"
                text: "\ue5c4" // arrow_back
                Accessible.name: qsTranslate("Accessibility", "Back")
                font.family: "Material Icons"
                font.pixelSize: 24
                visible: page.StackView.view !== null && page.StackView.index > 0
                enabled: !controller.leaving
                onClicked: controller.tryToLeave()
            }
            Label {
                objectName: "NotificationConfigurationPage_Title"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: qsTr("Alerts")
                font.pixelSize: 20
                elide: Label.ElideRight
                color: "white"
            }
            ConnectionStatus {
                Layout.rightMargin: 8
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 10
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: (flick.width - width) / 2
            y: 5
            width: Math.min(flick.width - 10, Styles.settingsPageMaxWidth)
            spacing: 0

            Label {
                objectName: "NotificationConfigurationPage_Text_LoadFailed"
                visible: !controller.settingsAvailable
                Layout.fillWidth: true
                Layout.topMargin: 20
                padding: 15
                text: qsTr("Failed to load account settings. Please logout and login again.")
                wrapMode: Text.Wrap
                font.pixelSize: 15
            }

            Label {
                objectName: "NotificationConfigurationPage_Text_AreaAlerts"
                visible: controller.settingsAvailable
                Layout.fillWidth: true
                topPadding: 15
                bottomPadding: 10
                leftPadding: 5
                text: qsTr("Area alerts")
                font.pixelSize: 16
                font.bold: true
                color: Material.accent
            }

            Repeater {
                model: controller.settingsAvailable ? controller.panels : null
                delegate: NotificationConfigurationArea {
                    Layout.fillWidth: true
                    controller: page.controller
                }
            }

            // Areas the situation service does not know: by name, with a way to drop them.
            Repeater {
                model: controller.settingsAvailable ? controller.unmatchedAreas : []
                delegate: RowLayout {
                    id: unmatched
                    required property string modelData
                    objectName: "NotificationConfigurationPage_Unmatched_" + modelData
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    spacing: 12
                    Label {
                        Layout.leftMargin: 16
                        text: "\ue0c8" // location_on
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 24
                        color: Styles.statusNotAvaliable
                    }
                    Label {
                        Layout.fillWidth: true
                        text: unmatched.modelData
                        font.pixelSize: 16
                        elide: Text.ElideRight
                    }
                    Button {
                        objectName: "NotificationConfigurationPage_Button_Remove_" + unmatched.modelData
                        flat: true
                        text: qsTr("Remove")
                        Material.foreground: Material.accent
                        onClicked: controller.removeUnmatched(unmatched.modelData)
                    }
                }
            }

            ItemDelegate {
                focusPolicy: Qt.StrongFocus
                objectName: "NotificationConfigurationPage_Button_SelectAreas"
                visible: controller.settingsAvailable
                Layout.fillWidth: true
                Layout.topMargin: 4
                height: 56
                onClicked: page.openSelectAreasPage()
                Accessible.name: qsTr("Select areas")
                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        text: "\ue145" // add
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 24
                        color: Material.accent
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Select areas")
                        font.pixelSize: 16
                    }
                }
            }
        }
    }

    function openSelectAreasPage() {
        if (!page.StackView.view)
            return
        NavigatorKey.push(NavigatorKey.AllAreas, {
                              "controller": controller.createAreaChoice(),
                              "trailing": bell
                          })
    }

    // The area selection: a bell at the end of each row adds or removes the area's alerts.
    Component {
        id: bell
        ToolButton {
            property QtObject area
            readonly property string canonicalName: area ? area.canonicalName : ""
            objectName: "NotificationConfigurationPage_Button_Bell_" + canonicalName
            text: controller.bellGlyph(canonicalName, controller.revision)
            Accessible.name: (controller.hasAlerts(canonicalName, controller.revision)
                              ? qsTranslate("Accessibility", "Stop alerts for %1")
                              : qsTranslate("Accessibility", "Get alerts for %1")).arg(area ? area.displayName : "")
            font.family: "Material Icons"
            font.pixelSize: 24
            Material.foreground: Styles.legible(controller.bellColor(canonicalName, controller.revision),
                                                Material.backgroundColor, 3)
            onClicked: controller.toggleBell(canonicalName)
        }
    }
}
