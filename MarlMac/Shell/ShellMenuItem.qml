import QtQuick
import QtQuick.Controls.Basic
import Marl

// A menu item in the application's look, with its shortcut at the far end.
MenuItem {
    id: item
    readonly property string shortcutText: action && action.shortcut ? String(action.shortcut) : ""
    implicitHeight: 28

    contentItem: Item {
        implicitWidth: titleMetrics.advanceWidth + shortcutMetrics.advanceWidth + 48
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            color: item.enabled ? Theme.ink : Theme.tertiary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Text {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcutText
            color: Theme.tertiary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
    background: Rectangle {
        radius: 5
        color: item.highlighted && item.enabled ? Theme.selection : "transparent"
    }

    TextMetrics {
        id: titleMetrics
        text: item.text
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    TextMetrics {
        id: shortcutMetrics
        text: item.shortcutText
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
