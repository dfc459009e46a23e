pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The written note of an activity: the summary, who was there, its points, what was decided and
// what is still open. The text can be selected and copied.
Column {
    id: noteBody
    required property var row
    spacing: 8

    PebbleSelectableText {
        objectName: "timeline.noteSummary"
        width: parent.width
        plainText: noteBody.row.summary
        size: 15
        line: 23
        color: Quiet.ink
    }
    PebbleSelectableText {
        objectName: "timeline.notePeople"
        visible: noteBody.row.people !== ""
        width: parent.width
        plainText: noteBody.row.people
        size: 12
        line: 18
        color: Quiet.muted
    }
    Repeater {
        model: noteBody.row.points
        delegate: Row {
            id: point
            required property string modelData
            width: noteBody.width
            PebbleText {
                width: 14
                text: "\u2022"
                size: 15
                line: 23
                color: Quiet.muted
                Accessible.ignored: true
            }
            PebbleSelectableText {
                objectName: "timeline.notePoint"
                width: parent.width - 14
                plainText: point.modelData
                size: 15
                line: 23
                color: Quiet.secondary
            }
        }
    }
    Repeater {
        model: noteBody.row.decisions
        delegate: Labelled {
            required property string modelData
            objectName: "timeline.noteDecision"
            width: noteBody.width
            label: "Decided"
            plainText: modelData
        }
    }
    Repeater {
        model: noteBody.row.open
        delegate: Labelled {
            required property string modelData
            objectName: "timeline.noteOpen"
            width: noteBody.width
            label: "Open"
            plainText: modelData
        }
    }
}
