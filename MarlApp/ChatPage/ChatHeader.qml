pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The top row of the chat column: the chat controls, the terminal toggle and inspector button of
// the chat's workspace task, the chat's title, and the connection controls at the right edge.
Item {
    id: header
    required property ChatPageModel page
    readonly property var store: AppModel.chat

    Row {
        id: leading
        x: 22
        height: parent.height
        spacing: 14

        Rectangle {
            id: controls
            objectName: "chat.controls"
            anchors.verticalCenter: parent.verticalCenter
            width: controlRow.width + 6
            height: controlRow.height + 6
            radius: 11
            color: header.page.showingHistory ? "transparent" : Theme.hover
            Row {
                id: controlRow
                x: 3
                y: 3
                spacing: 2
                ChatControlButton {
                    id: historyToggle
                    objectName: "home.toggleChatHistory"
                    help: header.page.showingHistory ? "Hide chat history" : "Show chat history"
                    text: help
                    onClicked: header.page.showingHistory = !header.page.showingHistory
                    contentItem: Item {
                        ChatControlGlyph { anchors.centerIn: parent; width: 18; height: 18; kind: "sidebar"; color: historyToggle.ink }
                    }
                }
                Rectangle {
                    visible: !header.page.showingHistory
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 18
                    color: "transparent"
                    Rectangle { x: 5; width: 1; height: 18; color: Theme.line }
                }
                ChatControlButton {
                    id: newChat
                    objectName: "chat.header.newChat"
                    visible: !header.page.showingHistory
                    enabled: !header.store.sending
                    help: "New chat · Ctrl+N"
                    text: "New chat"
                    onClicked: header.page.newChat()
                    contentItem: Item {
                        SymbolIcon { anchors.centerIn: parent; width: 18; height: 18; symbol: "plus.bubble"; color: newChat.ink }
                    }
                }
                ChatControlButton {
                    id: search
                    objectName: "chat.header.search"
                    visible: !header.page.showingHistory
                    help: "Search chats · Ctrl+K"
                    text: "Search chats"
                    onClicked: header.page.openSearch()
                    contentItem: Item {
                        ChatControlGlyph { anchors.centerIn: parent; width: 18; height: 18; kind: "search"; color: search.ink }
                    }
                }
            }
        }

        ActionButton {
            id: terminalToggle
            objectName: "workspace.terminal.toggle"
            visible: header.page.terminalAvailable
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 26
            hoverEnabled: true
            Accessible.name: header.page.terminalVisible ? "Hide local terminal" : "Open local terminal"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: header.page.terminalVisible ? "Hide terminal (Ctrl+`)" : "Open local terminal in the task worktree (Ctrl+`)"
            onClicked: header.page.toggleTerminal()
            background: Rectangle { radius: 6; color: header.page.terminalVisible ? Theme.selection : "transparent" }
            contentItem: Item {
                SymbolIcon { anchors.centerIn: parent; width: 15; height: 15; symbol: "terminal"; color: Theme.secondary }
            }
        }

        ActionButton {
            id: inspectorButton
            objectName: "chat.openWorkspace"
            visible: header.page.hasWorkspace
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 220)
            implicitWidth: contentItem.implicitWidth + 18
            height: contentItem.implicitHeight + 12
            hoverEnabled: true
            Accessible.name: header.page.showingWorkspace ? "Hide workspace inspector" : "Show workspace inspector"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Show project, Git and agents"
            onClicked: header.page.showingWorkspace = !header.page.showingWorkspace
            background: Rectangle { radius: 7; color: header.page.showingWorkspace ? Theme.selection : Theme.hover }
            contentItem: Row {
                leftPadding: 9
                spacing: 6
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; width: 12; height: 12; symbol: "arrow.triangle.branch"; color: Theme.secondary }
                AccessibleText {
                    objectName: "chat.openWorkspace.label"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 220 - 18 - 18)
                    text: header.page.workspaceProject
                    elide: Text.ElideMiddle
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
            }

            Popup {
                objectName: "workspace.panel.popover"
                y: inspectorButton.height + 6
                width: 308
                height: 510
                padding: 0
                visible: header.page.inspectorPopoverShown
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                onClosed: if (header.page.pageWidth < 1010) header.page.showingWorkspace = false
                background: Rectangle { radius: 10; color: Theme.panel; border.color: Theme.line }
                contentItem: ChatWorkspacePanel { page: header.page }
            }
        }

        AccessibleText {
            objectName: "chat.title"
            visible: !header.page.empty
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, header.width - 44 - connections.width - 14 - x)
            text: header.store.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }

    ChatConnectionControls {
        id: connections
        page: header.page
        anchors.right: parent.right
        anchors.rightMargin: 22
        anchors.verticalCenter: parent.verticalCenter
    }
}
