import QtQuick
import Marl

// The still ring of a running to-do that waits for the user's input: a pause sign on a warm disc.
Item {
    objectName: "timeline.todoWaitingRing"
    width: 22
    height: 22
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Quiet.warningSoft
        border.width: 1.5
        border.color: Quiet.warning
    }
    Row {
        anchors.centerIn: parent
        spacing: 2.5
        Repeater {
            model: 2
            Rectangle {
                width: 2.5
                height: 8
                radius: 1
                color: Quiet.warning
            }
        }
    }
}
