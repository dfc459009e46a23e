import QtQuick
import Marl

// The face of a project's assistant button: a rounded field that tints under the pointer and when
// pressed, with an accent ring while focused; dimmed when disabled.
Item {
    id: face
    property bool pressed: false
    property bool enabledState: true
    property bool focused: false
    // Follows the pointer over the button; false whenever the button is built.
    readonly property bool hovering: hover.hovered

    opacity: enabledState ? 1 : 0.45

    HoverHandler {
        id: hover
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: face.pressed ? Theme.selection : (face.hovering ? Theme.hover : "transparent")
        border.width: face.focused ? 2 : 1
        border.color: face.focused ? Theme.accent : Theme.strongLine
    }
}
