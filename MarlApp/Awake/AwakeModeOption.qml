import QtQuick
import Marl
import QtQuick.Controls.Basic

// One card of the mode row: its symbol, a check mark while chosen, and its title.
ActionButton {
    id: card
    property string symbol
    property bool selected: false

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: content.implicitHeight + 26
    readonly property color tint: selected ? Theme.ink : Theme.secondary

    Accessible.role: Accessible.RadioButton
    readonly property int accessibleRole: Accessible.RadioButton
    Accessible.name: text
    FocusRing { cornerRadius: 12 }
    // Not the button's own checked state, which a starting reader would read instead; a dimmed
    // card is read as dimmed.
    readonly property bool accessibleChecked: selected
    Component.onCompleted: EnabledAccessibility.expose(card)

    background: Rectangle {
        radius: 12
        color: card.selected ? Theme.raised : (card.hovered ? Theme.hover : "transparent")
        border.width: card.activeFocus ? 2 : 1
        border.color: card.activeFocus ? Theme.accent : (card.selected ? Theme.strongLine : Theme.line)
    }
    contentItem: Item {}
    Column {
        id: content
        x: 13
        y: 13
        width: card.width - 26
        spacing: 12
        Item {
            width: parent.width
            height: 16
            SymbolIcon {
                width: 16
                height: 16
                symbol: card.symbol
                color: card.tint
            }
            SymbolIcon {
                objectName: "awake.mode.check"
                visible: card.selected
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                symbol: "checkmark.circle.fill"
                color: card.tint
            }
        }
        AccessibleText {
            width: parent.width
            text: card.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: card.tint
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }
}
