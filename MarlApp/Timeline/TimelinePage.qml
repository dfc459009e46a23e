pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// One day of the timeline as a single centred column: a fixed header with the day button, the
// day's activities and logs in time order, the to-dos of no activity, and the day's status when
// it has no rows. The day button opens the date picker.
Item {
    id: timelinePage
    objectName: "timelinePage"

    TimelinePageModel {
        id: pageState
    }
    // For tests.
    property alias pageModel: pageState
    property alias feed: feed
    // The measured height of the header block; the feed and the picker start below it.
    property real headerHeight: 58
    readonly property real columnWidth: Math.min(width, 720) - 48
    readonly property real columnX: (width - Math.min(width, 720)) / 2 + 24

    // Tab follows the order of the items: the header, drawn over the feed, comes before it.
    Component.onCompleted: {
        WindowFocus.stackBefore(header, feed)
        WindowFocus.stackBefore(statusBlock, footerBlock)
        if (visible)
            pageState.appear()
    }
    // The shell keeps a visited page made and hides it while another is shown.
    onVisibleChanged: visible ? pageState.appear() : pageState.disappear()
    Component.onDestruction: pageState.disappear()

    Rectangle {
        anchors.fill: parent
        color: Quiet.canvas
    }

    ListView {
        id: feed
        objectName: "timeline.feed"
        KeyboardScroll.enabled: true
        KeyboardScroll.topInset: timelinePage.headerHeight
        anchors.fill: parent
        model: pageState.feed
        topMargin: timelinePage.headerHeight + 13 + statusBlock.height
        bottomMargin: footerBlock.height + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }
        function toTop() {
            feed.contentY = feed.originY - feed.topMargin
        }
        // The rows at the end are made first, so the content's end is known; then the view moves
        // on to the margin's end, past the loose to-dos.
        function toEnd() {
            feed.positionViewAtEnd()
            feed.contentY = Math.max(feed.originY - feed.topMargin,
                                     feed.originY + feed.contentHeight + feed.bottomMargin - feed.height)
        }
        // The end marker (the last point after the loose to-dos) is on screen.
        readonly property bool endVisible: originY + contentHeight + footerBlock.height - 1 <= contentY + height + 0.5
        onEndVisibleChanged: pageState.atEnd = endVisible

        // The view makes rows in the order it needs them (the day opens at its end, and rows
        // scrolled back to are made again), and Tab follows the order of the items: each new row
        // goes back between its neighbours, after the day status and before the loose to-dos.
        function order(item, index) {
            const before = feed.itemAtIndex(index - 1)
            const after = feed.itemAtIndex(index + 1)
            if (before && before !== item)
                WindowFocus.stackAfter(item, before)
            else if (after && after !== item)
                WindowFocus.stackBefore(item, after)
            else
                WindowFocus.stackBefore(item, footerBlock)
        }

        Connections {
            target: pageState
            function onScrollToEnd() {
                followEnd.restart()
            }
            function onScrollToTop() {
                followEnd.stop()
                feed.toTop()
            }
        }
        // The end is brought into view once the new rows are laid out, and once more after the
        // rows built on the way there have measured themselves.
        Timer {
            id: followEnd
            interval: 0
            onTriggered: {
                feed.toEnd()
                again.restart()
            }
        }
        Timer {
            id: again
            interval: 0
            onTriggered: feed.toEnd()
        }

        delegate: Column {
            id: feedRow
            required property string rowId
            required property string kind
            required property bool first
            required property bool last
            required property bool expanded
            required property var row
            required property int index
            objectName: "timeline.feedRow"
            width: feed.width
            // The view puts a new row in its content after making it.
            onParentChanged: {
                if (parent === feed.contentItem)
                    feed.order(feedRow, index)
            }
            leftPadding: timelinePage.columnX
            Repeater {
                model: feedRow.kind === "activity" ? 1 : 0
                delegate: TimelineActivityRow {
                    width: timelinePage.columnWidth
                    page: pageState
                    row: feedRow.row
                    first: feedRow.first
                    last: feedRow.last
                    expanded: feedRow.expanded
                    writing: pageState.writing
                }
            }
            Repeater {
                model: feedRow.kind === "log" ? 1 : 0
                delegate: TimelineLogRow {
                    width: timelinePage.columnWidth
                    page: pageState
                    row: feedRow.row
                    first: feedRow.first
                    last: feedRow.last
                    expanded: feedRow.expanded
                }
            }
        }

        // The day status before the rows and the loose to-dos after them ride on the content in the
        // view's margins (a view's own header and footer do not work with bound components here).
        TimelineDayStatusView {
            id: statusBlock
            parent: feed.contentItem
            x: timelinePage.columnX
            y: feed.originY - height
            width: timelinePage.columnWidth
            visible: !pageState.hasRows
            height: visible ? implicitHeight : 0
            dayState: pageState.dayStatus
            title: pageState.dayStatusTitle
            detail: pageState.dayStatusDetail
        }
        Column {
            id: footerBlock
            parent: feed.contentItem
            x: timelinePage.columnX
            y: feed.originY + feed.contentHeight
            width: timelinePage.columnWidth
            TimelineLooseTodos {
                width: parent.width
                page: pageState
            }
            Item {
                objectName: "timeline.end"
                width: 1
                height: 1
            }
        }
    }

    // The header: the day button and the date, with the refresh line along its foot, on the
    // canvas, then a short fade over the feed.
    Item {
        id: header
        objectName: "timeline.header"
        z: 1
        width: parent.width
        height: block.height + 20

        Rectangle {
            id: block
            objectName: "timeline.headerBlock"
            width: parent.width
            height: 14 + headerRow.height
            // A fully opaque layer over moving rows trips the software renderer's occlusion pass
            // (glyphs it hides show up elsewhere); one step short of opaque keeps it out of it.
            color: Qt.rgba(Quiet.canvas.r, Quiet.canvas.g, Quiet.canvas.b, 254 / 255)
            onHeightChanged: timelinePage.headerHeight = height
            Component.onCompleted: timelinePage.headerHeight = height
            // Rows scrolled under the header take no presses through it.
            MouseArea {
                anchors.fill: parent
            }

            Item {
                id: headerRow
                x: timelinePage.columnX
                y: 14
                width: timelinePage.columnWidth
                height: Math.max(44, headerContent.implicitHeight)

                Row {
                    id: headerContent
                    x: 20
                    width: parent.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    QuietPressButton {
                        id: dayButton
                        objectName: "timeline.dayButton"
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: dayLabel.implicitWidth
                        implicitHeight: 44
                        Accessible.name: pageState.dayAccessibleName
                        Accessible.description: "Opens the calendar to choose a date."
                        onClicked: pageState.toggleCalendar()
                        Row {
                            id: dayLabel
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 5
                            PebbleText {
                                objectName: "timeline.dayLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: pageState.dayLabel
                                size: 14
                                weight: Pebble.Semibold
                                line: 20
                                color: Quiet.ink
                                Accessible.ignored: true
                            }
                            QuietIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 13
                                height: 13
                                name: "down"
                                color: Quiet.secondary
                            }
                        }
                    }
                    PebbleText {
                        objectName: "timeline.dateDetail"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, headerContent.width - dayButton.width - headerContent.spacing)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        text: pageState.dateDetail
                        size: 13
                        weight: Pebble.Medium
                        line: 20
                        color: Quiet.secondary
                    }
                }

                TimelineRefreshLine {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    showing: pageState.reviewing
                }
            }
        }
        Rectangle {
            objectName: "timeline.headerFade"
            y: block.height
            width: parent.width
            height: 20
            gradient: Gradient {
                GradientStop { position: 0; color: Quiet.canvas }
                GradientStop { position: 1; color: Qt.rgba(Quiet.canvas.r, Quiet.canvas.g, Quiet.canvas.b, 0) }
            }
        }
    }

    // The date picker over everything while it is open; it fades and slides in and out.
    Item {
        id: pickerLayer
        objectName: "timeline.pickerLayer"
        anchors.fill: parent
        z: 2
        opacity: pageState.calendarOpen ? 1 : 0
        visible: opacity > 0
        // While it fades out it takes no more presses.
        enabled: pageState.calendarOpen
        transform: Translate {
            y: pageState.calendarOpen ? 0 : -8
            Behavior on y {
                NumberAnimation {
                    duration: 160
                    easing.type: Easing.OutQuad
                }
            }
        }
        Behavior on opacity {
            NumberAnimation {
                duration: 160
                easing.type: Easing.OutQuad
            }
        }
        // Closed by Escape or a chosen day, the picker takes the focus with it: the day button has it back.
        Connections {
            target: pageState
            function onCalendarOpenChanged() {
                if (!pageState.calendarOpen)
                    WindowFocus.later(pickerLayer, pickerLayer.giveFocusBack)
            }
        }
        function giveFocusBack() {
            if (WindowFocus.isLost(dayButton) || WindowFocus.isWithin(pickerLayer))
                dayButton.forceActiveFocus(Qt.OtherFocusReason)
        }
        Repeater {
            model: pickerLayer.visible ? 1 : 0
            delegate: TimelineDatePicker {
                width: pickerLayer.width
                height: pickerLayer.height
                page: pageState
                cardTop: timelinePage.headerHeight
            }
        }
    }
}
