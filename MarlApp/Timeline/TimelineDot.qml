import QtQuick
import Marl

// The hollow dot that marks a log row or the day status on the rail.
Rectangle {
    property color ring: Quiet.muted
    width: 6
    height: 6
    radius: 3
    color: Quiet.canvas
    border.width: 1
    border.color: ring
}
