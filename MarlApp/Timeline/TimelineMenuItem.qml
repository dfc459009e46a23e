import QtQuick
import QtQuick.Controls.Basic
import Marl

// An item of the timeline's context and share menus, with its symbol.
MenuItem {
    id: item
    property string symbol
    implicitHeight: 30
    contentItem: Row {
        spacing: 8
        leftPadding: 2
        TimelineGlyph {
            anchors.verticalCenter: parent.verticalCenter
            visible: item.symbol !== ""
            symbol: item.symbol
            size: 15
            color: Quiet.secondary
        }
        PebbleText {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            size: 14
            weight: Pebble.Medium
            color: Quiet.ink
        }
    }
    background: Rectangle {
        radius: 6
        color: item.highlighted ? Quiet.inset : "transparent"
    }
}
