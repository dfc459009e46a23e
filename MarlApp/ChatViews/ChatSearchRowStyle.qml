import QtQuick
import Marl

// The look of a row of the chat search palette: filled when highlighted or pressed, tinted under
// the pointer, clear otherwise.
Rectangle {
    property bool selected: false
    property bool pressed: false
    property bool hovered: false
    radius: 8
    color: selected || pressed ? Theme.selection : hovered ? Theme.hover : "transparent"
}
