import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The main page of a signed-in user: the situation view or the map, and around
// it the home area, the selected area and the favourites, refresh, area choice
// and the view switch — in a side panel on wide windows, a bottom bar on narrow
// ones. The rules live in DashboardController.
Page {
    id: page
    objectName: "DashboardPage"

    readonly property alias controller: dashboard
    // The leading control of the top bar: the navigation drawer's button.
    property Component leadingAction: drawerMenu.button
    readonly property color panelColour: Material.theme === Material.Dark ? "#26282c" : "#f3f5fa"

    DashboardController {
        id: dashboard
        width: body.width
        Component.onCompleted: evaluate()
    }

    function showAllAreas() {
        NavigatorKey.push(NavigatorKey.AllAreas, {
                              "controller": dashboard.createAreaChoice(),
                              "trailing": favoriteStar
                          })
    }

    function refresh() {
        dashboard.refresh()
    }
    function chooseArea() {
        showAllAreas()
    }
    function goBack() {
        if (selectedView.item && typeof selectedView.item.goUp === "function")
            selectedView.item.goUp()
    }

    header: ToolBar {
        // Flat like every page bar: the elevation shadow draws nothing in software rendering.
        Material.elevation: 0
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            spacing: 0
            Loader {
                id: leading
                objectName: "DashboardPage_TopBar_Leading"
                Layout.fillHeight: true
                active: page.leadingAction !== null
                visible: active
                sourceComponent: page.leadingAction
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: leading.active ? 4 : 16
                clip: true
                Label {
                    id: title
                    objectName: "DashboardPage_Text_Title"
                    anchors.verticalCenter: parent.verticalCenter
                    text: dashboard.selectedView === 0 ? qsTr("Situation") : qsTr("Map")
                    font.pixelSize: 20
                    color: "white"
                }
                // Overflowing text fades out.
                Rectangle {
                    anchors.right: parent.right
                    width: 32
                    height: parent.height
                    visible: title.implicitWidth > parent.width
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop {
                            position: 0
                            color: "transparent"
                        }
                        GradientStop {
                            position: 1
                            color: page.Material.primary
                        }
                    }
                }
            }
            ConnectionStatus {
                Layout.rightMargin: 8
            }
        }
    }

    Item {
        id: body
        anchors.fill: parent

        Loader {
            id: sidePanel
            active: dashboard.wide
            visible: active
            width: 230
            height: parent.height
            z: 1
            sourceComponent: sidePanelComponent
        }

        Loader {
            id: selectedView
            objectName: "DashboardPage_View"
            x: dashboard.wide ? 230 : 0
            width: parent.width - x
            height: parent.height - (bottomBar.active ? bottomBar.height : 0)
            sourceComponent: dashboard.selectedView === 0 ? situationViewComponent : mapViewComponent
        }

        Loader {
            id: bottomBar
            active: !dashboard.wide
            visible: active
            anchors.bottom: parent.bottom
            width: parent.width
            height: item ? item.implicitHeight : 0
            z: 1
            sourceComponent: bottomBarComponent
        }
    }

    Component {
        id: situationViewComponent
        SituationView {}
    }

    Component {
        id: mapViewComponent
        MapView {}
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 2
        color: Styles.dividerColor
    }

    component AreaCard: SituationCard {
        hideLastUpdated: true
        tappable: true
    }

    component RefreshButton: ToolButton {
        objectName: "DashboardPage_Button_Refresh"
        text: "\ue5d5" // refresh
        Accessible.name: qsTranslate("Accessibility", "Refresh")
        font.family: "Material Icons"
        font.pixelSize: 24
    }

    component AllAreasButton: Button {
        objectName: "DashboardPage_Button_AllAreas"
        text: qsTr("Select area")
        font.capitalization: Font.MixedCase
        highlighted: true
        Material.foreground: Styles.onAccentColor
    }

    // One destination of the side panel's navigation bar.
    component Destination: ItemDelegate {
        id: destination
        property string glyph
        property bool current: false
        implicitHeight: 72
        focusPolicy: Qt.StrongFocus
        background: null
        contentItem: Column {
            spacing: 4
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 30
                radius: 15
                color: destination.current ? (Material.theme === Material.Dark ? "#0d47a1" : "#d3e3fd")
                                           : "transparent"
                Label {
                    anchors.centerIn: parent
                    text: destination.glyph
                    Accessible.ignored: true
                    font.family: "Material Icons"
                    font.pixelSize: 24
                }
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: destination.text
                font.pixelSize: 12
                font.weight: destination.current ? Font.Bold : Font.Normal
            }
        }
    }

    Component {
        id: sidePanelComponent
        Pane {
            objectName: "DashboardPage_SidePanel"
            padding: 0
            background: Rectangle {
                color: page.panelColour
                // Raised above the view: a shadow along the right edge.
                Rectangle {
                    x: parent.width
                    width: 6
                    height: parent.height
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop {
                            position: 0
                            color: Qt.rgba(0, 0, 0, 0.16)
                        }
                        GradientStop {
                            position: 1
                            color: "transparent"
                        }
                    }
                }
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                AreaCard {
                    objectName: "DashboardPage_SizedBox_HomeArea"
                    Layout.fillWidth: true
                    Layout.margins: 8
                    visible: dashboard.homeArea !== null
                    record: dashboard.homeArea
                    iconOverride: dashboard.homeGlyph
                    onTapped: dashboard.tapArea(dashboard.homeArea)
                }
                Divider {
                    visible: dashboard.homeArea !== null
                }

                ListView {
                    id: areaList
                    objectName: "DashboardPage_List_Areas"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    topMargin: 8
                    bottomMargin: 8
                    spacing: 8
                    model: dashboard.areaList
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Item {
                        required property QtObject area
                        required property string canonicalName
                        required property bool isFavorite
                        width: areaList.width
                        height: card.implicitHeight
                        AreaCard {
                            id: card
                            objectName: "DashboardPage_Card_" + parent.canonicalName
                            x: 8
                            width: parent.width - 16
                            record: parent.area
                            iconOverride: parent.isFavorite ? "\ue838" : "\ue0c8" // star, location pin
                            onTapped: dashboard.tapArea(parent.area)
                        }
                    }
                }

                Divider {}

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 8
                    spacing: 10
                    RefreshButton {
                        onClicked: dashboard.refresh()
                    }
                    AllAreasButton {
                        Layout.fillWidth: true
                        onClicked: page.showAllAreas()
                    }
                }

                RowLayout {
                    objectName: "DashboardPage_NavigationBar"
                    Layout.fillWidth: true
                    spacing: 0
                    Destination {
                        objectName: "DashboardPage_Nav_Situation"
                        Layout.fillWidth: true
                        text: qsTr("Situation")
                        glyph: "\ue24b" // insert_chart
                        current: dashboard.selectedView === 0
                        onClicked: dashboard.selectedView = 0
                    }
                    Destination {
                        objectName: "DashboardPage_Nav_Map"
                        Layout.fillWidth: true
                        text: qsTr("Map")
                        glyph: "\ue55b" // map
                        current: dashboard.selectedView === 1
                        onClicked: dashboard.selectedView = 1
                    }
                }
            }
        }
    }

    // A navigation entry of the popup menu: icon and text, the current one highlighted.
    component NavigationEntry: MenuItem {
        id: entry
        property int value
        property string glyph
        padding: 0
        topPadding: 0
        bottomPadding: 0
        implicitHeight: contentItem.implicitHeight
        contentItem: Rectangle {
            implicitHeight: 44
            implicitWidth: entryRow.implicitWidth + 30
            color: dashboard.selectedView === entry.value ? page.Material.listHighlightColor : "transparent"
            Row {
                id: entryRow
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Label {
                    text: entry.glyph
                    Accessible.ignored: true
                    font.family: "Material Icons"
                    font.pixelSize: 24
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.text
                    font.pixelSize: 14
                }
            }
        }
        onTriggered: dashboard.selectedView = value
    }

    Component {
        id: bottomBarComponent
        Pane {
            objectName: "DashboardPage_BottomBar"
            implicitHeight: Math.max(homeSlot.implicitHeight, secondSlot.implicitHeight, 80) + 16
            padding: 8
            background: Rectangle {
                color: page.panelColour
                // Raised above the view: a shadow along the top edge.
                Rectangle {
                    y: -height
                    width: parent.width
                    height: 6
                    gradient: Gradient {
                        GradientStop {
                            position: 0
                            color: "transparent"
                        }
                        GradientStop {
                            position: 1
                            color: Qt.rgba(0, 0, 0, 0.16)
                        }
                    }
                }
            }

            RowLayout {
                anchors.fill: parent
                spacing: 8

                Item {
                    id: homeSlot
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignVCenter
                    implicitHeight: homeCard.visible ? homeCard.implicitHeight : 0
                    height: implicitHeight
                    AreaCard {
                        id: homeCard
                        objectName: "DashboardPage_SizedBox_HomeArea"
                        width: parent.width
                        visible: dashboard.homeArea !== null
                        record: dashboard.homeArea
                        iconOverride: dashboard.homeGlyph
                        onTapped: dashboard.tapArea(dashboard.homeArea)
                    }
                }

                Item {
                    id: secondSlot
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignVCenter
                    implicitHeight: dashboard.secondCard === DashboardController.SelectArea ? 80 : secondCard.implicitHeight
                    height: implicitHeight

                    AreaCard {
                        id: secondCard
                        objectName: "DashboardPage_Card_Second"
                        width: parent.width
                        visible: dashboard.secondCard !== DashboardController.SelectArea
                        record: dashboard.secondCardArea
                        iconOverride: dashboard.locationGlyph
                        tappable: dashboard.secondCard === DashboardController.PreviousArea
                        onTapped: dashboard.tapArea(dashboard.secondCardArea)
                    }

                    Pane {
                        objectName: "DashboardPage_Card_SelectArea"
                        anchors.fill: parent
                        activeFocusOnTab: true
                        function activate() {
                            page.showAllAreas()
                        }
                        visible: dashboard.secondCard === DashboardController.SelectArea
                        padding: 0
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("Select area")
                        Accessible.onPressAction: page.showAllAreas()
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
                                color: Styles.cardColor.valid ? Styles.cardColor : (Material.theme === Material.Dark ? "#2b2d31" : "#fcfcff")
                            }
                        }
                        Label {
                            anchors.centerIn: parent
                            text: qsTr("Select area")
                            font.pixelSize: 14
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.showAllAreas()
                        }
                    }
                }

                ToolButton {
                    id: menuButton
                    objectName: "DashboardPage_Button_NavigationPopup"
                    Layout.alignment: Qt.AlignVCenter
                    text: "\ue5d2" // menu
                    Accessible.name: qsTranslate("Accessibility", "Open menu")
                    font.family: "Material Icons"
                    font.pixelSize: 24
                    onClicked: navigationMenu.open()

                    Menu {
                        id: navigationMenu
                        objectName: "DashboardPage_Menu_Navigation"
                        x: menuButton.width - width
                        y: -235
                        topPadding: 8
                        bottomPadding: 8

                        NavigationEntry {
                            objectName: "DashboardPage_Menu_Situation"
                            value: 0
                            text: qsTr("Situation")
                            glyph: "\ue24b"
                        }
                        NavigationEntry {
                            objectName: "DashboardPage_Menu_Map"
                            value: 1
                            text: qsTr("Map")
                            glyph: "\ue55b"
                        }
                        MenuSeparator {
                            implicitHeight: 16
                        }
                        Item {
                            implicitWidth: refreshInMenu.implicitWidth + 30
                            implicitHeight: refreshInMenu.implicitHeight + 10
                            RefreshButton {
                                id: refreshInMenu
                                x: 15
                                y: 5
                                onClicked: {
                                    navigationMenu.close()
                                    dashboard.refresh()
                                }
                            }
                        }
                        Item {
                            implicitWidth: allAreasInMenu.implicitWidth + 30
                            implicitHeight: allAreasInMenu.implicitHeight + 10
                            AllAreasButton {
                                id: allAreasInMenu
                                x: 15
                                y: 5
                                onClicked: {
                                    navigationMenu.close()
                                    page.showAllAreas()
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The area choice as the dashboard opens it: a star at the end of each row.
    Component {
        id: favoriteStar
        ToolButton {
            property QtObject area
            objectName: area ? "AllAreasPage_Button_Favorite_" + area.canonicalName : ""
            text: area ? dashboard.trailingGlyph(area.isHome, area.isFavorite) : ""
            Accessible.name: !area ? "" : (area.isHome ? qsTranslate("Accessibility", "%1 is the home area")
                                                      : area.isFavorite ? qsTranslate("Accessibility", "Remove %1 from favorites")
                                                                        : qsTranslate("Accessibility", "Add %1 to favorites")).arg(area.displayName)
            font.family: "Material Icons"
            font.pixelSize: 24
            Material.foreground: area ? Styles.legible(dashboard.trailingColor(area.isHome, area.isFavorite),
                                                      Material.backgroundColor, 3)
                                      : "transparent"
            onClicked: dashboard.toggleFavorite(area)
        }
    }

    DrawerMenu {
        id: drawerMenu
    }

    // Tells screen readers when a refresh changes the selected area's status.
    StatusAnnouncer {
        id: announcer
        objectName: "DashboardPage_StatusAnnouncer"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: announcer.text
    }
}
