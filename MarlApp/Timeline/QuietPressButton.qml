import QtQuick
import QtQuick.Controls.Basic
import Marl

// The timeline's plain button: its whole rectangle takes the press, and its label dims to 0.65
// while pressed. No hover effect, no animation.
ActionButton {
    id: button
    hoverEnabled: false
    padding: 0
    background: Item {}
    opacity: pressed ? 0.65 : 1
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.onPressAction: button.clicked()
    FocusRing { cornerRadius: 6 }
}
