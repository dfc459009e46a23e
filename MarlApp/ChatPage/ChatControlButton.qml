import QtQuick
import QtQuick.Controls.Basic
import Marl

// The look of the page's small controls: secondary ink that darkens under the pointer, a tint
// while hovered and a stronger one while pressed, an accent ring with keyboard focus, dimmed when
// disabled. `content` is drawn in `ink`.
ActionButton {
    id: button
    property string help
    readonly property color ink: (button.hovered || button.pressed) ? Theme.ink : Theme.secondary
    hoverEnabled: true
    implicitWidth: 34
    implicitHeight: 34
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 600
    ToolTip.text: help
    background: Rectangle {
        radius: 8
        color: button.pressed ? Theme.selection : (button.hovered ? Theme.hover : "transparent")
        border.width: button.visualFocus ? 1.5 : 0
        border.color: Theme.accent
    }
}
