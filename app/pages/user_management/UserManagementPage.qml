import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
import Vantra

// Group managers pick one of their groups, see, filter and tick its members,
// remove the ticked ones and add new ones by e-mail address. The rules live
// in UserManagementPageController; this file lays out and forwards input.
Page {
    id: page
    objectName: "UserManagementPage"

    UserManagementPageController {
        id: controller
        page: page
        onGroupTextChanged: {
            if (groupSelector.text !== controller.groupText)
                groupSelector.text = controller.groupText
        }
        // Emptied once the addresses were added.
        onAddTextChanged: {
            if (addField.text !== controller.addText)
                addField.text = controller.addText
        }
    }

    Component.onCompleted: controller.open()
    Component.onDestruction: controller.dispose()

    readonly property color outlineColor: Styles.dark ? "#B3FFFFFF" : "#000000"
    readonly property color errorColor: Styles.dark ? "#F2B8B5" : "#B3261E"

    header: ToolBar {
        // Flat like every page bar: the elevation shadow draws nothing in software rendering.
        Material.elevation: 0
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "UserManagementPage_Button_Back"
                text: "\ue5c4" // arrow_back
                Accessible.name: qsTranslate("Accessibility", "Back")
                font.family: "Material Icons"
                font.pixelSize: 24
                visible: page.StackView.view !== null && page.StackView.index > 0
                onClicked: NavigatorKey.pop()
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                objectName: "UserManagementPage_Title"
                text: qsTr("User management")
                font.pixelSize: 20
                elide: Label.ElideRight
                color: "white"
            }
            ConnectionStatus {
                Layout.rightMargin: 8
            }
        }
    }

    // A text field with an outlined frame whose label floats into the top
    // border, an optional leading icon, trailing items and an error line below.
    component DecoratedField: Item {
        id: deco
        property alias field: input
        property alias text: input.text
        property alias fieldObjectName: input.objectName
        property string label
        property string hint
        property string errorText
        property int errorMaxLines: 1
        property string prefixIcon
        default property alias trailing: trailingRow.data
        readonly property bool floating: input.activeFocus || input.text.length > 0
        signal textEdited
        signal accepted
        signal pressed
        function focusField() {
            input.forceActiveFocus()
        }

        implicitWidth: 200
        implicitHeight: input.height + (errorLabel.visible ? errorLabel.implicitHeight + 4 : 0)
        opacity: enabled ? 1 : 0.45

        TextField {
            id: input
            width: parent.width
            height: 56
            leftPadding: deco.prefixIcon ? 48 : 16
            rightPadding: 12 + trailingRow.width
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            selectByMouse: true
            placeholderText: input.activeFocus && input.text.length === 0 ? deco.hint : ""
            placeholderTextColor: Styles.secondaryTextColor
            onTextEdited: deco.textEdited()
            onAccepted: deco.accepted()
            onPressed: deco.pressed()
            Accessible.name: deco.label
            Accessible.description: deco.errorText.length > 0 ? deco.errorText : deco.hint
            background: Rectangle {
                color: "transparent"
                radius: Styles.textFieldRadius
                border.width: input.activeFocus ? 2 : 1
                border.color: deco.errorText ? page.errorColor
                                             : input.activeFocus ? Material.accent : page.outlineColor
            }
        }

        Label {
            visible: deco.prefixIcon !== ""
            x: 12
            anchors.verticalCenter: input.verticalCenter
            text: deco.prefixIcon
            Accessible.ignored: true
            font.family: "Material Icons"
            font.pixelSize: 24
            color: Styles.subtleForeground
        }

        // The label: inside the empty field, on the border once there is text or focus.
        Rectangle {
            id: labelBox
            x: deco.floating ? 12 : input.leftPadding - 4
            y: deco.floating ? -height / 2 : (input.height - height) / 2
            width: labelText.implicitWidth + 8
            height: labelText.implicitHeight
            color: deco.floating ? page.Material.backgroundColor : "transparent"
            Behavior on y {
                NumberAnimation {
                    duration: 120
                }
            }
            Label {
                id: labelText
                anchors.centerIn: parent
                text: deco.label
                font.pixelSize: deco.floating ? 12 : 16
                color: deco.errorText ? page.errorColor
                                      : input.activeFocus ? Material.accent : Styles.secondaryTextColor
            }
        }

        Row {
            id: trailingRow
            anchors.right: input.right
            anchors.rightMargin: 8
            anchors.verticalCenter: input.verticalCenter
            spacing: 4
        }

        Label {
            id: errorLabel
            objectName: input.objectName ? input.objectName + "_Error" : ""
            visible: deco.errorText !== ""
            anchors.top: input.bottom
            anchors.topMargin: 4
            x: 16
            width: parent.width - 32
            text: deco.errorText
            color: page.errorColor
            font.pixelSize: 12
            wrapMode: Text.Wrap
            maximumLineCount: deco.errorMaxLines
            elide: Text.ElideRight
        }
    }

    // An indeterminate ring for small spaces.
    component ProgressRing: Item {
        id: ring
        property real stroke: 4
        Shape {
            anchors.fill: parent
            // Drawn at twice the size: smooth edges without multisampling.
            layer.enabled: true
            layer.textureSize: Qt.size(ring.width * 2, ring.height * 2)
            layer.smooth: true
            ShapePath {
                strokeColor: Styles.progressColor
                strokeWidth: ring.stroke
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: ring.width / 2
                    centerY: ring.height / 2
                    radiusX: (ring.width - ring.stroke) / 2
                    radiusY: (ring.height - ring.stroke) / 2
                    startAngle: 0
                    sweepAngle: 270
                }
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: ring.visible
            }
        }
    }

    Item {
        anchors.fill: parent
        anchors.margins: 10

        ColumnLayout {
            width: Math.min(parent.width, Styles.tablePageMaxWidth)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0

            Item {
                Layout.preferredHeight: 8
            }

            // Group selector: type a name or choose one of the manageable groups.
            DecoratedField {
                id: groupSelector
                Layout.fillWidth: true
                label: qsTr("Managed Group")
                errorText: controller.groupError
                fieldObjectName: "UserManagementPage_Combo_Managed_Groups"
                onTextEdited: controller.groupText = text
                onPressed: groupMenu.open()

                ToolButton {
                    objectName: "UserManagementPage_Button_Managed_Groups_Menu"
                    width: 40
                    height: 40
                    text: groupMenu.visible ? "\ue5c7" : "\ue5c5" // arrow_drop_up / arrow_drop_down
                    Accessible.name: qsTranslate("Accessibility", "Choose group")
                    font.family: "Material Icons"
                    font.pixelSize: 24
                    focusPolicy: Qt.NoFocus
                    onClicked: groupMenu.visible ? groupMenu.close() : groupMenu.open()
                }

                Popup {
                    id: groupMenu
                    parent: groupSelector
                    y: 58
                    width: groupSelector.width
                    height: Math.min(300, groupList.contentHeight + topPadding + bottomPadding)
                    padding: 0
                    // The arrow and the field toggle it themselves.
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    topPadding: 8
                    bottomPadding: 8
                    onOpened: groupSelector.focusField()
                    ListView {
                        id: groupList
                        objectName: "UserManagementPage_List_Managed_Groups"
                        anchors.fill: parent
                        clip: true
                        model: controller.groupNames
                        ScrollBar.vertical: ScrollBar {}
                        delegate: ItemDelegate {
                            focusPolicy: Qt.StrongFocus
                            objectName: "UserManagementPage_Group_" + modelData
                            width: ListView.view.width
                            text: modelData
                            highlighted: modelData === controller.groupText
                            onClicked: {
                                groupMenu.close()
                                controller.chooseGroup(modelData)
                            }
                        }
                    }
                }
            }

            Item {
                Layout.preferredHeight: 30
            }

            // Filter and actions.
            RowLayout {
                Layout.fillWidth: true
                spacing: 5

                DecoratedField {
                    id: filterField
                    Layout.fillWidth: true
                    label: qsTr("Filter Users")
                    prefixIcon: "\ue8b6" // search
                    fieldObjectName: "UserManagementPage_Text_Filter_User"
                    onTextChanged: controller.filterText = text
                }

                ToolButton {
                    id: menuButton
                    objectName: "UserManagementPage_Menu_Button"
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    enabled: controller.menuEnabled
                    onClicked: actionsMenu.visible ? actionsMenu.close() : actionsMenu.open()
                    Accessible.name: qsTranslate("Accessibility", "Actions")
                    contentItem: Item {
                        Label {
                            visible: controller.selectedCount === 0
                            anchors.centerIn: parent
                            text: "\ue5d4" // more_vert
                            font.family: "Material Icons"
                            Accessible.ignored: true
                            font.pixelSize: 24
                            color: menuButton.enabled ? Material.foreground : Material.hintTextColor
                        }
                        Rectangle {
                            objectName: "UserManagementPage_Menu_Badge"
                            visible: controller.selectedCount > 0
                            anchors.centerIn: parent
                            height: 20
                            width: Math.max(height, badgeText.implicitWidth + 12)
                            radius: height / 2
                            color: Styles.badgeColor
                            Label {
                                id: badgeText
                                anchors.centerIn: parent
                                text: controller.selectedCount
                                font.family: "Roboto Mono"
                                font.pixelSize: 12
                                font.bold: true
                                color: "white"
                            }
                        }
                    }

                    Menu {
                        id: actionsMenu
                        y: menuButton.height
                        x: menuButton.width - width
                        MenuItem {
                            objectName: "UserManagementPage_Menu_Delete_User"
                            text: qsTr("Remove User")
                            onTriggered: controller.removeMembers()
                        }
                    }
                }
            }

            Item {
                Layout.preferredHeight: 10
            }

            // Members.
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 13
                color: "transparent"
                border.width: 1
                border.color: Styles.subtleForeground

                ListView {
                    id: userList
                    objectName: "UserManagementPage_List_Users"
                    anchors.fill: parent
                    // Rows stay clear of the rounded corners.
                    anchors.margins: 6
                    visible: controller.listShown
                    clip: true
                    model: controller.users
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ItemDelegate {
                        focusPolicy: Qt.StrongFocus
                        id: row
                        required property string email
                        required property bool selected
                        required property int index
                        objectName: email
                        width: ListView.view.width
                        height: 48
                        leftPadding: 4
                        onClicked: controller.toggleUser(email)
                        contentItem: RowLayout {
                            spacing: 4
                            CheckBox {
                                objectName: "UserManagementPage_Checkbox_" + row.email
                                checked: row.selected
                                Accessible.name: row.email
                                onToggled: {
                                    controller.setUserSelected(row.email, checked)
                                    checked = Qt.binding(() => row.selected)
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.email
                                elide: Label.ElideRight
                            }
                        }
                        Rectangle {
                            visible: row.index < userList.count - 1
                            anchors.bottom: parent.bottom
                            x: 10
                            width: parent.width - 20
                            height: 1
                            color: Styles.dividerColor
                        }
                    }
                }

                Label {
                    objectName: "UserManagementPage_Text_Message"
                    visible: text !== ""
                    anchors.fill: parent
                    anchors.margins: 20
                    text: controller.listMessage
                    font.italic: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                }

                ProgressRing {
                    objectName: "UserManagementPage_Progress"
                    visible: controller.loading
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    width: 20
                    height: 20
                    stroke: 4
                }
            }

            Item {
                Layout.preferredHeight: 20
            }

            // Adding members.
            RowLayout {
                Layout.fillWidth: true
                spacing: 5

                DecoratedField {
                    id: addField
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    enabled: controller.groupManageable
                    label: qsTr("Add user")
                    hint: qsTr("E-mail Adress")
                    errorText: controller.addError
                    errorMaxLines: 2
                    fieldObjectName: "UserManagementPage_Text_Add_User"
                    onTextChanged: controller.addText = text
                    onAccepted: {
                        controller.submitAddField()
                        addField.focusField()
                    }

                    Label {
                        id: infoIcon
                        objectName: "UserManagementPage_Icon_Add_User_Info"
                        width: 32
                        height: 32
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: "\ue88e" // info
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTranslate("Accessibility", "Help on adding users")
                        Accessible.description: infoTip.text
                        Accessible.onPressAction: infoTip.visible ? infoTip.close() : infoTip.open()
                        font.family: "Material Icons"
                        font.pixelSize: 22
                        color: Styles.subtleForeground
                        TapHandler {
                            onTapped: infoTip.visible ? infoTip.close() : infoTip.open()
                        }
                        ToolTip {
                            id: infoTip
                            text: controller.addHelpText.replace(/\r\n/g, "\n")
                            timeout: 8000
                            width: Math.min(implicitWidth, 420)
                            x: infoIcon.width - width
                            y: -height - 6
                            contentItem: Label {
                                objectName: "UserManagementPage_Tooltip_Add_User"
                                text: infoTip.text
                                wrapMode: Text.Wrap
                                color: "white"
                                font.pixelSize: 13
                            }
                        }
                    }
                }

                RoundButton {
                    id: addButton
                    objectName: "UserManagementPage_Button_Add_User"
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 4
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    enabled: controller.addEnabled
                    text: "\ue145" // add
                    Accessible.name: qsTranslate("Accessibility", "Add user")
                    font.family: "Material Icons"
                    font.pixelSize: 24
                    highlighted: true
                    Material.foreground: Styles.onAccentColor
                    onClicked: controller.addMembers()
                    HoverHandler {
                        id: addHover
                    }
                    ToolTip.visible: addHover.hovered
                    ToolTip.delay: 500
                    ToolTip.text: qsTr("Adds users to a group.")
                }
            }

            Item {
                Layout.preferredHeight: 8
            }
        }
    }
}
