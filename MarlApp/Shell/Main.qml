import QtQuick
import QtQuick.Controls.Basic
import Marl

// The main window: the root view under the application's menus.
ApplicationWindow {
    id: window
    objectName: "main"
    width: 1220
    height: 800
    minimumWidth: 980
    minimumHeight: 640
    visible: true
    title: AppBundle.name
    color: Theme.sidebar

    readonly property bool blocked: AppModel.updateBlocksWork
    readonly property bool ready: AppModel.hasUser && !AppModel.needsOnboarding
    readonly property bool recording: AppModel.meetingsPhase === "starting" || AppModel.meetingsPhase === "recording"

    onVisibleChanged: AppModel.windowVisible = visible
    Component.onCompleted: AppModel.windowVisible = visible

    // F10 opens the first menu, as on GNOME and KDE.
    Shortcut {
        sequence: "F10"
        onActivated: {
            const first = shellMenus.itemAt(0)
            if (first)
                first.triggered()
        }
    }

    menuBar: MenuBar {
        id: shellMenus
        objectName: "menuBar"
        background: Rectangle { color: Theme.sidebar }
        // A title opens a menu: it is a menu item to a screen reader, not another menu bar.
        delegate: MenuBarItem {
            id: menuTitle
            objectName: "menuTitle"
            Accessible.role: Accessible.MenuItem
            readonly property int accessibleRole: Accessible.MenuItem
            Accessible.name: text.replace(/&(&?)/g, "$1")
            Component.onCompleted: EnabledAccessibility.expose(menuTitle)
        }

        Menu {
            objectName: "menu.marl"
            title: "&Marl"
            background: ShellMenuBackground { menuName: "Marl" }
            ShellMenuItem {
                objectName: "menu.settings"
                accessKeys: true
                enabled: !window.blocked
                action: Action {
                    text: "&Settings…"
                    shortcut: "Ctrl+,"
                    enabled: !window.blocked
                    onTriggered: AppModel.showSettings()
                }
            }
            MenuSeparator {}
            ShellMenuItem {
                objectName: "menu.quit"
                accessKeys: true
                action: Action {
                    text: "&Quit Marl"
                    shortcut: "Ctrl+Q"
                    onTriggered: AppModel.requestQuit()
                }
            }
        }

        Menu {
            objectName: "menu.go"
            title: "&Go"
            background: ShellMenuBackground { menuName: "Go" }
            ShellMenuItem {
                objectName: "go.searchChats"
                accessKeys: true
                enabled: window.ready && !window.blocked
                action: Action {
                    text: "S&earch Chats…"
                    shortcut: "Ctrl+K"
                    enabled: window.ready && !window.blocked
                    onTriggered: AppModel.showingChatSearch = true
                }
            }
            MenuSeparator {}
            ShellMenuItem { objectName: "go.home"; accessKeys: true; action: Action { text: "&Chats"; shortcut: "Ctrl+1"; onTriggered: AppModel.page = "home" } }
            ShellMenuItem { objectName: "go.timeline"; accessKeys: true; action: Action { text: "&Timeline"; shortcut: "Ctrl+2"; onTriggered: AppModel.page = "timeline" } }
            ShellMenuItem { objectName: "go.sessions"; accessKeys: true; action: Action { text: "&Sessions"; shortcut: "Ctrl+3"; onTriggered: AppModel.page = "sessions" } }
            ShellMenuItem { objectName: "go.projects"; accessKeys: true; action: Action { text: "&Projects"; shortcut: "Ctrl+4"; onTriggered: AppModel.page = "projects" } }
            ShellMenuItem { objectName: "go.awake"; accessKeys: true; action: Action { text: "&Lid-Closed Mode"; shortcut: "Ctrl+5"; onTriggered: AppModel.page = "awake" } }
            ShellMenuItem {
                objectName: "go.meetings"
                accessKeys: true
                action: Action {
                    text: "&Meetings"
                    shortcut: "Ctrl+6"
                    onTriggered: {
                        AppModel.page = "meetings"
                        AppModel.showMainWindow()
                    }
                }
            }
            MenuSeparator {}
            ShellMenuItem {
                objectName: "go.recordMeeting"
                accessKeys: true
                enabled: window.ready && !window.blocked && AppModel.meetingsPhase !== "stopping"
                action: Action {
                    text: window.recording ? "Stop Meeting Recor&ding" : "Recor&d Meeting"
                    shortcut: "Ctrl+Shift+R"
                    enabled: window.ready && !window.blocked && AppModel.meetingsPhase !== "stopping"
                    onTriggered: AppModel.recordOrStopMeeting()
                }
            }
            MenuSeparator {}
            ShellMenuItem {
                objectName: "go.refresh"
                accessKeys: true
                enabled: !window.blocked
                action: Action {
                    text: "&Refresh"
                    shortcut: "Ctrl+R"
                    enabled: !window.blocked
                    onTriggered: AppModel.refreshFromMenu()
                }
            }
        }
    }

    RootView {
        anchors.fill: parent
    }
}
