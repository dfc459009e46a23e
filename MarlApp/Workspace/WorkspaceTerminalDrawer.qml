pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The drawer of the local workspace terminal at the foot of the chat page: a drag handle, the
// header with the folder, the shell's status and "Restart", and the session's terminal view.
Rectangle {
    id: drawer
    objectName: "workspace.terminal.drawer"
    property WorkspaceTerminalSession session
    property string folder
    property real availableHeight: 0
    signal restart()

    readonly property WorkspaceTerminalDrawerModel heights: WorkspaceTerminalDrawerModel {
        availableHeight: drawer.availableHeight
    }

    implicitWidth: 640
    implicitHeight: heights.shownHeight
    height: heights.shownHeight
    color: Theme.panel
    Accessible.role: Accessible.Grouping
    Accessible.name: "Terminal"

    // Places the session's view in the drawer and keeps its colours on the palette. The session
    // owns the view: taking the drawer down leaves the shell and its screen alone.
    component Surface: Item {
        id: surface
        objectName: "workspace.terminal.surface"
        property WorkspacePTYView terminal
        function place() {
            if (!surface.terminal)
                return
            // On the item that takes the focus, so focusing the terminal announces it; the view's
            // own accessible interface gives the rows as its value and text.
            surface.terminal.Accessible.role = Accessible.EditableText
            surface.terminal.Accessible.name = "Local workspace terminal"
            surface.terminal.Accessible.readOnly = false
            surface.terminal.parent = surface
            surface.terminal.anchors.fill = surface
            surface.terminal.setColors(Theme.panel, Theme.ink)
        }
        onTerminalChanged: place()
        Component.onCompleted: place()
        Connections {
            target: Theme
            function onAppearanceChanged() { surface.place() }
        }
        Connections {
            target: surface.terminal
            function onContextMenuRequested(position) { terminalMenu.popup(surface.terminal, position.x, position.y) }
        }
        // The right button's menu; the view handles its keys itself, the menu only shows them.
        Menu {
            id: terminalMenu
            objectName: "workspace.terminal.menu"
            background: ShellMenuBackground { implicitWidth: 220; menuName: "Terminal" }
            onClosed: if (surface.terminal) surface.terminal.forceActiveFocus()
            ShellMenuItem {
                objectName: "workspace.terminal.copy"
                text: "Copy"
                keys: "Ctrl+Shift+C"
                enabled: surface.terminal !== null && surface.terminal.hasSelection
                onTriggered: surface.terminal.copy()
            }
            ShellMenuItem {
                objectName: "workspace.terminal.paste"
                text: "Paste"
                keys: "Ctrl+Shift+V"
                onTriggered: surface.terminal.pasteClipboard()
            }
        }
    }

    Column {
        anchors.fill: parent
        spacing: 0

        Item {
            id: handle
            objectName: "workspace.terminal.handle"
            width: parent.width
            height: 7
            Accessible.role: Accessible.Slider
            Accessible.name: "Resize terminal"
            Accessible.onIncreaseAction: drawer.heights.increment()
            Accessible.onDecreaseAction: drawer.heights.decrement()
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: Theme.line
            }
            DragHandler {
                target: null
                dragThreshold: 1
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveTranslationChanged: if (active) drawer.heights.drag(activeTranslation.y)
                onActiveChanged: if (!active) drawer.heights.endDrag()
            }
            HoverHandler { cursorShape: Qt.SizeVerCursor }
        }

        Item {
            width: parent.width
            height: 30
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 13
                    height: 13
                    symbol: "terminal"
                    color: Theme.ink
                }
                AccessibleText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Terminal"
                    font.pointSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.ink
                }
                AccessibleText {
                    id: folderName
                    objectName: "workspace.terminal.folder"
                    anchors.verticalCenter: parent.verticalCenter
                    text: drawer.folder.replace(/\/+$/, "").split("/").pop()
                    font.pointSize: 12
                    color: Theme.secondary
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    ToolTip.visible: folderHover.hovered
                    ToolTip.delay: 800
                    ToolTip.text: "Started in " + drawer.folder
                    HoverHandler { id: folderHover }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                AccessibleText {
                    objectName: "workspace.terminal.status"
                    visible: drawer.session !== null && drawer.session.hasStatus
                    anchors.verticalCenter: parent.verticalCenter
                    text: drawer.session ? drawer.session.status : ""
                    font.pointSize: 12
                    color: Theme.secondary
                    maximumLineCount: 1
                    ToolTip.visible: statusHover.hovered
                    ToolTip.delay: 800
                    ToolTip.text: text
                    HoverHandler { id: statusHover }
                }
                ActionButton {
                    objectName: "workspace.terminal.restart"
                    visible: drawer.session !== null && drawer.session.hasStatus
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: contentItem.implicitWidth
                    implicitHeight: contentItem.implicitHeight
                    Accessible.role: Accessible.Button
                    Accessible.name: "Restart"
                    onClicked: drawer.restart()
                    contentItem: Text {
                        text: "Restart"
                        font.pointSize: 12
                        color: Theme.accent
                    }
                }
                ActionButton {
                    objectName: "workspace.terminal.hide"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    Accessible.role: Accessible.Button
                    Accessible.name: "Hide terminal"
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    ToolTip.text: "Hide terminal and keep the shell running"
                    onClicked: if (drawer.session) drawer.session.hide()
                    contentItem: SymbolIcon {
                        symbol: "chevron.down"
                        color: Theme.ink
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: parent.height - 7 - 30
            Surface {
                anchors.fill: parent
                anchors.leftMargin: 9
                anchors.rightMargin: 9
                anchors.bottomMargin: 7
                terminal: drawer.session ? drawer.session.view : null
            }
        }
    }
}
