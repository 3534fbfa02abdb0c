import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The side panel of the signed-in application: the product, the destinations
// and the version. `button` is the top bar's control that opens it. The rules
// live in DrawerMenuController.
Drawer {
    id: drawer
    objectName: "DrawerMenu"

    // For the top bar's leading slot.
    property Component button: Component {
        ToolButton {
            objectName: "DrawerMenu_Button_Open"
            text: "\ue5d2" // menu
            Accessible.name: qsTranslate("Accessibility", "Open menu")
            font.family: "Material Icons"
            font.pixelSize: 24
            Material.foreground: "white"
            onClicked: drawer.open()
        }
    }

    edge: Qt.LeftEdge
    focus: true
    // The style's slide, left out when the platform asks for reduced motion.
    enter: Transition { SmoothedAnimation { velocity: 5; duration: Styles.reducedMotion ? 0 : -1 } }
    exit: Transition { SmoothedAnimation { velocity: 5; duration: Styles.reducedMotion ? 0 : -1 } }
    Overlay.modal: Rectangle { color: Styles.scrimColor }
    width: Math.min(304, (parent ? parent.width : 304) * 0.85)
    height: parent ? parent.height : 0
    padding: 0
    topPadding: 0
    bottomPadding: 0
    // Without the shadow layer, which does not draw under software rendering.
    background: Rectangle {
        color: drawer.Material.dialogColor
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Styles.dividerColor
        }
    }

    onAboutToShow: controller.refresh()
    // Only while the drawer still has the keyboard: by the end of the slide an entry may
    // already have opened a dialog whose field holds it.
    onOpened: {
        if (activeFocus)
            firstEntry.forceActiveFocus()
    }
    Component.onDestruction: controller.shown = false

    DrawerMenuController {
        id: controller
        page: drawer.contentItem
        onCloseRequested: drawer.close()
    }

    // One destination: icon and text.
    component Entry: ItemDelegate {
        id: entry
        property string glyph
        property bool progress: false
        Layout.fillWidth: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 16
        rightPadding: 16
        contentItem: RowLayout {
            spacing: 24
            Label {
                text: entry.glyph
                Accessible.ignored: true
                font.family: "Material Icons"
                font.pixelSize: 24
                color: entry.enabled ? Styles.secondaryTextColor : Material.hintTextColor
            }
            Label {
                Layout.fillWidth: true
                text: entry.text
                font.pixelSize: 14
                font.weight: Font.Medium
                color: entry.enabled ? Material.foreground : Material.hintTextColor
                elide: Label.ElideRight
            }
            BusyIndicator {
                objectName: entry.objectName + "_Progress"
                visible: entry.progress
                running: entry.progress
                padding: 0
                implicitWidth: 20
                implicitHeight: 20
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "DrawerMenu_Header"
            Layout.fillWidth: true
            Layout.preferredHeight: 100
            color: Styles.primaryColor
            Row {
                anchors.centerIn: parent
                spacing: 10
                Image {
                    // The large logo scaled down: the 40-pixel one blurs on scaled screens.
                    source: "qrc:/assets/Vantra_250e_32bit.png"
                    height: 40
                    width: 40
                    fillMode: Image.PreserveAspectFit
                    anchors.verticalCenter: parent.verticalCenter
                    smooth: true
                    mipmap: true
                }
                Label {
                    text: "Vantra"
                    color: "white"
                    font.pixelSize: 32
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        ScrollView {
            id: entries
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: entries.availableWidth
                spacing: 0

                Item {
                    Layout.preferredHeight: 8
                }
                Entry {
                    id: firstEntry
                    objectName: "DrawerMenu_To_Settings"
                    glyph: "\ue8b8" // settings
                    text: qsTr("Local settings")
                    onClicked: controller.openSettings()
                }
                Entry {
                    objectName: "DrawerMenu_To_Notification_Settings"
                    glyph: "\ue7f4" // notifications
                    text: qsTr("Alerts")
                    onClicked: controller.openAlerts()
                }
                Entry {
                    objectName: "DrawerMenu_To_AccMngt"
                    glyph: "\ue853" // account_circle
                    text: qsTr("Account management")
                    onClicked: controller.openAccount()
                }
                Entry {
                    objectName: "DrawerMenu_To_UserMngt"
                    glyph: "\ue7ef" // group
                    text: qsTr("User management")
                    enabled: controller.userManagementEnabled
                    progress: controller.userManagementLoading
                    onClicked: controller.openUserManagement()
                }
                Entry {
                    objectName: "DrawerMenu_Help"
                    glyph: "\ue887" // help
                    text: qsTr("Help")
                    onClicked: controller.openHelp()
                }
                Entry {
                    objectName: "DrawerMenu_About"
                    glyph: "\ue88e" // info
                    text: qsTr("About this version")
                    onClicked: controller.openAbout()
                }
                Entry {
                    objectName: "DrawerMenu_Logout"
                    glyph: "\ue9ba" // logout
                    text: qsTr("Log out")
                    onClicked: controller.logout()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Styles.dividerColor
        }
        Label {
            objectName: "DrawerMenu_Notice"
            Layout.fillWidth: true
            Layout.topMargin: 12
            leftPadding: 16
            rightPadding: 16
            text: controller.noticeLine
            font.pixelSize: 12
            color: Styles.secondaryTextColor
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "DrawerMenu_Version"
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 15
            leftPadding: 16
            rightPadding: 16
            text: controller.versionLine
            font.pixelSize: 11
            color: Styles.secondaryTextColor
            wrapMode: Text.Wrap
        }
    }

    // While logging out: nothing can be touched, nothing dismisses it.
    Popup {
        objectName: "DrawerMenu_Logout_Progress"
        parent: Overlay.overlay
        anchors.centerIn: parent
        visible: controller.loggingOut
        modal: true
        Overlay.modal: Rectangle { color: Styles.scrimColor }
        dim: true
        closePolicy: Popup.NoAutoClose
        background: null
        BusyIndicator {
            running: true
        }
    }
}
