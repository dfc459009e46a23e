import QtQuick
import Marl
import QtQuick.Controls.Basic

// One selectable row of a question's options.
ActionButton {
    id: row
    property string title
    property string detail
    property bool selected: false
    property bool secondary: false
    property bool divided: false

    objectName: "decisionCard.option"
    FocusRing { cornerRadius: 8 }
    hoverEnabled: true
    implicitHeight: texts.implicitHeight + 18
    checkable: false
    Accessible.role: Accessible.RadioButton
    readonly property int accessibleRole: Accessible.RadioButton
    Accessible.name: title
    // Not the button's own checked state, which a starting reader would read instead.
    readonly property bool accessibleChecked: selected
    Component.onCompleted: EnabledAccessibility.expose(row)

    background: Rectangle {
        color: row.selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
                            : ((row.hovered || row.pressed) ? Theme.hover : "transparent")
        Rectangle {
            visible: row.divided
            width: parent.width
            height: 1
            color: Theme.line
        }
    }
    Item {
        anchors.fill: parent
        SymbolIcon {
            id: mark
            x: 12
            y: 11
            width: 15
            height: 15
            symbol: row.selected ? "checkmark.circle.fill" : "circle"
            color: row.selected ? Theme.accent : Theme.tertiary
        }
        Column {
            id: texts
            anchors.left: mark.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 9
            spacing: 2
            AccessibleText {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: row.secondary ? Theme.secondary : Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            LinkText {
                objectName: "decisionCard.optionDetail"
                visible: row.detail !== ""
                width: parent.width
                text: row.detail
                textFormat: Text.RichText // the model's escaped Markdown
                color: Theme.secondary
                font.pixelSize: 12
            }
        }
    }
}
