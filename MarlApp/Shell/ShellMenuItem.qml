import QtQuick
import QtQuick.Controls.Basic
import Marl

// A menu item in the application's look, with its shortcut at the far end. With `accessKeys` set,
// its text marks an access key with "&" ("&&" is a plain "&"): the key is underlined and the name
// is read without the marker. Otherwise (texts that may come from data) it is shown as it is.
MenuItem {
    id: item
    // The keys shown for an item whose keys its view handles itself (no action shortcut).
    property string keys
    readonly property string shortcutText: action && action.shortcut ? String(action.shortcut) : keys
    property bool accessKeys: false
    readonly property string plainText: accessKeys ? text.replace(/&(&?)/g, "$1") : text
    Accessible.name: plainText
    // A dimmed item is read as dimmed (Qt 6.4 reports every item enabled).
    Component.onCompleted: EnabledAccessibility.expose(item)

    // The access key works the item while its menu is open.
    readonly property string accessKey: {
        const marked = accessKeys ? /&([^&])/.exec(text.replace(/&&/g, "")) : null
        return marked ? marked[1].toUpperCase() : ""
    }
    Shortcut {
        sequence: item.accessKey
        enabled: item.accessKey !== "" && item.enabled && item.menu !== null && item.menu.opened
        onActivated: {
            const menu = item.menu
            if (item.action)
                item.action.trigger(item)
            else
                item.clicked()
            menu.dismiss()
        }
    }

    function styledText(text) {
        let out = "", marked = false
        for (let i = 0; i < text.length; ++i) {
            let c = text[i]
            if (c === "&" && i + 1 < text.length) {
                c = text[++i]
                if (c !== "&" && !marked) {
                    marked = true
                    out += "<u>" + escaped(c) + "</u>"
                    continue
                }
            }
            out += escaped(c)
        }
        return out
    }
    function escaped(c) {
        return c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : c
    }
    implicitHeight: 28

    contentItem: Item {
        implicitWidth: titleMetrics.advanceWidth + shortcutMetrics.advanceWidth + 48
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            textFormat: item.accessKeys ? Text.StyledText : Text.PlainText
            text: item.accessKeys ? item.styledText(item.text) : item.text
            color: item.enabled ? Theme.ink : Theme.tertiary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Text {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcutText
            textFormat: Text.PlainText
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
        text: item.plainText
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
