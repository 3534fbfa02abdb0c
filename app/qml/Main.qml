import QtQuick
import QtQuick.Controls
import Vantra

// ServiceProvider: splash while the services start, the application once they are there.
Item {
    id: root

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (ServiceProvider.state) {
            case ServiceProvider.Running:
                return myApp
            case ServiceProvider.Failed:
                return failed
            default:
                return splash
            }
        }
    }

    Component {
        id: splash
        SplashPage {}
    }

    Component {
        id: failed
        Rectangle {
            color: "white"
            Text {
                anchors.centerIn: parent
                text: "An unexpected error occurred"
            }
        }
    }

    Component {
        id: myApp
        MyApp {}
    }
}
