import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantra

// The selected area and the way down its factor hierarchy to the signals of
// one factor: breadcrumbs, header, then factor cards, signal cards or a signal
// table. The rules live in SituationViewController.
Item {
    id: view
    objectName: "SituationView"

    readonly property alias controller: controller

    function goUp() {
        if (controller.upEnabled)
            controller.moveUpInHierarchy()
    }

    FocusKeeper {
        area: view
        firstIn: [body, view]
        ready: !controller.busy
    }

    SituationViewController {
        id: controller
        width: view.width
        Component.onCompleted: evaluate()
    }

    // The header shows the subject as a situation card would.
    SituationCardController {
        id: subject
        record: controller.subject
        page: view
    }

    // "Briefing (PDF)": the save dialog answers the controller.
    BriefingController {
        id: briefing
        page: view
        onChooseFile: (folder, fileName) => {
            saveBriefing.currentFolder = folder
            saveBriefing.selectedFile = folder + "/" + fileName
            saveBriefing.open()
        }
    }
    FileDialog {
        id: saveBriefing
        objectName: "SituationView_Dialog_SaveBriefing"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "pdf"
        nameFilters: [qsTranslate("Briefing", "PDF documents (*.pdf)")]
        onAccepted: briefing.fileChosen(selectedFile)
        onRejected: briefing.fileChoiceCancelled()
    }

    Label {
        anchors.centerIn: parent
        visible: controller.showNoData
        text: qsTr("No data available")
        font.pixelSize: 16
    }

    // While the connection is lost: what the pane shows is old, and from when.
    Rectangle {
        id: offlineBanner
        objectName: "SituationView_Banner_Offline"
        readonly property bool dark: Material.theme === Material.Dark
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: controller.offline
        height: visible ? offlineRow.implicitHeight + 12 : 0
        color: dark ? "#3a2a10" : "#fff4e5"

        RowLayout {
            id: offlineRow
            x: 14
            y: 6
            width: parent.width - 28
            spacing: 10
            Label {
                text: "\ue2c1" // cloud_off
                font.family: "Material Icons"
                Accessible.ignored: true
                font.pixelSize: 20
                color: offlineBanner.dark ? "#ffb74d" : "#c25e00"
            }
            Label {
                objectName: "SituationView_Text_Offline"
                Layout.fillWidth: true
                text: controller.offlineText
                font.pixelSize: 14
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                color: offlineBanner.dark ? "#ffe2b7" : "#663c00"
            }
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: offlineBanner.bottom
        anchors.bottom: parent.bottom
        visible: controller.hasArea
        spacing: 0

        Flow {
            id: breadcrumbs
            objectName: "SituationView_List_Breadcrumbs"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 4
            visible: controller.breadcrumbsVisible
            spacing: 0

            Repeater {
                model: controller.breadcrumbs
                delegate: Row {
                    required property var modelData
                    required property int index
                    height: 32

                    Button {
                        objectName: "SituationView_Breadcrumb_" + parent.index
                        flat: true
                        height: 32
                        topInset: 0
                        bottomInset: 0
                        leftPadding: 8
                        rightPadding: 8
                        text: parent.modelData.text
                        enabled: parent.modelData.enabled
                        font.capitalization: Font.MixedCase
                        font.pixelSize: 14
                        onClicked: controller.pressBreadcrumb(parent.index)
                    }
                    Label {
                        visible: parent.modelData.arrow
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\ue5cc" // chevron_right
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.pixelSize: 20
                        color: Styles.secondaryTextColor
                    }
                }
            }
        }

        // Header and divider react to vertical drags on narrow views.
        Item {
            id: headerArea
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 10 + 5

            DragHandler {
                id: drag
                target: null
                xAxis.enabled: false
                property real last: 0
                onActiveChanged: last = 0
                onTranslationChanged: {
                    controller.headerDragged(translation.y - last)
                    last = translation.y
                }
            }

            RowLayout {
                id: header
                x: 10
                y: 5
                width: parent.width - 20
                spacing: 0

                ToolButton {
                    objectName: "SituationView_Button_NavigateUp"
                    text: "\ue5d8" // arrow_upward
                    Accessible.name: qsTranslate("Accessibility", "Up one level")
                    font.family: "Material Icons"
                    font.pixelSize: 24
                    enabled: controller.upEnabled
                    onClicked: controller.moveUpInHierarchy()
                }
                Item {
                    implicitWidth: 10
                }
                StatusCircle {
                    objectName: "SituationView_StatusCircle"
                    record: controller.subject
                }
                Item {
                    implicitWidth: 20
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            objectName: "SituationView_Text_Area"
                            Layout.fillWidth: true
                            text: subject.displayName
                            font.pixelSize: 24
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        FactorStatusInfoIconWithTooltip {
                            objectName: "SituationView_Icon_Status_Info"
                            visible: subject.hasStatusInfo
                            code: subject.statusInfo
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: subject.statusLabel
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                        Label {
                            text: "\ue923" // update
                            font.family: "Material Icons"
                            Accessible.ignored: true
                            font.pixelSize: 14
                            color: Styles.secondaryTextColor
                        }
                        Label {
                            objectName: "SituationView_LastUpdated"
                            Layout.leftMargin: 1
                            text: subject.lastUpdated
                            font.pixelSize: 12
                            // Old data: its age muted while offline.
                            color: subject.ageMuted ? Styles.secondaryTextColor : Material.foreground
                            font.italic: subject.ageMuted
                        }
                    }
                }
                // The selected area's index over this session; a factor has none.
                TrendChart {
                    id: trendChart
                    objectName: "SituationView_Chart_Trend"
                    visible: !controller.upEnabled && header.width >= 480
                    Layout.leftMargin: 16
                    Layout.preferredWidth: 160
                    Layout.preferredHeight: 40
                    areaCN: SituationService.selectedAreaCN
                    dark: Material.theme === Material.Dark
                    Accessible.role: Accessible.Chart
                    Accessible.name: qsTr("Index trend of the session")
                    Accessible.description: trendChart.summary
                }
                ToolButton {
                    objectName: "SituationView_Button_Briefing"
                    text: qsTranslate("Briefing", "Briefing (PDF)")
                    enabled: !briefing.busy && controller.hasArea
                    onClicked: briefing.exportBriefing(null)
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        running: briefing.busy
                        visible: running
                    }
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 1
                width: parent.width
                height: 3
                color: Styles.dividerColor
            }
        }

        Loader {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (controller.bodyKind) {
                case SituationViewController.FactorCards:
                    return factorCards
                case SituationViewController.SignalCards:
                    return signalCards
                case SituationViewController.SignalTable:
                    return signalTable
                default:
                    return null
                }
            }
        }
    }

    // The common frame of both card lists: centred, wrapping, scrolling. Each line is as tall as
    // its own tallest card: 15 between the cards of a line, 5 between lines.
    component CardFlow: Flickable {
        id: cards
        objectName: "SituationView_List_Factors"
        property alias model: repeater.model
        property alias delegate: repeater.delegate
        property string identity
        readonly property real available: Math.max(0, width - 15 - 25)
        readonly property real cardWidth: Math.min(400, available)
        readonly property int columns: Math.max(1, Math.floor((available + 15) / (cardWidth + 15)))
        // A delegate is a card plus the room to its right; Flow's spacing adds the rest.
        readonly property real slotWidth: cardWidth + 10

        anchors.fill: parent
        contentWidth: width
        contentHeight: flow.height + 30
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }
        // Another level starts at the top.
        onIdentityChanged: contentY = 0
        Connections {
            target: cards.model
            function onModelReset() {
                cards.contentY = 0
            }
        }

        Flow {
            id: flow
            x: 15 + Math.max(0, (cards.available - (cards.columns * (cards.cardWidth + 15) - 15)) / 2)
            y: 15
            width: cards.columns * (cards.cardWidth + 15)
            spacing: 5
            Repeater {
                id: repeater
            }
        }
    }

    Component {
        id: factorCards
        Item {
            clip: true
            CardFlow {
                id: cards
                identity: controller.listIdentity
                model: controller.factorModel
                delegate: Item {
                    required property QtObject factor
                    required property string canonicalName
                    width: cards.slotWidth
                    height: card.implicitHeight
                    SituationCard {
                        id: card
                        objectName: "SituationView_Card_" + parent.canonicalName
                        width: cards.cardWidth
                        record: parent.factor
                        tappable: true
                        onTapped: controller.openFactor(parent.factor)
                    }
                }
            }
        }
    }

    Component {
        id: signalCards
        Item {
            clip: true
            CardFlow {
                id: cards
                identity: controller.listIdentity
                model: controller.signalModel
                delegate: Item {
                    required property int index
                    required property string title
                    required property var leftLines
                    required property var rightLines
                    width: cards.slotWidth
                    height: card.implicitHeight
                    SignalCard {
                        id: card
                        objectName: "SituationView_SignalCard_" + parent.index
                        width: cards.cardWidth
                        title: parent.title
                        leftLines: parent.leftLines
                        rightLines: parent.rightLines
                        onTapped: controller.openSignal(parent.index)
                    }
                }
            }
            Label {
                objectName: "SituationView_Text_NoCurrentWarnings"
                anchors.centerIn: parent
                visible: controller.noCurrentWarnings
                text: qsTr("No current warnings.")
                font.pixelSize: 16
            }
        }
    }

    Component {
        id: signalTable
        SignalTable {
            model: controller.signalModel
            initialPage: controller.tableStartIndex
        }
    }

    // While a chosen factor loads, nothing else can be tapped.
    Rectangle {
        objectName: "SituationView_Barrier"
        anchors.fill: parent
        visible: controller.busy
        color: Qt.rgba(0, 0, 0, 0.3)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }
    }

    BusyIndicator {
        objectName: "SituationView_RefreshIndicator"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: 20
        height: 20
        padding: 0
        visible: controller.isLoading
        running: visible
    }
}
