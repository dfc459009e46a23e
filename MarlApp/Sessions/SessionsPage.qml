pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic

// The Sessions page: a fixed sidebar (search, assistant filter, overview entry, project folders
// and, while a session is open, the inbox) beside the overview or the open session's detail.
Item {
    id: sessionsPage
    objectName: "sessionsPage"

    SessionsPageModel {
        id: pageState
    }
    // For tests and the detail pane.
    property alias pageModel: pageState
    // The sidebar's control that had the focus last, and how it got it (SessionFolder.lastFocus).
    property string sidebarFocus: ""
    property int sidebarFocusReason: Qt.OtherFocusReason

    // A shortcut works whether or not its item shows: only while the page is the one shown.
    Shortcut {
        sequence: "Ctrl+F"
        enabled: sessionsPage.visible
        onActivated: search.forceActiveFocus()
    }

    Rectangle {
        id: sidebar
        objectName: "sessions.sidebar"
        width: 286
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: Theme.sidebar

        Column {
            id: sidebarTop
            x: 12
            width: parent.width - 24
            topPadding: 14
            spacing: 10

            Item {
                width: parent.width
                height: 30
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Sessions"
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                QuietButton {
                    objectName: "sessions.refresh"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    Accessible.name: "Refresh sessions"
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    ToolTip.text: "Refresh sessions"
                    onClicked: pageState.refresh()
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 15
                        height: 15
                        symbol: "arrow.clockwise"
                        color: Theme.secondary
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 32
                radius: 8
                color: Theme.hover
                FocusRing { control: search; cornerRadius: 8; anyFocus: true }
                SymbolIcon {
                    id: searchIcon
                    x: 9
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    symbol: "magnifyingglass"
                    color: Theme.secondary
                }
                TextField {
                    id: search
                    objectName: "sessions.search"
                    anchors.left: searchIcon.right
                    anchors.right: clearSearch.visible ? clearSearch.left : focusSearch.left
                    anchors.verticalCenter: parent.verticalCenter
                    placeholderText: "Search sessions"
                    placeholderTextColor: Theme.tertiary
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    background: null
                    text: pageState.query
                    onTextEdited: pageState.query = text
                    Accessible.name: "Search sessions"
                }
                ActionButton {
                    id: clearSearch
                    objectName: "sessions.clearSearch"
                    FocusRing { cornerRadius: height / 2; inside: true }
                    visible: pageState.query !== ""
                    anchors.right: focusSearch.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    Accessible.name: "Clear search"
                    onClicked: pageState.query = ""
                    contentItem: SymbolIcon {
                        symbol: "xmark.circle.fill"
                        color: Theme.tertiary
                    }
                }
                ActionButton {
                    id: focusSearch
                    objectName: "sessions.focusSearch"
                    FocusRing { cornerRadius: 6; inside: true }
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 34
                    height: 22
                    Accessible.name: "Focus session search"
                    // The field beside it is the keyboard's stop (and Ctrl+F); this is for the pointer.
                    focusPolicy: Qt.NoFocus
                    onClicked: search.forceActiveFocus()
                    contentItem: Text {
                        text: "Ctrl+F"
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }

            ActionButton {
                id: overviewEntry
                objectName: "sessions.overview"
                FocusRing { cornerRadius: 6; inside: true }
                width: parent.width
                height: 32
                hoverEnabled: true
                checked: pageState.overviewHighlighted
                Accessible.role: Accessible.Button
                Accessible.name: "Overview"
                onClicked: pageState.showOverview()
                readonly property color labelColor: checked ? Theme.ink : Theme.secondary
                background: SessionListButtonStyle {
                    selected: overviewEntry.checked
                    hovered: overviewEntry.hovered
                    pressed: overviewEntry.pressed
                }
                contentItem: Row {
                    leftPadding: 8
                    spacing: 8
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        symbol: "square.grid.2x2"
                        color: overviewEntry.labelColor
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Overview"
                        color: overviewEntry.labelColor
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.line
            }

            Item {
                width: parent.width
                height: 26
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Projects"
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                ActionButton {
                    id: filterButton
                    objectName: "sessions.providerFilter"
                    FocusRing { cornerRadius: 6 }
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: 24
                    width: filterRow.implicitWidth + 8
                    hoverEnabled: true
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: "Filter by assistant"
                    onClicked: filterMenu.popup(filterButton, 0, filterButton.height)
                    background: Rectangle {
                        radius: 6
                        color: filterButton.hovered ? Theme.hover : "transparent"
                    }
                    Row {
                        id: filterRow
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        leftPadding: 4
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 13
                            height: 13
                            symbol: "line.3.horizontal.decrease"
                            color: Theme.secondary
                        }
                        Text {
                            objectName: "sessions.providerFilterLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: pageState.filterLabel
                            textFormat: Text.PlainText
                            color: Theme.secondary
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                    Menu {
                        id: filterMenu
                        objectName: "sessions.providerMenu"
                        Repeater {
                            model: [["All assistants", ""], ["Claude Code", "claude"], ["Codex", "codex"]]
                            delegate: MenuItem {
                                required property var modelData
                                objectName: "sessions.filter." + (modelData[1] || "all")
                                text: modelData[0]
                                checkable: true
                                checked: pageState.filter === modelData[1]
                                onTriggered: pageState.filter = modelData[1]
                            }
                        }
                    }
                }
            }
        }

        ScrollView {
            id: folders
            objectName: "sessions.folders"
            anchors.top: sidebarTop.bottom
            anchors.topMargin: 6
            anchors.bottom: parent.bottom
            x: 12
            width: parent.width - 24
            contentWidth: availableWidth
            clip: true

            Column {
                width: folders.availableWidth
                spacing: 8
                Repeater {
                    id: folderList
                    model: pageState.folders
                    delegate: SessionFolder {
                        required property var modelData
                        width: folders.availableWidth
                        folder: modelData
                        lastFocus: sessionsPage.sidebarFocus
                        lastFocusReason: sessionsPage.sidebarFocusReason
                        onFocusTaken: (key, reason) => {
                            sessionsPage.sidebarFocus = key
                            sessionsPage.sidebarFocusReason = reason
                        }
                        onToggle: pageState.toggleFolder(modelData.id)
                        onOpen: (key) => pageState.openSession(key)
                    }
                }
                ApprovalsInbox {
                    objectName: "sessions.sidebarInbox"
                    visible: pageState.sidebarInbox
                    x: 8
                    width: parent.width - 16
                    topPadding: 8
                    bottomPadding: 8
                    entries: pageState.inbox
                    onReview: (id) => pageState.review(id)
                }
            }
        }
    }

    Rectangle {
        id: separator
        anchors.left: sidebar.right
        width: 1
        height: parent.height
        color: Theme.line
    }

    Loader {
        id: detailArea
        objectName: "sessions.detailArea"
        anchors.left: separator.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        // A fresh pane for each session.
        readonly property string shownKey: pageState.selectedKey
        onShownKeyChanged: show()
        Component.onCompleted: show()
        // A control of the pane that opened another (an overview row) goes with it: the focus
        // goes to the new pane's first control, or to the pane while it has none yet.
        property bool hadFocus: false
        onLoaded: {
            if (hadFocus)
                WindowFocus.later(detailArea, detailArea.focusShown)
        }
        function focusShown() {
            hadFocus = false
            if (item && WindowFocus.isLost(detailArea) && !WindowFocus.focusFirst(item))
                item.forceActiveFocus(Qt.OtherFocusReason)
        }
        Connections {
            target: detailArea.item
            ignoreUnknownSignals: true
            // The open session's row is the control that stays.
            function onFocusLeft() {
                for (let i = 0; i < folderList.count; ++i) {
                    const folder = folderList.itemAt(i)
                    if (folder && folder.focusOpenRow())
                        return
                }
                WindowFocus.focusFirst(sessionsPage)
            }
        }
        function show() {
            hadFocus = WindowFocus.isWithin(detailArea)
            if (shownKey === "")
                setSource("SessionOverview.qml", { "page": pageState })
            else
                setSource("SessionDetail.qml", { "page": pageState, "conversationKey": shownKey })
        }
    }
}
