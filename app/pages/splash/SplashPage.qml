import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Shapes
import Vantra

// Shown before services and texts exist: the platform's brightness, then the stored theme
// as soon as the preferences are read.
Pane {
    id: page
    objectName: "SplashPage"
    Material.theme: ServiceProvider.darkTheme ? Material.Dark : Material.Light
    padding: 0

    Item {
        anchors.centerIn: parent
        width: 400
        height: 400

        // Indeterminate ring: the arc's head runs ahead, then its tail catches
        // up, while the whole ring turns. The arc never gets shorter than 20°,
        // so the ring is visible in every frame.
        Item {
            id: ring
            anchors.fill: parent

            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1568
                loops: Animation.Infinite
            }

            Shape {
                id: arcShape
                objectName: "SplashPage_ProgressRing"
                anchors.fill: parent
                // Where the tail stopped after the cycles so far.
                property real offset: 0
                rotation: offset
                // Drawn at twice the size and scaled down: smooth edges without
                // relying on multisampling, which software GL may lack. The software
                // renderer paints antialiased paths itself; there the layer only costs
                // two 800 x 800 images and a smooth scale in every frame.
                layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                layer.textureSize: Qt.size(width * 2, height * 2)
                layer.smooth: true
                ShapePath {
                    strokeColor: "#607D8B" // blue grey 500
                    strokeWidth: 10
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        id: arc
                        centerX: 200
                        centerY: 200
                        radiusX: 195
                        radiusY: 195
                        startAngle: -90
                        sweepAngle: 20
                    }
                }
            }

            SequentialAnimation {
                running: true
                loops: Animation.Infinite
                NumberAnimation {
                    target: arc
                    property: "sweepAngle"
                    from: 20
                    to: 270
                    duration: 667
                    easing.type: Easing.InOutCubic
                }
                ParallelAnimation {
                    NumberAnimation {
                        target: arc
                        property: "startAngle"
                        from: -90
                        to: 160
                        duration: 667
                        easing.type: Easing.InOutCubic
                    }
                    NumberAnimation {
                        target: arc
                        property: "sweepAngle"
                        from: 270
                        to: 20
                        duration: 667
                        easing.type: Easing.InOutCubic
                    }
                }
                // Same picture, start values again: the tail's 250° move goes into the offset.
                ScriptAction {
                    script: {
                        arc.startAngle = -90
                        arcShape.offset = (arcShape.offset + 250) % 360
                    }
                }
            }
        }

        Image {
            anchors.centerIn: parent
            source: "qrc:/assets/Vantra_250e_32bit.png"
            sourceSize: Qt.size(250, 250)
        }
    }
}
