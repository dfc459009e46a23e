import QtQuick
import Marl

// The line under the timeline's header while a review of the day runs: a segment crossing a
// faint track every 1.4 s, or a still bar when the desktop asks for less motion.
Item {
    id: refreshLine
    objectName: "timeline.refreshLine"
    property bool showing: false
    height: 2
    opacity: showing ? 1 : 0
    Behavior on opacity {
        NumberAnimation {
            duration: 350
            easing.type: Easing.OutQuad
        }
    }
    Accessible.role: Accessible.ProgressBar
    Accessible.name: showing ? "Updating your timeline" : ""
    Accessible.ignored: !showing

    Rectangle {
        anchors.fill: parent
        radius: 1
        color: Quiet.line
    }
    Rectangle {
        objectName: "timeline.refreshStill"
        visible: Theme.reduceMotion
        anchors.fill: parent
        radius: 1
        color: Qt.rgba(Quiet.ink.r, Quiet.ink.g, Quiet.ink.b, 0.24)
    }
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            objectName: "timeline.refreshSegment"
            visible: frames.running
            x: frames.offset
            width: frames.segmentWidth
            height: parent.height
            radius: 1
            color: Qt.rgba(Quiet.ink.r, Quiet.ink.g, Quiet.ink.b, 0.42)
        }
    }
    TimelineRefreshFrames {
        id: frames
        objectName: "timeline.refreshFrames"
        // Nothing ticks while the page is not shown.
        running: refreshLine.showing && refreshLine.visible && !Theme.reduceMotion
        width: refreshLine.width
    }
}
