import QtQuick
import QtQuick.Controls.Basic
import Marl

// The welcome page's main button: its label with a forward arrow on a rounded fill.
ActionButton {
    id: button
    text: "Get started"
    implicitHeight: 44
    implicitWidth: labelMetrics.advanceWidth + 12 + 14 + 44
    TextMetrics {
        id: labelMetrics
        text: button.text
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Medium
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
    FocusRing { cornerRadius: 10 }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 12
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: Theme.onPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                symbol: "arrow.right"
                color: Theme.onPrimary
            }
        }
    }
    background: Rectangle {
        radius: 10
        color: Theme.primaryFill
        opacity: button.pressed ? 0.85 : 1.0
    }
}
