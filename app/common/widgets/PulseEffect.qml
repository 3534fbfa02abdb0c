import QtQuick
import Vantra

// Scales its content once about the centre, 1.0 → 1.05 → 1.0 over 300 ms,
// each time `active` turns on; still when the platform asks for no animations.
Item {
    id: effect

    property alias active: driver.active
    readonly property alias running: driver.running

    PulseDriver {
        id: driver
    }

    transform: Scale {
        origin.x: effect.width / 2
        origin.y: effect.height / 2
        xScale: driver.scale
        yScale: driver.scale
    }
}
