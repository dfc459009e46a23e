pragma ComponentBehavior: Bound
import QtQuick
import Marl

// "Marl can do": the day's to-dos that belong to no activity in the feed. Nothing without any.
Column {
    id: loose
    objectName: "timeline.looseTodos"
    required property TimelinePageModel page
    visible: page.looseTodoCount > 0
    height: visible ? implicitHeight : 0
    spacing: 2
    bottomPadding: 24

    Item {
        width: parent.width
        height: header.implicitHeight + 16
        PebbleText {
            id: header
            objectName: "timeline.looseHeader"
            width: parent.width
            text: "Marl can do"
            size: 16
            weight: Pebble.Semibold
            line: 22
            color: Quiet.ink
            Accessible.role: Accessible.Heading
        }
        Rectangle {
            y: header.implicitHeight + 8 - 0.5
            width: parent.width
            height: 0.5
            color: Quiet.line
        }
    }
    Repeater {
        model: loose.page.looseTodos
        delegate: TodoCheckLine {
            required property string key
            width: loose.width
            page: loose.page
            todoId: key
        }
    }
}
