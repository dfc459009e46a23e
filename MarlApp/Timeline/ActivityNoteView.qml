pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The lower half of an activity row: its to-do lines always; while expanded, the note (or the
// facts), the share button and the quotes from the conversation.
Column {
    id: noteView
    required property TimelinePageModel page
    required property var row
    required property bool expanded
    required property bool writing

    Column {
        id: notePart
        objectName: "timeline.notePart"
        width: parent.width
        topPadding: 10
        spacing: 10
        visible: opacity > 0
        opacity: noteView.expanded ? 1 : 0
        Behavior on opacity {
            TimelineContentAnimation {}
        }
        Repeater {
            model: notePart.visible && noteView.row.note === "written" ? 1 : 0
            delegate: NoteBody {
                width: notePart.width
                row: noteView.row
            }
        }
        Repeater {
            model: notePart.visible && noteView.row.note !== "written" ? 1 : 0
            delegate: Column {
                width: notePart.width
                spacing: 10
                PebbleText {
                    objectName: "timeline.writingNote"
                    visible: noteView.row.note === "notWritten" && noteView.writing
                    text: "Writing note\u2026"
                    size: 11
                    line: 16
                    color: Quiet.muted
                }
                ActivityFacts {
                    width: parent.width
                    row: noteView.row
                }
            }
        }
    }

    Column {
        id: todoLines
        objectName: "timeline.todoLines"
        width: parent.width
        spacing: 2
        visible: noteView.row.todoIds.length > 0
        Repeater {
            model: noteView.row.todoIds
            delegate: TodoCheckLine {
                required property string modelData
                width: todoLines.width
                page: noteView.page
                todoId: modelData
            }
        }
    }

    Column {
        id: sharePart
        objectName: "timeline.sharePart"
        width: parent.width
        spacing: 4
        visible: opacity > 0
        opacity: noteView.expanded ? 1 : 0
        Behavior on opacity {
            TimelineContentAnimation {}
        }
        QuietPressButton {
            id: shareButton
            objectName: "timeline.shareButton"
            visible: noteView.row.note !== "tooSmall"
            implicitHeight: 44
            implicitWidth: shareLabel.implicitWidth
            Accessible.name: "Share note"
            onClicked: shareMenu.popup(shareButton, 0, shareButton.height)
            Row {
                id: shareLabel
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                TimelineGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "square.and.arrow.up"
                    size: 15
                    color: Quiet.secondary
                }
                PebbleText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Share"
                    size: 12
                    weight: Pebble.Medium
                    line: 18
                    color: Quiet.secondary
                }
            }
            TimelineShareMenu {
                id: shareMenu
                objectName: "timeline.noteShare"
                page: noteView.page
                activityId: noteView.row.id
            }
        }
        // Built anew each time the row opens, so the quotes start folded.
        Repeater {
            model: sharePart.visible ? 1 : 0
            delegate: ActivityEvidence {
                width: sharePart.width
                row: noteView.row
            }
        }
    }
}
