import QtQuick
import QtQuick.Controls.Basic
import Marl

// A quick action of the chat search palette: its symbol, title and keyboard hint.
ActionButton {
    id: row
    property string title
    property string symbol
    property string hint
    property bool selected: false

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitHeight: label.implicitHeight + 18
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.description: row.hint
    Accessible.selected: row.selected
    Accessible.onPressAction: row.clicked()

    background: ChatSearchRowStyle {
        selected: row.selected
        pressed: row.pressed
        hovered: row.hovered
    }
    Item {
        anchors.fill: parent
        SymbolIcon {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 15
            height: 15
            symbol: row.symbol
            color: Theme.secondary
        }
        Text {
            id: label
            x: 38
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: row.hint
            textFormat: Text.PlainText
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
    }
}
