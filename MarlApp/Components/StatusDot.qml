import QtQuick
import Marl

// A small status circle; while pulsing (and motion is allowed) a ring grows and fades around it.
Item {
    id: dot
    property color color: Theme.success
    property bool pulsing: false
    // The desktop's reduce-motion setting, unless a caller decides.
    property bool reduceMotion: Theme.reduceMotion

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
        scale: 0.4
    }
    Rectangle {
        anchors.centerIn: parent
        width: 7
        height: 7
        radius: 3.5
        color: dot.color
    }

    ParallelAnimation {
        // Not while the window is hidden in the tray or minimised: nobody sees the ring there.
        running: dot.pulsing && !dot.reduceMotion && dot.visible && dot.Window.visibility !== Window.Hidden
                 && dot.Window.visibility !== Window.Minimized
        loops: Animation.Infinite
        NumberAnimation { target: ring; property: "scale"; from: 0.4; to: 1.0; duration: 1600; easing.type: Easing.OutQuad }
        NumberAnimation { target: ring; property: "opacity"; from: 1.0; to: 0.0; duration: 1600; easing.type: Easing.OutQuad }
    }
}
