import QtQuick
import Marl
import QtQuick.Controls.Basic

// The chromeless button of minor actions: a tint under the pointer, never dimmed when disabled.
ActionButton {
    id: button
    hoverEnabled: true
    implicitHeight: 28
    implicitWidth: labelMetrics.advanceWidth + 20
    TextMetrics {
        id: labelMetrics
        text: button.text
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt 6.4 does not report a disabled item as such.
    Component.onCompleted: EnabledAccessibility.expose(button)
    FocusRing { cornerRadius: 8 }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        color: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: button.pressed ? Theme.selection : (button.hovered ? Theme.hover : "transparent")
    }
}
