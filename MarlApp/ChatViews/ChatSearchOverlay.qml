pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The chat search palette over the main window: recent chats while the query is empty, a search
// of all chats as the user types, further pages on request, and the quick actions "New chat" and
// "Settings". The arrows move the highlight while the field has focus; Return opens it, Esc closes
// the palette and Ctrl+N starts a chat wherever the focus is in the palette, which keeps those keys
// from the window's shortcuts. It is shown while AppModel.showingChatSearch is true and made
// afresh each time.
FocusScope {
    id: overlay
    objectName: "chat.searchOverlay"
    focus: true

    readonly property int quickNewChat: search.resultCount
    readonly property int quickSettings: search.resultCount + 1
    // What the highlight is on: the field keeps the keys, so a screen reader hears the row as the
    // field's description, which changes with each move.
    readonly property string highlightedName: {
        if (search.selected === overlay.quickNewChat)
            return "New chat"
        if (search.selected === overlay.quickSettings)
            return "Settings"
        const row = search.selected >= 0 && search.selected < search.results.length ? search.results[search.selected] : null
        return row ? row.title : ""
    }

    ChatSearchController {
        id: search
    }
    Component.onCompleted: search.open()
    // Keys the focused item leaves come up to here.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Escape
            || (event.key === Qt.Key_N && event.modifiers === Qt.ControlModifier)
    }
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
            search.activate(search.selected)
            break
        case Qt.Key_Escape:
            search.close()
            break
        case Qt.Key_N:
            if (event.modifiers !== Qt.ControlModifier)
                return
            if (!search.sending)
                search.activate(overlay.quickNewChat)
            break
        default:
            return
        }
        event.accepted = true
    }

    // The field takes focus a moment after the palette appears.
    ClockTimer {
        interval: 100
        running: true
        onTriggered: field.forceActiveFocus()
    }

    MouseArea {
        objectName: "chat.searchBackdrop"
        anchors.fill: parent
        Accessible.ignored: true
        onClicked: search.close()
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.14)
        }
    }

    // A soft shadow under the panel, 16 below it.
    Repeater {
        model: 8
        delegate: Rectangle {
            required property int index
            readonly property real spread: (index + 1) * 30 / 8
            x: panel.x - spread
            y: panel.y + 16 - spread
            width: panel.width + 2 * spread
            height: panel.height + 2 * spread
            radius: 18 + spread
            color: Qt.rgba(0, 0, 0, 0.16 / 8)
        }
    }

    Rectangle {
        id: panel
        objectName: "chat.search.panel"
        anchors.centerIn: parent
        width: 540
        height: content.implicitHeight
        radius: 18
        color: Theme.raised
        border.width: 1
        border.color: Theme.line
        // Clicks on the panel do not reach the backdrop.
        MouseArea {
            anchors.fill: parent
        }

        Column {
            id: content
            width: parent.width

            Item {
                width: parent.width
                height: searchRow.implicitHeight + 36
                Row {
                    id: searchRow
                    x: 18
                    y: 18
                    width: parent.width - 36
                    spacing: 10
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        symbol: "magnifyingglass"
                        color: Theme.secondary
                    }
                    TextField {
                        id: field
                        objectName: "chat.searchField"
                        anchors.verticalCenter: parent.verticalCenter
                        width: searchRow.width - 16 - closeButton.width - (spinner.visible ? spinner.width + searchRow.spacing : 0)
                               - 2 * searchRow.spacing
                        placeholderText: "Search chats"
                        placeholderTextColor: Theme.tertiary
                        background: null
                        padding: 0
                        color: Theme.ink
                        selectionColor: Theme.accent
                        selectedTextColor: Theme.onPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        Accessible.name: "Search chats"
                        Accessible.description: overlay.highlightedName
                        onTextChanged: search.query = text
                        // Return, Esc and Ctrl+N go on to the palette.
                        Keys.onPressed: (event) => {
                            switch (event.key) {
                            case Qt.Key_Down:
                                search.move(1)
                                break
                            case Qt.Key_Up:
                                search.move(-1)
                                break
                            default:
                                return
                            }
                            event.accepted = true
                        }
                    }
                    BusyIndicatorSmall {
                        id: spinner
                        objectName: "chat.searchSpinner"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: search.loading
                    }
                    ActionButton {
                        id: closeButton
                        objectName: "chat.searchClose"
                        anchors.verticalCenter: parent.verticalCenter
                        focusPolicy: Qt.NoFocus
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 3
                        bottomPadding: 3
                        Accessible.role: Accessible.Button
                        Accessible.name: "Close search"
                        Accessible.onPressAction: search.close()
                        onClicked: search.close()
                        implicitWidth: escText.implicitWidth + 12
                        implicitHeight: escText.implicitHeight + 6
                        Text {
                            id: escText
                            anchors.centerIn: parent
                            text: "esc"
                            textFormat: Text.PlainText
                            color: Theme.secondary
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                        }
                        background: Rectangle {
                            radius: 4
                            color: Theme.hover
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.line
            }

            Flickable {
                id: resultList
                objectName: "chat.searchResults"
                width: parent.width
                height: search.resultHeight
                contentWidth: width
                contentHeight: resultColumn.implicitHeight + 16
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    policy: resultList.contentHeight > resultList.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                }

                // The least scrolling that shows the highlighted row.
                function reveal() {
                    const row = rows.itemAt(search.selected)
                    if (!row)
                        return
                    const top = row.mapToItem(resultColumn, 0, 0).y + 8
                    if (top < contentY)
                        contentY = top
                    else if (top + row.height > contentY + height)
                        contentY = top + row.height - height
                }
                Connections {
                    target: search
                    function onSelectedChanged() { resultList.reveal() }
                }

                Column {
                    id: resultColumn
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 3

                    ChatSearchSectionTitle {
                        objectName: "chat.searchSection"
                        text: search.sectionTitle
                    }

                    Repeater {
                        id: rows
                        model: search.results
                        delegate: ChatSearchResultRow {
                            required property var modelData
                            required property int index
                            width: resultColumn.width
                            title: modelData.title
                            excerpt: modelData.excerpt
                            recent: modelData.recent
                            selected: index === search.selected
                            enabled: !search.sending
                            onClicked: search.activate(index)
                        }
                    }

                    Text {
                        objectName: "chat.searchMessage"
                        visible: search.stateMessage !== ""
                        width: parent.width
                        padding: 10
                        text: search.stateMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                    ChatSearchTextButton {
                        objectName: "chat.searchTryAgain"
                        visible: search.showsTryAgain
                        text: "Try again"
                        onClicked: search.tryAgain()
                    }
                    ChatSearchTextButton {
                        objectName: "chat.searchShowMore"
                        visible: search.hasMore
                        enabled: !search.loading
                        text: "Show more results"
                        onClicked: search.showMore()
                    }
                }
            }

            Column {
                x: 8
                width: parent.width - 16
                topPadding: 8
                bottomPadding: 8
                spacing: 3
                ChatSearchSectionTitle {
                    text: "Quick actions"
                }
                ChatSearchActionRow {
                    objectName: "chat.searchNewChat"
                    width: parent.width
                    title: "New chat"
                    symbol: "plus.bubble"
                    hint: "Ctrl+N"
                    selected: search.selected === overlay.quickNewChat
                    enabled: !search.sending
                    onClicked: search.activate(overlay.quickNewChat)
                }
                ChatSearchActionRow {
                    objectName: "chat.searchSettings"
                    width: parent.width
                    title: "Settings"
                    symbol: "gearshape"
                    hint: "Ctrl+,"
                    selected: search.selected === overlay.quickSettings
                    onClicked: search.activate(overlay.quickSettings)
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.line
            }

            Item {
                width: parent.width
                height: footerLeft.implicitHeight + 24
                Text {
                    id: footerLeft
                    objectName: "chat.searchFooter"
                    x: 18
                    anchors.verticalCenter: parent.verticalCenter
                    text: search.footerText
                    textFormat: Text.PlainText
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u2191 \u2193  Navigate    \u21B5  Open"
                    textFormat: Text.PlainText
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }
    }
}
