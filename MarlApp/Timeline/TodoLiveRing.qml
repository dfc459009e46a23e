import QtQuick
import Marl

// The ring of a working to-do: a quarter arc turning once every 1.4 s over a faint track, with a
// stop square when it can be stopped and a dot otherwise.
Item {
    id: ring
    objectName: "timeline.todoLiveRing"
    property bool stoppable: false
    width: 22
    height: 22

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1.5
        border.color: Quiet.line
    }
    TodoRingArc {
        id: arc
        anchors.fill: parent
        color: Quiet.accent
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 1400
            loops: Animation.Infinite
            running: ring.visible && ring.Window.visibility !== Window.Hidden && ring.Window.visibility !== Window.Minimized
        }
    }
    Rectangle {
        objectName: "timeline.todoStopMark"
        anchors.centerIn: parent
        visible: ring.stoppable
        width: 8
        height: 8
        radius: 2
        color: Quiet.accent
    }
    Rectangle {
        anchors.centerIn: parent
        visible: !ring.stoppable
        width: 6
        height: 6
        radius: 3
        color: Quiet.accent
    }
}
