import QtQuick
import QtQuick.Controls.Basic
import Marl

// A row of the chat history: the selection fill, else a tint while hovered or pressed. The label
// keeps the caller's colours.
ActionButton {
    id: button
    property bool selected: false
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    background: Rectangle {
        radius: 7
        color: button.selected ? Theme.selection : ((button.hovered || button.pressed) ? Theme.hover : "transparent")
    }
    // Inside: the history list clips what is drawn outside its rows.
    FocusRing { cornerRadius: 7; inside: true }
}
