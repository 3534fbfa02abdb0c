import QtQuick

// Content for a dialog layer: reports its result through done().
Rectangle {
    objectName: "LayerContent"
    signal done(var result)
    property string greeting
    implicitWidth: 300
    implicitHeight: 200
    color: "white"
}
