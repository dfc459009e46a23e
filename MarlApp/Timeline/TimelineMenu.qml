import QtQuick
import QtQuick.Controls.Basic
import Marl

// A context or share menu of the timeline.
Menu {
    padding: 5
    background: Rectangle {
        implicitWidth: 180
        radius: 10
        color: Quiet.surface
        border.width: 1
        border.color: Quiet.line
    }
}
