import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The one page for choosing an area: a filter field and the areas of the
// situation service as the opening page configured them (AllAreasPageController).
// `trailing` builds the control at the end of each row; it gets `area`.
Page {
    id: page
    objectName: "AllAreasPage"

    property AllAreasPageController controller
    property Component trailing: null

    Component.onCompleted: {
        if (controller)
            controller.load()
    }
    // The page opens with the keyboard in the filter field.
    StackView.onActivated: filter.forceActiveFocus()
    Component.onDestruction: {
        if (controller)
            controller.shown = false
    }

    Connections {
        target: page.controller
        function onCloseRequested() {
            if (page.StackView.view)
                NavigatorKey.pop()
        }
    }

    header: ToolBar {
        // Flat like every page bar: the elevation shadow draws nothing in software rendering.
        Material.elevation: 0
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "AllAreasPage_Button_Back"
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
                text: page.controller ? page.controller.title : ""
                font.pixelSize: 20
                elide: Label.ElideRight
                color: "white"
            }
            ConnectionStatus {
                Layout.rightMargin: 8
            }
        }
    }

    ColumnLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Styles.tablePageMaxWidth)
        height: parent.height
        spacing: 0

        TextField {
            id: filter
            objectName: "AllAreasPage_TextField_Search"
            Layout.fillWidth: true
            Layout.margins: 12
            leftPadding: 44
            placeholderText: qsTr("Filter areas...")
            Accessible.name: qsTr("Filter areas...")
            placeholderTextColor: Styles.secondaryTextColor
            text: page.controller ? page.controller.filterText : ""
            onTextEdited: page.controller.filterText = text
            Keys.onDownPressed: {
                if (list.currentIndex < 0 && list.count > 0)
                    list.currentIndex = 0
                list.forceActiveFocus()
            }
            Label {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "\ue8b6" // search
                Accessible.ignored: true
                // The glyph's ink (the icon font leaves 2 px free on each side): the line box
                // would reach down to the field's underline.
                height: 20
                verticalAlignment: Text.AlignVCenter
                font.family: "Material Icons"
                font.pixelSize: 24
                color: Styles.secondaryTextColor
            }
        }

        ListView {
            id: list
            objectName: "AllAreasPage_List_Areas"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.controller ? page.controller.areas : null
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            // Up from the first row goes back to the filter; typed letters jump to the first
            // area whose name starts with them (typed within a second of each other).
            property string typed
            Keys.onUpPressed: event => {
                if (currentIndex <= 0)
                    filter.forceActiveFocus()
                else
                    decrementCurrentIndex()
            }
            Keys.onPressed: event => {
                if (event.text.length !== 1 || event.text < " " || (event.modifiers & ~Qt.ShiftModifier))
                    return
                typed = typeAhead.running ? typed + event.text : event.text
                typeAhead.restart()
                const row = page.controller.areas.rowStartingWith(typed, typed.length > 1 ? currentIndex : currentIndex + 1)
                if (row >= 0)
                    currentIndex = row
                event.accepted = true
            }
            Timer {
                id: typeAhead
                interval: 1000
            }
            delegate: AreaListItem {
                width: list.width
                controller: page.controller
                trailing: page.trailing
            }
        }
    }

    // While the chosen area is taken over, the page takes no input.
    Rectangle {
        objectName: "AllAreasPage_Barrier"
        // Over the whole page, title bar included.
        parent: page
        anchors.fill: parent
        z: 100
        visible: page.controller && page.controller.busy
        color: Qt.rgba(0, 0, 0, 0.3)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
        }
    }
}
