import QtQuick
import Marl

// The logo mark in one colour; when animated it breathes: the top part brightens and swells by
// 3 % while the lower ones fade to 55 %, 2.4 s each way.
Item {
    id: mark
    property real size: 44
    property color color: Theme.ink
    property bool animated: false
    property bool reduceMotion: false
    readonly property bool breathing: animated && !reduceMotion
    // 0: top part dimmed, lower parts full; 1: the other way round.
    property real breath: 0

    implicitWidth: size
    implicitHeight: size * 192 / 214
    width: implicitWidth
    height: implicitHeight
    Accessible.ignored: true

    MarlMarkShape {
        objectName: "mark.top"
        anchors.fill: parent
        parts: [0]
        color: mark.color
        opacity: mark.breathing ? 0.55 + 0.45 * mark.breath : 1.0
        scale: mark.breathing ? 1.0 + 0.03 * mark.breath : 1.0
    }
    MarlMarkShape {
        objectName: "mark.left"
        anchors.fill: parent
        parts: [1]
        color: mark.color
        opacity: mark.breathing ? 1.0 - 0.45 * mark.breath : 1.0
    }
    MarlMarkShape {
        objectName: "mark.right"
        anchors.fill: parent
        parts: [2]
        color: mark.color
        opacity: mark.breathing ? 1.0 - 0.45 * mark.breath : 1.0
    }

    SequentialAnimation {
        running: mark.breathing
        loops: Animation.Infinite
        NumberAnimation { target: mark; property: "breath"; from: 0; to: 1; duration: 2400; easing.type: Easing.InOutQuad }
        NumberAnimation { target: mark; property: "breath"; from: 1; to: 0; duration: 2400; easing.type: Easing.InOutQuad }
    }
}
