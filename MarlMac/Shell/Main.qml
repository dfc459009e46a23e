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

    menuBar: MenuBar {
        objectName: "menuBar"
        background: Rectangle { color: Theme.sidebar }

        Menu {
            objectName: "menu.marl"
            title: "Marl"
            MenuItem {
                objectName: "menu.settings"
                enabled: !window.blocked
                action: Action {
                    text: "Settings…"
                    shortcut: "Ctrl+,"
                    enabled: !window.blocked
                    onTriggered: AppModel.showSettings()
                }
            }
            MenuSeparator {}
            MenuItem {
                objectName: "menu.quit"
                action: Action {
                    text: "Quit Marl"
                    shortcut: "Ctrl+Q"
                    onTriggered: AppModel.requestQuit()
                }
            }
        }

        Menu {
            objectName: "menu.go"
            title: "Go"
            MenuItem {
                objectName: "go.searchChats"
                enabled: window.ready && !window.blocked
                action: Action {
                    text: "Search Chats…"
                    shortcut: "Ctrl+K"
                    enabled: window.ready && !window.blocked
                    onTriggered: AppModel.showingChatSearch = true
                }
            }
            MenuSeparator {}
            MenuItem { objectName: "go.home"; action: Action { text: "Chats"; shortcut: "Ctrl+1"; onTriggered: AppModel.page = "home" } }
            MenuItem { objectName: "go.timeline"; action: Action { text: "Timeline"; shortcut: "Ctrl+2"; onTriggered: AppModel.page = "timeline" } }
            MenuItem { objectName: "go.sessions"; action: Action { text: "Sessions"; shortcut: "Ctrl+3"; onTriggered: AppModel.page = "sessions" } }
            MenuItem { objectName: "go.projects"; action: Action { text: "Projects"; shortcut: "Ctrl+4"; onTriggered: AppModel.page = "projects" } }
            MenuItem { objectName: "go.awake"; action: Action { text: "Lid-Closed Mode"; shortcut: "Ctrl+5"; onTriggered: AppModel.page = "awake" } }
            MenuItem {
                objectName: "go.meetings"
                action: Action {
                    text: "Meetings"
                    shortcut: "Ctrl+6"
                    onTriggered: {
                        AppModel.page = "meetings"
                        AppModel.showMainWindow()
                    }
                }
            }
            MenuSeparator {}
            MenuItem {
                objectName: "go.recordMeeting"
                enabled: window.ready && !window.blocked && AppModel.meetingsPhase !== "stopping"
                action: Action {
                    text: window.recording ? "Stop Meeting Recording" : "Record Meeting"
                    shortcut: "Ctrl+Shift+R"
                    enabled: window.ready && !window.blocked && AppModel.meetingsPhase !== "stopping"
                    onTriggered: AppModel.recordOrStopMeeting()
                }
            }
            MenuSeparator {}
            MenuItem {
                objectName: "go.refresh"
                enabled: !window.blocked
                action: Action {
                    text: "Refresh"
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
