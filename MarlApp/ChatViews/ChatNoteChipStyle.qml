import QtQuick
import Marl

// The look of a saved-note chip: a rounded tile that darkens under the pointer or when pressed.
Rectangle {
    property bool hovered: false
    property bool pressed: false
    radius: 12
    color: hovered || pressed ? Theme.selection : Theme.hover
    border.width: 1
    border.color: Theme.line
}
