import QtQuick
import Marl

// One message of a conversation: the user's own as a bubble on the right with its delivery state,
// the assistant's as its rendered text.
Item {
    id: row
    objectName: "messageRow"
    required property string messageId
    required property string role
    required property string text
    required property string delivery
    // Who wrote it, as a screen reader names the message.
    property string author: fromUser ? "You" : "Assistant"

    readonly property bool fromUser: role === "user"
    Accessible.role: Accessible.ListItem
    Accessible.name: author
    implicitHeight: fromUser ? userColumn.implicitHeight : assistantText.implicitHeight

    // Rendered again only when its text changes.
    ChatMessageBody {
        id: assistantText
        objectName: "messageRow.assistant"
        visible: !row.fromUser
        width: row.width
        text: row.fromUser ? "" : row.text
    }

    Column {
        id: userColumn
        visible: row.fromUser
        anchors.right: parent.right
        spacing: 4

        // The bubble keeps at least 80 px free on its left.
        readonly property real maxBubbleWidth: Math.max(0, row.width - 80)

        // Only measures the bubble: the bubble's own text is what a reader reads.
        Text {
            id: measure
            visible: false
            text: row.text
            textFormat: Text.PlainText
            font: bubbleText.font
        }

        Rectangle {
            id: bubble
            objectName: "messageRow.bubble"
            anchors.right: parent.right
            width: Math.min(measure.implicitWidth + 28, userColumn.maxBubbleWidth)
            height: bubbleText.implicitHeight + 20
            radius: 16
            color: Theme.userBubble
            TextEdit {
                id: bubbleText
                x: 14
                y: 10
                width: bubble.width - 28
                text: row.fromUser ? row.text : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                // Selectable, but read as the words it shows.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: "white"
                selectionColor: Qt.rgba(1, 1, 1, 0.3)
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }

        AccessibleText {
            objectName: "messageRow.delivery"
            visible: row.delivery !== ""
            anchors.right: parent.right
            text: row.delivery === "sending" ? "Sending…" : "Not sent"
            color: row.delivery === "sending" ? Theme.tertiary : Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
    }
}
