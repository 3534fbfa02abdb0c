import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Shapes

// Shown before services, themes and texts exist: follows the platform's brightness only.
Pane {
    id: page
    objectName: "SplashPage"
    Material.theme: Material.System
    padding: 0

    Item {
        anchors.centerIn: parent
        width: 400
        height: 400

        Shape {
            id: ring
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: "#607D8B"
                strokeWidth: 10
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: 200
                    centerY: 200
                    radiusX: 195
                    radiusY: 195
                    startAngle: -90
                    sweepAngle: 100 + 150 * Math.sin(sweep.phase)
                }
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1400
                loops: Animation.Infinite
            }
        }

        QtObject {
            id: sweep
            property real phase: 0
            NumberAnimation on phase {
                from: 0
                to: 2 * Math.PI
                duration: 1333
                loops: Animation.Infinite
            }
        }

        Image {
            anchors.centerIn: parent
            source: "qrc:/assets/Vantra_250e_32bit.png"
            sourceSize: Qt.size(250, 250)
        }
    }
}
