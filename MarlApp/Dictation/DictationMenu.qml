pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// A labelled row with a menu of {title, value} entries on the right.
Item {
    id: row
    property string label
    property var entries: []
    property int currentIndex: 0
    property alias menuObjectName: menu.objectName
    property alias menuEnabled: menu.enabled
    property string tooltip
    signal activated(int index)

    implicitHeight: 30

    AccessibleText {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    ComboBox {
        id: menu
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(280, Math.max(160, row.width / 2))
        height: 30
        model: row.entries
        textRole: "title"
        currentIndex: row.currentIndex
        font.family: Theme.fontFamily
        font.pixelSize: 13
        opacity: enabled ? 1.0 : 0.5
        Accessible.name: row.label
        // While its list is open the arrows move through the list, and a reader follows them there.
        readonly property bool accessibleFocused: activeFocus && !popup.visible
        ToolTip.text: row.tooltip
        ToolTip.visible: row.tooltip !== "" && hovered
        onActivated: index => row.activated(index)
        Component.onCompleted: EnabledAccessibility.expose(menu)
        background: Rectangle {
            radius: 8
            color: menu.pressed ? Theme.selection : Theme.raised
            border.width: menu.activeFocus ? 2 : 1
            border.color: menu.activeFocus ? Theme.accent : Theme.strongLine
        }
        contentItem: Text {
            leftPadding: 10
            rightPadding: 26
            text: menu.displayText
            textFormat: Text.PlainText
            color: Theme.ink
            font: menu.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        indicator: SymbolIcon {
            x: menu.width - width - 10
            y: (menu.height - height) / 2
            width: 12
            height: 12
            symbol: "chevron.down"
            color: Theme.secondary
        }
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            width: menu.width
            Accessible.name: entry.modelData.title
            // The option the arrows are on is the selected one to a screen reader.
            Accessible.selectable: true
            Accessible.selected: highlighted
            highlighted: menu.highlightedIndex === index
            readonly property bool accessibleFocused: highlighted && menu.popup.visible
            Component.onCompleted: EnabledAccessibility.expose(entry)
            contentItem: Text {
                text: entry.modelData.title
                textFormat: Text.PlainText
                color: Theme.ink
                font: menu.font
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                color: entry.highlighted ? Theme.hover : "transparent"
            }
        }
        popup.background: Rectangle {
            radius: 8
            color: Theme.raised
            border.width: 1
            border.color: Theme.strongLine
        }
    }
}
