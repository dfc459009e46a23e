import QtQuick
import Marl
import QtQuick.Controls.Basic

// The outlined capsule button of a second action.
ActionButton {
    id: button
    property bool large: false
    implicitHeight: large ? 44 : 32
    implicitWidth: labelMetrics.advanceWidth + 2 * (large ? 22 : 14)
    opacity: enabled ? 1.0 : 0.45
    TextMetrics {
        id: labelMetrics
        text: button.text
        font.family: Theme.fontFamily
        font.pixelSize: button.large ? 15 : 13
        font.weight: Font.Medium
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt 6.4 does not report a disabled item as such.
    Component.onCompleted: EnabledAccessibility.expose(button)
    FocusRing { cornerRadius: height / 2 }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        color: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: button.large ? 15 : 13
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        color: button.pressed ? Theme.selection : "transparent"
        border.width: 1
        border.color: Theme.strongLine
    }
}
