import QtQuick

// Keeps the keyboard focus inside `area` when the focused item there goes away (a card that
// opens the next level, a breadcrumb that is rebuilt): the first focusable item of one of
// `firstIn` (in order) takes it once there is one.
Item {
    id: keeper

    required property Item area
    property var firstIn: [area]
    // While false (the next level still loading) the focus waits.
    property bool ready: true
    property bool held: false
    property bool pending: false
    property int tries: 0
    readonly property Item current: Window.activeFocusItem

    function inside(item, root) {
        for (let i = item; i; i = i.parent) {
            if (i === root)
                return true
        }
        return false
    }

    onCurrentChanged: {
        if (current && current.activeFocusOnTab && inside(current, area)) {
            held = true
            pending = false
        } else if (held && (!current || inside(area, current) || inside(current, area))) {
            // Gone with its item: the focus fell back to a scope (a loader) in or around the area.
            tries = 0
            pending = true
        } else {
            held = false
            pending = false
        }
    }

    function refocus() {
        // Nothing to take it for a while (an empty level): the focus stays where it fell.
        if (++tries > 200)
            pending = false
        if (!ready)
            return
        for (const root of firstIn) {
            const next = root.activeFocusOnTab ? root : root.nextItemInFocusChain(true)
            if (next && next.visible && inside(next, root)) {
                next.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    Timer {
        interval: 50
        repeat: true
        running: keeper.pending
        onTriggered: keeper.refocus()
    }
}
