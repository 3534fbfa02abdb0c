import QtQuick
import QtQuick.Controls.Material
import Vantra

// The situation index of a record as a ring with tick marks at 0 and at both
// thresholds and a dot in the status colour; empty without an index.
Item {
    id: circle

    property QtObject record
    // The page colour: tick marks cut gaps of it into the ring.
    property color canvasColor: Material.backgroundColor

    width: 35
    height: 35

    // Its status word, as the card would say it.
    Accessible.role: Accessible.Indicator
    Accessible.name: {
        const value = circle.record ? circle.record.statusValue : undefined
        if (value === undefined || value === null)
            return qsTranslate("SituationData", "Not available")
        return value >= circle.record.thresholdRed ? qsTranslate("SituationData", "Red")
             : value >= circle.record.thresholdYellow ? qsTranslate("SituationData", "Yellow")
                                                      : qsTranslate("SituationData", "Green")
    }

    StatusCircleGauge {
        anchors.centerIn: parent
        width: 50
        height: 50
        value: circle.record ? circle.record.statusValue : undefined
        yellow: circle.record ? circle.record.thresholdYellow : 0
        red: circle.record ? circle.record.thresholdRed : 1
        dotColor: circle.record ? circle.record.statusColor : "transparent"
        ringColor: Styles.progressColor
        trackColor: Styles.progressTrackColor
        tickColor: circle.canvasColor
    }
}
