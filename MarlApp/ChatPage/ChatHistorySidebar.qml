pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The left column of the chat page: the title with search, New chat, and the Recents list of the
// user's chats (local drafts first, then the service's, in its order) with paging and errors.
Column {
    id: sidebar
    required property ChatPageModel page
    readonly property var store: AppModel.chat
    spacing: 8

    Item {
        width: parent.width
        height: 30
        AccessibleText {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            text: "Marl AI"
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        ActionButton {
            objectName: "chat.history.search"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            hoverEnabled: true
            Accessible.name: "Search chats"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Search chats · Ctrl+K"
            onClicked: sidebar.page.openSearch()
            contentItem: Item { SymbolIcon { anchors.centerIn: parent; symbol: "magnifyingglass"; color: Theme.secondary; width: 13; height: 13 } }
            FocusRing { cornerRadius: 4 }
        }
    }

    ChatHistoryButton {
        objectName: "chat.history.newChat"
        width: parent.width
        height: 36
        text: "New chat"
        enabled: !sidebar.store.sending
        onClicked: sidebar.page.newChat()
        contentItem: Row {
            leftPadding: 10
            spacing: 8
            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "plus.bubble"; color: Theme.ink; width: 14; height: 14 }
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: "New chat"
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
    }

    Item {
        width: parent.width
        height: 22 + 16 + 4
        AccessibleText {
            x: 10
            y: 22
            text: "Recents"
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        ActionButton {
            objectName: "chat.history.reload"
            anchors.right: parent.right
            anchors.rightMargin: 10
            y: 22
            width: 16
            height: 16
            enabled: !sidebar.store.loadingThreads
            opacity: enabled ? 1 : 0.45
            hoverEnabled: true
            Accessible.name: "Refresh chats"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Refresh chats"
            onClicked: sidebar.page.reloadThreads()
            contentItem: Item { SymbolIcon { anchors.centerIn: parent; symbol: "arrow.clockwise"; color: Theme.secondary; width: 11; height: 11 } }
            FocusRing { cornerRadius: 4 }
        }
    }

    ListView {
        id: list
        objectName: "chat.history.list"
        width: parent.width
        height: sidebar.height - y
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { Accessible.name: "Recents" }
        model: sidebar.store.allThreads
        delegate: ChatHistoryButton {
            id: row
            required property var modelData
            readonly property bool current: modelData.id === sidebar.store.selectedID
            objectName: "chat.history." + modelData.id
            width: list.width
            height: 34
            selected: current
            enabled: !sidebar.store.sending
            text: current ? sidebar.store.title : modelData.title
            Accessible.selected: current
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: modelData.title
            onClicked: sidebar.page.selectThread(modelData.id)
            contentItem: Item {
                AccessibleText {
                    x: 10
                    width: parent.width - 20 - (row.modelData.pinned === true ? 15 : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.text
                    elide: Text.ElideRight
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
                SymbolIcon {
                    objectName: "chat.history.pin"
                    visible: row.modelData.pinned === true
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "pin.fill"
                    color: Theme.tertiary
                    width: 9
                    height: 9
                }
            }
        }
        bottomMargin: status.height
        // The status and paging rows after the last chat, scrolling with the list.
        Column {
            id: status
            parent: list.contentItem
            y: list.originY + list.contentHeight
            width: list.width
            Column {
                visible: sidebar.store.listError !== ""
                width: parent.width
                AccessibleText {
                    objectName: "chat.history.error"
                    width: parent.width
                    padding: 10
                    wrapMode: Text.Wrap
                    text: sidebar.store.listError
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
                QuietButton {
                    objectName: "chat.history.tryAgain"
                    x: 2
                    text: "Try again"
                    onClicked: sidebar.page.reloadThreads()
                }
            }
            BusyIndicatorSmall {
                visible: sidebar.store.listError === "" && sidebar.store.loadingThreads
                x: 10
            }
            AccessibleText {
                objectName: "chat.history.empty"
                visible: sidebar.store.listError === "" && !sidebar.store.loadingThreads && list.count === 0
                padding: 10
                text: "Your chats will appear here."
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            QuietButton {
                objectName: "chat.history.more"
                visible: sidebar.store.hasMoreThreads
                enabled: !sidebar.store.loadingThreads
                x: 2
                text: "Show more"
                onClicked: sidebar.page.moreThreads()
            }
        }
    }
}
