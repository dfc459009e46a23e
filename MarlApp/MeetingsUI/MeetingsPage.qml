pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The meetings page: the welcome card while there is nothing to list, else the sidebar (search,
// day groups, record control or call offer, count) beside the selected meeting, the recording,
// or the placeholder.
Item {
    id: root
    objectName: "meetingsPage"

    MeetingsPageModel {
        id: pageState
        shown: root.visible
    }
    // For tests.
    property alias pageModel: pageState

    function importAudio() {
        importDialog.open()
    }

    // The rows are made anew on every change of the meetings (a transcription's progress): the
    // row the focus was on takes it back, unless the focus went on meanwhile.
    property string focusedRow: ""
    property int focusedRowReason: Qt.OtherFocusReason
    // The first meeting (an import from the welcome page) replaces the welcome page and the
    // button that was pressed: the selected meeting's row takes the focus.
    readonly property string layout: pageState.layout
    onLayoutChanged: {
        if (layout === "list")
            WindowFocus.later(root, root.focusSelectedRow)
    }
    function focusSelectedRow() {
        if (!root.visible || !WindowFocus.isLost(root) || pageState.detailID === "")
            return
        list.forceLayout()
        const row = root.findItem(list.contentItem, "meetings.row." + pageState.detailID)
        if (row) {
            root.focusedRow = pageState.detailID
            row.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    function findItem(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = root.findItem(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.panel
    }

    // ---- welcome layout ----
    Column {
        objectName: "meetings.welcomeLayout"
        visible: pageState.layout === "welcome"
        anchors.fill: parent
        Item {
            width: parent.width
            height: welcomeHeader.implicitHeight + 56
            PageHeader {
                id: welcomeHeader
                x: 28
                y: 28
                width: parent.width - 56
                title: "Meetings"
                MeetingsMenu {
                    page: pageState
                    onImportRequested: root.importAudio()
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.line
        }
        MeetingsWelcome {
            width: parent.width
            height: root.height - y
            page: pageState
            onImportRequested: root.importAudio()
        }
    }

    // ---- list layout ----
    Item {
        objectName: "meetings.listLayout"
        visible: pageState.layout === "list"
        anchors.fill: parent

        Rectangle {
            id: sidebar
            objectName: "meetings.sidebar"
            width: 266
            height: parent.height
            color: Theme.sidebar

            Column {
                id: sidebarTop
                width: parent.width
                Item {
                    width: parent.width
                    height: 15 + sidebarTitle.implicitHeight
                    AccessibleText {
                        id: sidebarTitle
                        x: 16
                        y: 15
                        text: "Meetings"
                        color: Theme.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 21
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    MeetingsMenu {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: sidebarTitle.verticalCenter
                        page: pageState
                        onImportRequested: root.importAudio()
                    }
                }
                Item {
                    visible: pageState.showsRecordControl
                    width: parent.width
                    height: visible ? (pageState.recordPanel ? recordPanel.height : recordButton.height) + 12 : 0
                    PrimaryButton {
                        id: recordButton
                        objectName: "meetings.record"
                        visible: !pageState.recordPanel
                        x: 14
                        y: 12
                        width: parent.width - 28
                        text: "Record meeting"
                        enabled: pageState.recordEnabled
                        onClicked: pageState.record()
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 7
                                Rectangle {
                                    width: 9
                                    height: 9
                                    radius: 4.5
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: Theme.danger
                                }
                                AccessibleText {
                                    text: "Record meeting"
                                    color: Theme.onPrimary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                }
                            }
                        }
                    }
                    Rectangle {
                        id: recordPanel
                        objectName: "meetings.recordPanel"
                        visible: pageState.recordPanel
                        x: 14
                        y: 12
                        width: parent.width - 28
                        height: 54
                        radius: 10
                        color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.08)
                        ActionButton {
                            objectName: "meetings.showRecording"
                            x: 10
                            width: parent.width - stopButton.width - 30
                            height: parent.height
                            Accessible.description: "Shows the active meeting"
                            onClicked: pageState.showRecording()
                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 7
                                StatusDot {
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: pageState.paused ? Theme.tertiary : Theme.danger
                                    pulsing: pageState.pulsing
                                }
                                Column {
                                    spacing: 2
                                    AccessibleText {
                                        objectName: "meetings.recordPanel.state"
                                        text: pageState.statusText
                                        color: Theme.ink
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                    }
                                    AccessibleText {
                                        text: pageState.clockText
                                        color: Theme.secondary
                                        font.family: Theme.fontFamily
                                        font.pointSize: 11.5 * 0.75
                                    }
                                }
                            }
                        }
                        SecondaryButton {
                            id: stopButton
                            objectName: "meetings.stop"
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Stop"
                            enabled: pageState.recording
                            onClicked: pageState.stop()
                        }
                    }
                }
                Item {
                    visible: pageState.offered
                    width: parent.width
                    height: visible ? sidebarOffer.height + 10 : 0
                    CallOffer {
                        id: sidebarOffer
                        x: 14
                        y: 10
                        width: parent.width - 28
                        page: pageState
                    }
                }
                Item {
                    width: parent.width
                    height: 54
                    Rectangle {
                        x: 14
                        y: 12
                        width: parent.width - 28
                        height: 30
                        radius: 7
                        color: Theme.hover
                        Row {
                            x: 9
                            width: parent.width - 18
                            height: parent.height
                            spacing: 7
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 13
                                height: 13
                                symbol: "magnifyingglass"
                                color: Theme.secondary
                            }
                            TextField {
                                id: searchField
                                objectName: "meetings.search"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 20 - (clearButton.visible ? 21 : 0)
                                text: pageState.query
                                onTextEdited: pageState.query = text
                                placeholderText: "Search meetings"
                                Accessible.name: "Search meetings"
                                placeholderTextColor: Theme.tertiary
                                color: Theme.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                                background: Item {}
                                leftPadding: 0
                                rightPadding: 0
                                selectByMouse: true
                            }
                            ActionButton {
                                id: clearButton
                                objectName: "meetings.clearSearch"
                                visible: pageState.query !== ""
                                anchors.verticalCenter: parent.verticalCenter
                                width: 14
                                height: 14
                                Accessible.name: "Clear search"
                                onClicked: pageState.query = ""
                                SymbolIcon {
                                    anchors.fill: parent
                                    symbol: "xmark.circle.fill"
                                    color: Theme.tertiary
                                }
                            }
                        }
                    }
                }
            }

            ListView {
                id: list
                objectName: "meetings.list"
                anchors.top: sidebarTop.bottom
                anchors.bottom: countLine.top
                width: parent.width
                clip: true
                spacing: 2
                bottomMargin: 12
                ScrollBar.vertical: ScrollBar {}
                model: pageState.groups
                delegate: Column {
                    id: group
                    required property var modelData
                    x: 8
                    width: list.width - 16
                    spacing: 2
                    AccessibleText {
                        objectName: "meetings.group"
                        leftPadding: 10
                        topPadding: 10
                        bottomPadding: 4
                        text: group.modelData.title
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    Repeater {
                        model: group.modelData.rows
                        delegate: ActionButton {
                            id: row
                            required property var modelData
                            objectName: "meetings.row." + modelData.id
                            FocusRing { cornerRadius: 6; inside: true }
                            width: group.width
                            implicitHeight: rowContent.implicitHeight + 18
                            Accessible.name: modelData.title
                            onClicked: pageState.select(modelData.id)
                            onActiveFocusChanged: {
                                if (activeFocus) {
                                    root.focusedRow = modelData.id
                                    root.focusedRowReason = focusReason
                                }
                            }
                            Component.onCompleted: {
                                if (modelData.id === root.focusedRow)
                                    WindowFocus.later(row, row.takeBackFocus)
                            }
                            function takeBackFocus() {
                                if (WindowFocus.isLost(row) && row.visible)
                                    row.forceActiveFocus(root.focusedRowReason)
                            }
                            background: SessionListButtonStyle {
                                selected: row.modelData.selected
                                hovered: row.hovered
                                pressed: row.pressed
                            }
                            Item {
                                anchors.fill: parent
                                Row {
                                    id: rowContent
                                    x: 10
                                    width: parent.width - 20
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 10
                                    Item {
                                        width: 20
                                        height: 14
                                        anchors.verticalCenter: parent.verticalCenter
                                        SymbolIcon {
                                            anchors.centerIn: parent
                                            width: 14
                                            height: 14
                                            symbol: row.modelData.symbol
                                            color: Theme.accent
                                        }
                                    }
                                    Column {
                                        width: parent.width - 30 - (statusMark.visible ? 24 : 0)
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 4
                                        AccessibleText {
                                            width: parent.width
                                            text: row.modelData.title
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            maximumLineCount: 2
                                            elide: Text.ElideRight
                                            color: Theme.ink
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 13
                                            font.weight: Font.Medium
                                        }
                                        AccessibleText {
                                            objectName: "meetings.row.subtitle"
                                            width: parent.width
                                            text: row.modelData.subtitle
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: Theme.secondary
                                            font.family: Theme.fontFamily
                                            font.pointSize: 11.5 * 0.75
                                        }
                                    }
                                    Item {
                                        id: statusMark
                                        objectName: "meetings.row.status"
                                        visible: row.modelData.status !== ""
                                        width: 14
                                        height: 14
                                        anchors.verticalCenter: parent.verticalCenter
                                        Accessible.role: Accessible.Indicator
                                        Accessible.name: row.modelData.statusLabel
                                        ToolTip.visible: statusHover.hovered && row.modelData.statusHelp !== ""
                                        ToolTip.text: row.modelData.statusHelp
                                        HoverHandler {
                                            id: statusHover
                                        }
                                        BusyIndicatorSmall {
                                            anchors.centerIn: parent
                                            visible: row.modelData.status === "working"
                                        }
                                        SymbolIcon {
                                            anchors.centerIn: parent
                                            visible: row.modelData.status !== "working"
                                            width: row.modelData.status === "recording" ? 10 : 11
                                            height: width
                                            symbol: ({"recording": "waveform", "partsMissing": "exclamationmark.circle",
                                                      "waitingToSync": "icloud.and.arrow.up"})[row.modelData.status] || ""
                                            color: row.modelData.status === "recording" ? Theme.danger
                                                 : row.modelData.status === "partsMissing" ? Theme.warning
                                                 : (row.modelData.selected ? Theme.ink : Theme.secondary)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            AccessibleText {
                objectName: "meetings.noMatch"
                visible: pageState.noMatch
                anchors.top: list.top
                anchors.topMargin: 14
                x: 18
                text: "No matching meetings"
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Rectangle {
                anchors.bottom: countLine.top
                width: parent.width
                height: 1
                color: Theme.line
            }
            AccessibleText {
                id: countLine
                objectName: "meetings.count"
                anchors.bottom: parent.bottom
                width: parent.width
                leftPadding: 16
                rightPadding: 16
                topPadding: 10
                bottomPadding: 10
                text: pageState.countText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * 0.75
            }
        }
        Rectangle {
            id: sideLine
            anchors.left: sidebar.right
            width: 1
            height: parent.height
            color: Theme.line
        }
        Item {
            id: detailArea
            anchors.left: sideLine.right
            anchors.right: parent.right
            height: parent.height

            // With no meeting open, the recorder's warning (an import that failed, say) shows here:
            // where the user is, not only in the next meeting they open.
            MeetingBanner {
                id: placeholderWarning
                objectName: "meetings.placeholder.warning"
                visible: pageState.detailKind === "placeholder" && pageState.warning !== ""
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 20
                warning: true
                text: pageState.warning
            }
            EmptyState {
                objectName: "meetings.placeholder"
                visible: pageState.detailKind === "placeholder"
                anchors.fill: parent
                anchors.topMargin: placeholderWarning.visible ? placeholderWarning.height + 20 : 0
                symbol: "waveform"
                title: "Choose a meeting"
                message: "Open a recording to read its notes and transcript."
            }
            Loader {
                id: detailLoader
                objectName: "meetings.detailLoader"
                anchors.fill: parent
                // Keyed by the kind and the id: a new meeting gets a new view, tab and player.
                readonly property string key: pageState.detailKind + ":" + pageState.detailID
                onKeyChanged: show()
                Component.onCompleted: show()
                function show() {
                    source = ""
                    if (pageState.detailKind === "recording")
                        setSource("RecordingView.qml", { page: pageState, meetingId: pageState.detailID })
                    else if (pageState.detailKind === "detail")
                        setSource("MeetingDetail.qml", { meetingId: pageState.detailID })
                }
            }
        }
    }

    FileChooser {
        id: importDialog
        objectName: "meetings.importDialog"
        title: "Import audio"
        fileMode: FileChooser.OpenFile
        nameFilters: pageState.importFilters
        acceptLabel: "Import"
        onAccepted: pageState.importFile(selectedFile)
    }
}
