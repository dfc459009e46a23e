import QtQuick
import QtQuick.Controls.Basic
import Marl

// The menu-bar panel's small bordered button, with a text or a symbol.
ActionButton {
    id: button
    property string symbol: ""
    hoverEnabled: true
    implicitHeight: 22
    implicitWidth: symbol !== "" ? 26 : labelMetrics.advanceWidth + 16
    opacity: enabled ? 1.0 : 0.4
    Accessible.role: Accessible.Button
    Accessible.name: text
    FocusRing { cornerRadius: 6 }
    TextMetrics {
        id: labelMetrics
        text: button.text
        font.family: Theme.fontFamily
        font.pointSize: 11.5 * 0.75
        font.weight: Font.Medium
    }
    contentItem: Item {
        AccessibleText {
            visible: button.symbol === ""
            anchors.centerIn: parent
            text: button.text
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pointSize: 11.5 * 0.75
            font.weight: Font.Medium
        }
        SymbolIcon {
            visible: button.symbol !== ""
            anchors.centerIn: parent
            width: 11
            height: 11
            symbol: button.symbol
            color: Theme.ink
        }
    }
    background: Rectangle {
        radius: 6
        color: button.pressed ? Theme.selection : (button.hovered ? Theme.hover : Theme.raised)
        border.width: 1
        border.color: Theme.strongLine
    }
}
