import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantra

// An area's index over this session, below the rows of its details.
ColumnLayout {
    id: trend
    property string areaCN
    spacing: 4

    Label {
        text: qsTr("Index trend of the session")
        font.bold: true
    }
    TrendChart {
        id: chart
        objectName: "SituationCard_Chart_Trend"
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        areaCN: trend.areaCN
        dark: Material.theme === Material.Dark
        Accessible.role: Accessible.Chart
        Accessible.name: qsTr("Index trend of the session")
        Accessible.description: chart.summary
    }
    Label {
        objectName: "SituationCard_Text_Trend"
        Layout.fillWidth: true
        text: chart.summary
        font.pixelSize: 12
        color: Material.hintTextColor
        wrapMode: Text.Wrap
    }
}
