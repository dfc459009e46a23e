import QtQuick
import QtQuick.Controls.Basic
import Marl

// A plain text button of the chat search palette ("Try again", "Show more results").
ActionButton {
    id: button
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 10
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 20
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        color: button.hovered ? Theme.ink : Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    background: Item {}
}
