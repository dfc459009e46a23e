pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The open chat: one bubble per message (rows keyed by message id, so a poll keeps the rows that
// stay), "Load earlier messages" while older history exists, the reply's activity row, and the
// follow rules that keep the newest reply in view.
ListView {
    id: transcript
    objectName: "chat.transcript"
    required property ChatPageModel page
    readonly property var store: AppModel.chat
    readonly property real columnWidth: Math.min(740, width - 72)
    readonly property real columnX: (width - columnWidth) / 2

    clip: true
    spacing: 28
    Accessible.role: Accessible.List
    Accessible.name: "Messages"
    // A link or button of a reply that takes the focus is scrolled into view (Shift+Tab from the
    // composer reaches the newest reply's last control).
    KeyboardScroll.enabled: true
    boundsBehavior: Flickable.StopAtBounds
    // Content that shrinks under the view (the activity row going at a reply's end) is followed
    // at once: the default glide back drew every 5 ms for a quarter of a second.
    rebound: Transition { NumberAnimation { properties: "x,y"; duration: 0 } }
    ScrollBar.vertical: ScrollBar { Accessible.name: "Messages" }
    model: page.transcript
    // Only the messages on the screen and about a screen either side are made; a reader still
    // gets every loaded message, and Tab every message's controls, through the list's model.
    cacheBuffer: Math.max(400, Math.round(height))
    LazyList.nameRole: "speaker"
    LazyList.textRole: "spoken"
    // No current row: it would stay made wherever it is, and the highlight's glide towards it
    // (older pages move it thousands of pixels) would draw for a minute with nothing to show.
    currentIndex: -1
    highlightFollowsCurrentItem: false

    topMargin: older.height
    bottomMargin: tail.height

    // The bottom of the activity row and the tail anchor at the bottom of the view.
    function toTail() {
        positionViewAtEnd()
        contentY = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
    }
    // While a followed reply streams, the list keeps to its tail as it lays the reply out, in the
    // frame that shows the new text rather than one after it.
    readonly property bool keepingTail: page.followingReply && store.sending
    function keepTail() {
        const end = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
        if (keepingTail || (page.followingReply && contentY > end))
            contentY = end
    }
    onContentHeightChanged: keepTail()
    onBottomMarginChanged: keepTail()

    Timer {
        id: tailLater
        interval: 0
        onTriggered: transcript.toTail()
    }
    Connections {
        target: transcript.page
        function onScrollToTail() { tailLater.restart() }
    }
    Component.onCompleted: tailLater.restart()

    // The list keeps its rows in the order it made them; Tab and a screen reader follow the
    // conversation's, from "Load earlier messages" to the activity row.
    Timer {
        id: readingOrder
        interval: 0
        onTriggered: WindowFocus.orderByPosition(transcript.contentItem)
    }
    Connections {
        target: transcript.contentItem
        function onChildrenChanged() { readingOrder.restart() }
    }
    onCountChanged: readingOrder.restart()

    // "Load earlier messages" and the loading row above the first message, the activity row and
    // the tail below the last one; they scroll with the messages.
    Column {
        id: older
        parent: transcript.contentItem
        y: transcript.originY - height
        width: transcript.width
        topPadding: 28
        bottomPadding: transcript.store.hasOlder || transcript.store.loadingMessages ? 28 : 0
        spacing: 12
        QuietButton {
            objectName: "chat.loadEarlier"
            visible: transcript.store.hasOlder
            Accessible.ignored: !visible
            enabled: !transcript.store.loadingMessages
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Load earlier messages"
            onClicked: transcript.page.loadEarlier()
        }
        BusyIndicatorSmall {
            objectName: "chat.loadingMessages"
            visible: transcript.store.loadingMessages
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }

    delegate: Item {
        id: row
        required property int index
        required property string key
        required property var parts
        // What a reader hears for the row.
        readonly property Item accessibleRow: bubble
        width: transcript.width
        height: bubble.height
        MarlChatMessageView {
            id: bubble
            x: transcript.columnX
            width: transcript.columnWidth
            parts: row.parts
            page: transcript.page
        }
        // A piece of the reply is laid out, and the list for its new height, in the turn it
        // arrives, so the frame that shows it is the only one it asks for.
        Connections {
            target: transcript.model
            enabled: row.index === transcript.count - 1
            function onLastTextChanged() {
                bubble.layOut()
                transcript.forceLayout()
            }
        }
    }

    // Says that a reply arrived: a screen reader hears the change of this status's name.
    Item {
        id: replyStatus
        objectName: "chat.replyStatus"
        parent: transcript
        width: 1
        height: 1
        property string said: ""
        Accessible.role: Accessible.StatusBar
        Accessible.name: said
        Connections {
            target: transcript.store
            function onSendingChanged() {
                replyDone.running = false
                if (transcript.store.sending)
                    replyStatus.said = "Marl is replying"
                else
                    replyDone.running = true
            }
        }
        // The reply's last words reach its row a moment after the stream ends.
        ClockTimer {
            id: replyDone
            interval: 100
            onTriggered: {
                running = false
                // From the model: the last row need not be made.
                const last = transcript.page.transcript.lastParts()
                const text = last.user === false ? transcript.page.spokenText(String(last.text)) : ""
                replyStatus.said = text === "" ? "" : "Marl replied: " + (text.length > 280 ? text.slice(0, 280) + "…" : text)
            }
        }
    }

    Column {
        id: tail
        parent: transcript.contentItem
        y: transcript.originY + transcript.contentHeight
        width: transcript.width
        topPadding: transcript.store.sending ? 28 : 0
        bottomPadding: 27
        Row {
            objectName: "chat.activityRow"
            visible: transcript.store.sending
            x: transcript.columnX
            width: transcript.columnWidth
            height: visible ? 24 : 0
            spacing: 8
            ChatActivitySpinner {
                id: replySpinner
                objectName: "chat.activitySpinner"
                anchors.verticalCenter: parent.verticalCenter
                // A step with each piece of the reply, in the frame that shows the piece.
                Connections {
                    // The list's model is the page's transcript.
                    target: transcript.model
                    function onLastTextChanged() { replySpinner.advance() }
                }
                Connections {
                    target: transcript.store
                    function onActivityChanged() { replySpinner.advance() }
                }
            }
            Text {
                objectName: "chat.activity"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 14 - 24 - 16
                text: transcript.store.activity
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            ActionButton {
                objectName: "chat.follow"
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: !visible
                width: 24
                height: 24
                hoverEnabled: true
                Accessible.name: transcript.page.followingReply ? "Pause automatic scrolling" : "Follow reply"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: Accessible.name
                onClicked: transcript.page.followingReply = !transcript.page.followingReply
                FocusRing { cornerRadius: 4 }
                contentItem: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 13
                        height: 13
                        symbol: transcript.page.followingReply ? "pause" : "arrow.down"
                        color: Theme.secondary
                    }
                }
            }
        }
        Item { objectName: "chat.tail"; width: parent.width; height: 1 }
    }
}
