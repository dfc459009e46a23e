import QtQuick
import Marl

// The rail buttons' shared background: selection fill while selected or pressed, hover tint
// under the pointer, and an accent ring while focused from the keyboard.
Rectangle {
    property bool selected: false
    property bool pressed: false
    property bool hovering: false
    property bool focused: false

    radius: 10
    color: selected || pressed ? Theme.selection : (hovering ? Theme.hover : "transparent")
    border.width: focused ? 1.5 : 0
    border.color: focused ? Theme.accent : "transparent"
}
