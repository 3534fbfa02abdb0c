import QtQuick
import Vantra

// The home content refuses to be popped; the back key asks before leaving.
FocusScope {
    id: wrapper
    objectName: "ExitConfirmationWrapper"
    focus: true
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }

    Keys.onBackPressed: event => {
        event.accepted = true
        ExitConfirmation.ask(wrapper)
    }
}
