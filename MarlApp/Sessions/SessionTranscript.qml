pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic

// A conversation as a scrolling list of messages, with the empty-state text, the activity row and
// the error line, keeping the newest message in view. The host gives it a transcript: the read
// view's, or one that follows the live conversation (SessionTranscriptModel { followsLiveConversation: true }).
ListView {
    id: list
    objectName: "sessionTranscript"
    required property SessionTranscriptModel transcript
    // The assistant's name for its messages, as a screen reader hears their author.
    property string assistantName: "Assistant"
    Accessible.role: Accessible.List
    Accessible.name: "Messages"

    readonly property real columnWidth: Math.max(0, Math.min(820, width - 40))
    readonly property real columnX: (width - columnWidth) / 2

    model: transcript
    clip: true
    spacing: 18
    topMargin: 20
    bottomMargin: 20
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AsNeeded
    }

    delegate: Item {
        id: row
        required property string kind
        required property string messageId
        required property string role
        required property string text
        required property string delivery

        x: list.columnX
        width: list.columnWidth
        implicitHeight: kind === "message" ? message.implicitHeight
                      : kind === "empty" ? emptyText.implicitHeight + 30
                      : kind === "activity" ? activity.implicitHeight
                      : errorLine.implicitHeight
        height: implicitHeight

        MessageRow {
            id: message
            visible: row.kind === "message"
            width: row.width
            messageId: row.messageId
            role: row.role
            author: row.role === "user" ? "You" : list.assistantName
            text: visible ? row.text : ""
            delivery: row.delivery
        }

        AccessibleText {
            id: emptyText
            objectName: "sessionTranscript.empty"
            visible: row.kind === "empty"
            y: 30
            width: row.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: visible ? row.text : ""
            textFormat: Text.PlainText
            color: Theme.tertiary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        Row {
            id: activity
            objectName: "sessionTranscript.activity"
            visible: row.kind === "activity"
            spacing: 8
            BusyIndicatorSmall {
                anchors.verticalCenter: parent.verticalCenter
                visible: activity.visible
            }
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: activity.visible ? row.text : ""
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }

        Row {
            id: errorLine
            objectName: "sessionTranscript.error"
            visible: row.kind === "error"
            width: row.width
            spacing: 6
            SymbolIcon {
                id: errorSymbol
                width: 13
                height: 13
                y: 2
                symbol: "exclamationmark.triangle"
                color: Theme.warning
            }
            AccessibleText {
                width: parent.width - errorSymbol.width - parent.spacing
                text: errorLine.visible ? row.text : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.warning
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }

    // The row to follow once the pending layout is done.
    property int pendingFollow: -1

    function scrollTarget(row: int): real {
        forceLayout()
        // The last row goes fully to the end, bottom inset included.
        if (row === count - 1) {
            positionViewAtEnd()
            // positionViewAtEnd stops short of the bottom margin.
            const end = originY + contentHeight + bottomMargin - height
            if (end > contentY)
                contentY = end
        } else
            positionViewAtIndex(row, ListView.End)
        return contentY
    }

    function jumpToInitialRow() {
        if (transcript.initialRow >= 0)
            scrollTarget(transcript.initialRow)
    }

    function followPending() {
        const row = pendingFollow
        pendingFollow = -1
        if (row < 0 || row >= count)
            return
        followAnimation.stop()
        const from = contentY
        const to = scrollTarget(row)
        contentY = from
        followAnimation.from = from
        followAnimation.to = to
        followAnimation.start()
    }

    NumberAnimation {
        id: followAnimation
        target: list
        property: "contentY"
        duration: 200
        easing.type: Easing.OutCubic
    }

    Connections {
        target: list.transcript
        function onFollowRequested(row: int) {
            list.pendingFollow = row
            followTimer.restart()
        }
        function onShown() {
            initialJump.restart()
        }
    }

    // Scrolls once the rows of this change are laid out.
    Timer {
        id: followTimer
        interval: 0
        onTriggered: list.followPending()
    }
    Timer {
        id: initialJump
        interval: 0
        running: true
        onTriggered: list.jumpToInitialRow()
    }
}
