pragma ComponentBehavior: Bound
import QtQuick
import Marl

// What an activity row shows when no note is written: the people, up to two details, and the
// next step with its due label. Nothing at all when there are none.
Column {
    id: facts
    objectName: "timeline.facts"
    required property var row
    visible: row.hasFacts
    spacing: 10

    PebbleSelectableText {
        objectName: "timeline.factsPeople"
        visible: facts.row.people !== ""
        width: parent.width
        plainText: facts.row.people
        size: 12
        line: 18
        color: Quiet.secondary
    }
    Repeater {
        model: facts.row.facts
        delegate: PebbleSelectableText {
            required property string modelData
            objectName: "timeline.fact"
            width: facts.width
            plainText: modelData
            size: 15
            line: 23
            color: Quiet.secondary
        }
    }
    Item {
        objectName: "timeline.nextStep"
        visible: facts.row.step !== ""
        width: parent.width
        height: stepColumn.implicitHeight
        Rectangle {
            width: parent.width
            height: 1
            color: Quiet.line
        }
        Column {
            id: stepColumn
            width: parent.width
            topPadding: 12
            spacing: 3
            PebbleText {
                text: "Next step"
                size: 12
                weight: Pebble.Semibold
                line: 18
                color: Quiet.ink
            }
            PebbleSelectableText {
                objectName: "timeline.stepText"
                width: parent.width
                plainText: facts.row.step
                size: 15
                line: 23
                color: Quiet.secondary
            }
            PebbleSelectableText {
                objectName: "timeline.stepDue"
                visible: facts.row.due !== ""
                width: parent.width
                plainText: facts.row.due
                size: 11
                line: 16
                color: Quiet.muted
            }
        }
    }
}
