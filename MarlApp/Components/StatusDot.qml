import QtQuick
import Marl

// A small status circle; while pulsing (and motion is allowed) a ring grows and fades around it.
// The ring moves in a few steps a cycle, each one frame, and stands still while the window is
// not the active one: a smooth ring drew the whole window sixty times a second for as long as a
// session worked.
Item {
    id: dot
    property color color: Theme.success
    property bool pulsing: false
    // The desktop's reduce-motion setting, unless a caller decides.
    property bool reduceMotion: Theme.reduceMotion
    // The ring's place in its cycle: 0 (small, opaque) to `steps` - 1 (widest, faded).
    property int step: 0
    readonly property int steps: 6
    readonly property int stepInterval: 400
    // Not while the window is hidden in the tray, minimised or behind another: nobody watches
    // the ring there.
    readonly property bool moving: pulsing && !reduceMotion && visible && Window.active
                                   && Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized
    readonly property real phase: 1 - Math.pow(1 - step / (steps - 1), 2)

    implicitWidth: 14
    implicitHeight: 14

    Rectangle {
        id: ring
        objectName: "statusDot.ring"
        visible: dot.pulsing && !dot.reduceMotion
        anchors.centerIn: parent
        width: 14
        height: 14
        radius: 7
        color: Qt.rgba(dot.color.r, dot.color.g, dot.color.b, 0.35)
        scale: 0.4 + 0.6 * dot.phase
        opacity: 1 - dot.phase
    }
    Rectangle {
        anchors.centerIn: parent
        width: 7
        height: 7
        radius: 3.5
        color: dot.color
    }

    ClockTimer {
        interval: dot.stepInterval
        running: dot.moving
        key: String(dot.step)
        onTriggered: dot.step = (dot.step + 1) % dot.steps
    }
}
