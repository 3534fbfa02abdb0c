import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// The signals of a leaf factor, one table per page, with swipe and buttons to
// the neighbouring signal. The page shown is the selected signal of the
// situation service (SignalTableController selects it silently).
Item {
    id: table
    objectName: "SignalTable"

    property alias model: controller.model
    property alias initialPage: controller.initialPage

    SignalTableController {
        id: controller
    }

    activeFocusOnTab: true
    Keys.onLeftPressed: showPage(controller.previousPage())
    Keys.onRightPressed: showPage(controller.nextPage())

    function showPage(page) {
        if (page === pages.currentIndex && !slide.running)
            return
        slide.stop()
        slide.from = pages.contentX
        slide.to = page * pages.width + pages.originX
        slide.start()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: pages
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            keyNavigationEnabled: false
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: controller.model
            interactive: !slide.running

            Component.onCompleted: {
                positionViewAtIndex(controller.initialPage, ListView.Beginning)
                currentIndex = controller.initialPage
            }
            onCurrentIndexChanged: {
                if (currentIndex >= 0)
                    controller.onPageChanged(currentIndex)
            }

            NumberAnimation {
                id: slide
                target: pages
                property: "contentX"
                duration: 300
                // The ease curve: cubic Bézier 0.25, 0.1, 0.25, 1.0.
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.25, 0.1, 0.25, 1.0, 1.0, 1.0]
            }

            delegate: Flickable {
                id: page
                required property var tableRows
                width: pages.width
                height: pages.height
                contentWidth: width
                contentHeight: rows.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                // Rows below the fold: the bar stays and the bottom edge says there is more.
                readonly property bool overflows: contentHeight > height + 1
                readonly property bool moreBelow: overflows && contentY + height < contentHeight - 1
                ScrollBar.vertical: ScrollBar {
                    policy: page.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                Rectangle {
                    objectName: "SignalTable_ScrollHint"
                    parent: page
                    z: 1
                    visible: page.moreBelow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 36
                    gradient: Gradient {
                        GradientStop {
                            position: 0
                            color: "transparent"
                        }
                        GradientStop {
                            position: 1
                            color: table.Material.backgroundColor
                        }
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        text: "\ue5cf" // expand_more
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 24
                        color: Styles.secondaryTextColor
                    }
                }

                Column {
                    id: rows
                    objectName: "SignalTable_Table"
                    width: page.width

                    Repeater {
                        model: page.tableRows
                        delegate: Column {
                            required property var modelData
                            required property int index
                            width: rows.width

                            Rectangle {
                                visible: parent.index > 0
                                width: parent.width
                                height: 1
                                color: Styles.tableDivider
                            }
                            Row {
                                width: parent.width
                                TextEdit {
                                    width: parent.width * 0.35
                                    padding: 10
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.Wrap
                                    text: modelData.label
                                    color: Material.foreground
                                    selectionColor: Material.accent
                                    font.pixelSize: 14
                                }
                                Column {
                                    width: parent.width * 0.65
                                    padding: 10
                                    spacing: 10
                                    Repeater {
                                        model: modelData.values
                                        TextEdit {
                                            required property string modelData
                                            width: parent.width - 20
                                            readOnly: true
                                            selectByMouse: true
                                            wrapMode: TextEdit.Wrap
                                            text: modelData
                                            color: Material.foreground
                                            selectionColor: Material.accent
                                            font.pixelSize: 14
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: pager
            objectName: "SignalTable_Pager"
            Layout.fillWidth: true
            implicitHeight: 50
            color: Material.listHighlightColor
            // Notices appear above it, never over its buttons.
            Component.onCompleted: UiBridge.keepClearOfSnackbars(pager)
            Component.onDestruction: UiBridge.releaseSnackbarClearance(pager)

            Row {
                anchors.centerIn: parent
                spacing: 8
                ToolButton {
                    objectName: "SignalTable_Button_PrevPage"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue5de" // arrow_left
                    Accessible.name: qsTranslate("Accessibility", "Previous page")
                    font.family: "Material Icons"
                    font.pixelSize: 28
                    onClicked: table.showPage(controller.previousPage())
                }
                Label {
                    objectName: "SignalTable_Text_PageCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: controller.pageCounterText
                    font.pixelSize: 14
                }
                ToolButton {
                    objectName: "SignalTable_Button_NextPage"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue5df" // arrow_right
                    Accessible.name: qsTranslate("Accessibility", "Next page")
                    font.family: "Material Icons"
                    font.pixelSize: 28
                    onClicked: table.showPage(controller.nextPage())
                }
            }
        }
    }

    // After the signal list was fetched anew the table stays at its page.
    Connections {
        target: controller.model
        function onModelReset() {
            const page = Math.min(controller.currentPage, pages.count - 1)
            if (page >= 0) {
                pages.positionViewAtIndex(page, ListView.Beginning)
                pages.currentIndex = page
            }
        }
    }
}
