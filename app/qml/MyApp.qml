import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantra

// The application frame: theme, texts, root navigator, dialogs and snackbars.
Pane {
    id: app
    objectName: "MyApp"
    padding: 0

    // The theme switches only after a snapshot of the old one is on screen,
    // which then fades out over 200 ms.
    property bool appliedDark: SystemService.darkTheme
    readonly property bool wantedDark: SystemService.darkTheme
    onWantedDarkChanged: {
        if (wantedDark === appliedDark)
            return
        if (Styles.reducedMotion) {
            app.appliedDark = app.wantedDark
            return
        }
        app.grabToImage(function (result) {
            snapshot.source = result.url
            snapshot.opacity = 1
            app.appliedDark = app.wantedDark
            fade.restart()
        })
    }

    Material.theme: appliedDark ? Material.Dark : Material.Light
    Material.primary: Styles.primaryColor
    Material.accent: Styles.accentFor(appliedDark)
    font.family: "Roboto"

    // Popups, menus, drawers and combo lists live in the window's overlay and take
    // their colours from the window, not from this frame.
    Binding {
        target: app.Window.window
        when: app.Window.window !== null
        property: "Material.theme"
        value: app.Material.theme
    }
    Binding {
        target: app.Window.window
        when: app.Window.window !== null
        property: "Material.accent"
        value: app.Material.accent
    }
    Binding {
        target: app.Window.window
        when: app.Window.window !== null
        property: "Material.primary"
        value: app.Material.primary
    }

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: homeContent
        Component.onCompleted: NavigatorKey.attach(navigator)
        Component.onDestruction: NavigatorKey.detach(navigator)

        // The one place pages come and go.
        Connections {
            target: NavigatorKey
            function onPushRequested(route, properties) {
                navigator.push(NavigatorKey.pageUrl(route), properties)
            }
            function onPopRequested(page) {
                if (!page) {
                    navigator.pop()
                    return
                }
                for (let i = 1; i < navigator.depth; ++i) {
                    if (navigator.get(i, StackView.DontLoad) === page) {
                        navigator.pop(navigator.get(i - 1, StackView.DontLoad))
                        return
                    }
                }
            }
            function onPopToFirstRequested() {
                dialogHost.closeAll()
                navigator.pop(null)
            }
        }
    }

    Component {
        id: homeContent
        ExitConfirmationWrapper {
            Loader {
                anchors.fill: parent
                source: AuthenticationService.isAuthenticated ? "qrc:/Vantra/pages/dashboard/DashboardPage.qml"
                                                              : "qrc:/Vantra/pages/login/LoginPage.qml"
                onLoaded: Qt.callLater(ServiceProvider.homeContentShown)
                onItemChanged: app.homePage = item
            }
        }
    }

    DialogHost {
        id: dialogHost
    }

    SnackbarArea {
        id: rootSnackbars
        anchors.fill: parent
        root: true
    }

    // Keyboard operation: Enter and the context-menu key on the focused item, the focus ring,
    // the window's shortcuts. A page offers refresh(), chooseArea() and goBack() where it has them.
    property Item homePage: null
    readonly property Item currentPage: navigator.depth > 1 ? navigator.currentItem : homePage
    function callOnPage(name) {
        const page = app.currentPage
        if (page && typeof page[name] === "function")
            page[name]()
    }
    function goBack() {
        if (navigator.depth > 1 && !(typeof navigator.currentItem.goBack === "function"))
            NavigatorKey.pop()
        else
            callOnPage("goBack")
    }
    readonly property bool typing: Window.activeFocusItem instanceof TextInput
                                   || Window.activeFocusItem instanceof TextEdit

    KeyboardNavigation {
        id: keyboard
    }
    FocusIndicator {
        keyboardUsed: keyboard.keyboardUsed
    }
    Shortcut {
        objectName: "Shortcut_Refresh"
        sequences: ["F5", "Ctrl+R"]
        onActivated: app.callOnPage("refresh")
    }
    Shortcut {
        objectName: "Shortcut_AreaChoice"
        sequences: ["Ctrl+F"]
        onActivated: app.callOnPage("chooseArea")
    }
    Shortcut {
        objectName: "Shortcut_Back"
        sequences: ["Alt+Left"]
        onActivated: app.goBack()
    }
    Shortcut {
        objectName: "Shortcut_BackWithBackspace"
        sequences: ["Backspace"]
        enabled: !app.typing
        onActivated: app.goBack()
    }
    Shortcut {
        objectName: "Shortcut_Quit"
        sequences: ["Ctrl+Q"]
        onActivated: ExitConfirmation.ask(navigator.get(0, StackView.DontLoad))
    }
    Shortcut {
        objectName: "Shortcut_Help"
        sequences: ["F1"]
        onActivated: shortcutsDialog.createObject(app).open()
    }
    Component {
        id: shortcutsDialog
        ShortcutsDialog {}
    }

    Image {
        id: snapshot
        objectName: "MyApp_ThemeSnapshot"
        anchors.fill: parent
        opacity: 0
        visible: opacity > 0
        NumberAnimation on opacity {
            id: fade
            running: false
            to: 0
            duration: 200
        }
    }
}
