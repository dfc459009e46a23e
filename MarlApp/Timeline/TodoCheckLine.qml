pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// One to-do: a check control that shows its state and runs or stops it, beside its title, the
// live note while it works (moving on every second) and its one-line note.
Row {
    id: todoLine
    objectName: "timeline.todoLine"
    required property TimelinePageModel page
    required property string todoId
    spacing: 8

    TimelineTodoLine {
        id: todo
        objectName: "timeline.todoState"
        page: todoLine.page
        todoId: todoLine.todoId
    }

    QuietPressButton {
        id: check
        objectName: "timeline.todoCheck"
        width: 44
        height: 44
        Accessible.name: todo.label
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: todo.help
        hoverEnabled: true
        onClicked: todo.check()
        TodoWaitingRing {
            anchors.centerIn: parent
            visible: todo.icon === "waiting"
        }
        Repeater {
            model: todo.icon === "live" ? 1 : 0
            delegate: TodoLiveRing {
                anchors.centerIn: parent
                stoppable: todo.stoppable
            }
        }
        TimelineGlyph {
            objectName: "timeline.todoSymbol"
            anchors.centerIn: parent
            visible: todo.icon === "symbol"
            symbol: todo.symbol
            size: 22
            color: Quiet.colors[todo.symbolColor] ?? Quiet.muted
        }
    }

    Column {
        width: todoLine.width - check.width - todoLine.spacing
        spacing: 2
        topPadding: Math.max(0, (44 - texts.implicitHeight) / 2)
        Column {
            id: texts
            width: parent.width
            spacing: 2
            PebbleText {
                id: title
                objectName: "timeline.todoTitle"
                width: parent.width
                wrapMode: Text.Wrap
                text: todo.title
                size: 16
                line: 22
                color: Quiet.colors[todo.titleColor] ?? Quiet.ink
                // The strike is drawn in the title's colour, which is the strike colour of each state.
                font.strikeout: todo.struck
            }
            Row {
                objectName: "timeline.todoLive"
                visible: todo.hasLive
                spacing: 6
                PebbleText {
                    objectName: "timeline.todoLiveText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: todo.liveText
                    size: 13
                    weight: todo.liveWarning ? Pebble.Semibold : Pebble.Regular
                    line: 19
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: todo.liveWarning ? Quiet.warningInk : Quiet.secondary
                }
                TabularText {
                    objectName: "timeline.todoLiveClock"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: todo.liveClock !== ""
                    text: "\u00B7 " + todo.liveClock
                    size: 13
                    line: 19
                    color: Quiet.secondary
                }
            }
            PebbleText {
                objectName: "timeline.todoNote"
                visible: todo.note !== ""
                width: parent.width
                wrapMode: Text.Wrap
                text: todo.note
                size: 13
                line: 19
                color: Quiet.colors[todo.noteColor] ?? Quiet.secondary
            }
        }
    }
}
