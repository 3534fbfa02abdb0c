import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The signed-in user's account: phone number, home area, password,
// multi-factor kind and signing out on all devices. The rules live in
// ManageAccountPageController; this file lays out and forwards input.
Page {
    id: page
    objectName: "ManageAccountPage"

    ManageAccountPageController {
        id: controller
        page: page
        // Back to the page below, with whatever was opened above this one.
        onCloseRequested: NavigatorKey.pop(page)
        onHomeAreaChoiceRequested: {
            if (page.StackView.view)
                NavigatorKey.push(NavigatorKey.AllAreas, {
                                      "controller": controller.createHomeAreaChoice()
                                  })
        }
    }

    Component.onDestruction: controller.shown = false

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        // Flat: the raised bar's shadow layer does not draw under software rendering.
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "ManageAccountPage_Button_Back"
                text: "\ue5c4" // arrow_back
                Accessible.name: qsTranslate("Accessibility", "Back")
                font.family: "Material Icons"
                font.pixelSize: 24
                visible: page.StackView.view !== null && page.StackView.index > 0
                onClicked: NavigatorKey.pop()
            }
            Label {
                objectName: "ManageAccountPage_Title"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: qsTr("Account management")
                font.pixelSize: 20
                elide: Label.ElideRight
                color: "white"
            }
            ConnectionStatus {
                Layout.rightMargin: 8
            }
        }
    }

    // A warning sign after a subtitle.
    component WarningIcon: Label {
        text: "\ue002" // warning
        Accessible.name: qsTranslate("Accessibility", "Warning")
        font.family: "Material Icons"
        font.pixelSize: 16
        color: Styles.legible(Styles.stateWarning, Material.backgroundColor, 3)
    }

    // One entry: icon, title, optional subtitle row and a trailing item.
    component Entry: ItemDelegate {
        focusPolicy: Qt.StrongFocus
        id: entry
        property string glyph
        property string title
        property string subtitle
        property bool subtitleItalic: false
        property bool warning: false
        property string warningKey
        property bool chevron: false
        property bool expandable: false
        property bool expanded: false
        Accessible.name: entry.title
        Accessible.description: entry.subtitle
        Layout.fillWidth: true
        topPadding: 10
        bottomPadding: 10
        leftPadding: 16
        rightPadding: 16
        contentItem: RowLayout {
            spacing: 16
            Label {
                text: entry.glyph
                font.family: "Material Icons"
                Accessible.ignored: true
                font.pixelSize: 24
                color: entry.expanded ? Material.accent : Styles.secondaryTextColor
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    objectName: entry.objectName + "_Title"
                    text: entry.title
                    font.pixelSize: 16
                    color: entry.expanded ? Material.accent : Material.foreground
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Row {
                    id: subtitleRow
                    visible: entry.subtitle.length > 0
                    spacing: 4
                    Layout.fillWidth: true
                    Label {
                        objectName: entry.objectName + "_Subtitle"
                        // The warning sign follows the text directly.
                        width: Math.min(implicitWidth, Math.max(0, subtitleRow.width - (entry.warning ? 20 : 0)))
                        text: entry.subtitle
                        font.pixelSize: 14
                        font.italic: entry.subtitleItalic
                        color: Styles.secondaryTextColor
                        elide: Text.ElideRight
                    }
                    WarningIcon {
                        objectName: entry.warningKey
                        visible: entry.warning
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            Label {
                visible: entry.chevron || entry.expandable
                text: entry.expandable ? "\ue5cf" : "\ue5cc" // expand_more, chevron_right
                font.family: "Material Icons"
                Accessible.ignored: true
                font.pixelSize: 24
                color: Styles.secondaryTextColor
                rotation: entry.expandable && entry.expanded ? 180 : 0
                Behavior on rotation {
                    NumberAnimation {
                        duration: 150
                    }
                }
            }
        }
    }

    // A multi-factor choice: shows the provider's kind; a click asks the
    // controller and binds again (the identity check may be cancelled).
    component MfaChoice: RadioDelegate {
        id: choice
        property int value
        Layout.fillWidth: true
        leftPadding: 56
        autoExclusive: false
        checked: controller.mfaType === value
        onClicked: {
            controller.chooseMfa(value)
            checked = Qt.binding(() => controller.mfaType === choice.value)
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
                Layout.preferredHeight: 8
            }

            Entry {
                objectName: "ManageAccountPage_Button_Change_Phone_Number"
                glyph: "\ue0cd" // phone
                title: qsTr("Phone number")
                subtitle: controller.phoneNumberText
                subtitleItalic: !controller.phoneNumberProvided
                onClicked: controller.changePhoneNumber()
            }

            Entry {
                objectName: "ManageAccountPage_Button_Change_Home_Area"
                glyph: "\ue88a" // home
                title: qsTr("Home area")
                subtitle: controller.homeAreaText
                subtitleItalic: !controller.homeAreaSet
                warning: !controller.homeAreaSet
                warningKey: "ManageAccountPage_Icon_HomeNotSet"
                chevron: true
                onClicked: controller.changeHomeArea()
            }

            Entry {
                objectName: "ManageAccountPage_Button_Change_Password"
                glyph: "\ue0da" // vpn_key
                title: qsTr("Change password")
                onClicked: controller.changePassword()
            }

            Entry {
                id: mfaEntry
                objectName: "ManageAccountPage_Button_Mfa"
                glyph: controller.mfaType === 0 ? "\ue898" : "\ue897" // lock_open, lock
                title: qsTr("Multi-factor authentification")
                subtitle: controller.mfaSummary
                warning: controller.mfaType === 0
                warningKey: "ManageAccountPage_Icon_MfaInactive"
                expandable: true
                onClicked: expanded = !expanded
            }

            ColumnLayout {
                visible: mfaEntry.expanded
                spacing: 0
                Layout.fillWidth: true
                MfaChoice {
                    objectName: "Mfa_Page_Button_Sms_Mfa"
                    value: 1
                    text: qsTr("SMS multi-factor authentification")
                }
                MfaChoice {
                    objectName: "Mfa_Page_Button_Software_Authenticator_Mfa"
                    value: 2
                    text: qsTr("Authenticator multi-factor authentification")
                }
                MfaChoice {
                    objectName: "Mfa_Page_Button_Disable_Mfa"
                    value: 0
                    text: qsTr("No multi-factor authentification")
                }
            }

            Entry {
                objectName: "ManageAccountPage_Button_Logout_All_Devices"
                glyph: "\ue9ba" // logout
                title: qsTr("Log out all devices")
                onClicked: controller.globalLogout()
            }

            Item {
                Layout.preferredHeight: 8
            }
        }
    }

    // While signing out on all devices: nothing else can be touched, the
    // title bar and its back button included (the content item leaves them out).
    Rectangle {
        objectName: "ManageAccountPage_Busy"
        parent: page
        anchors.fill: parent
        visible: controller.busy
        color: Qt.rgba(0, 0, 0, 0.3)
        z: 10
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: controller.busy
        }
    }
}
