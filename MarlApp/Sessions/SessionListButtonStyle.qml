import QtQuick
import Marl

// The background of a row in the session and folder lists: the selection fill when selected,
// else a tint while hovered or pressed.
Rectangle {
    property bool selected: false
    property bool hovered: false
    property bool pressed: false
    readonly property color labelColor: selected ? Theme.ink : Theme.secondary

    radius: 6
    color: selected ? Theme.selection : ((hovered || pressed) ? Theme.hover : "transparent")
}
