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
    property bool phase
    readonly property bool breathing: animated && !reduceMotion

    implicitWidth: size
    implicitHeight: size * 192 / 214
    width: implicitWidth
    height: implicitHeight
    Accessible.ignored: true

    MarlMarkShape {
        anchors.fill: parent
        parts: [0]
        color: mark.color
        opacity: mark.breathing ? (mark.phase ? 1.0 : 0.55) : 1.0
        scale: mark.breathing && mark.phase ? 1.03 : 1.0
        Behavior on scale { enabled: mark.breathing; NumberAnimation { duration: 2400 } }
        Behavior on opacity { enabled: mark.breathing; NumberAnimation { duration: 2400 } }
    }
    MarlMarkShape {
        anchors.fill: parent
        parts: [1]
        color: mark.color
        opacity: mark.breathing && mark.phase ? 0.55 : 1.0
        Behavior on opacity { enabled: mark.breathing; NumberAnimation { duration: 2400 } }
    }
    MarlMarkShape {
        anchors.fill: parent
        parts: [2]
        color: mark.color
        opacity: mark.breathing && mark.phase ? 0.55 : 1.0
        Behavior on opacity { enabled: mark.breathing; NumberAnimation { duration: 2400 } }
    }

    SequentialAnimation on phase {
        running: mark.breathing
        loops: Animation.Infinite
        PropertyAction { value: true }
        PauseAnimation { duration: 2400 }
        PropertyAction { value: false }
        PauseAnimation { duration: 2400 }
    }
}
