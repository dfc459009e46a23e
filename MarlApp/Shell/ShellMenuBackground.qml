import QtQuick
import QtQuick.Templates as T
import Marl

// The panel behind the application's menus. Its parent is the menu's own item, which a screen
// reader hears as the popup menu named `menuName`.
Rectangle {
    id: background
    property string menuName
    // The menu is as wide as its widest item, 260 at least, so no item's text is cut at its edge.
    // Its items are the children of its list's content (the parent is the menu's own item).
    readonly property real widestItem: {
        const list = parent ? parent.contentItem : null
        const items = list && list.contentItem ? list.contentItem.children : []
        let widest = 0
        for (let i = 0; i < items.length; ++i) {
            if (items[i].visible)
                widest = Math.max(widest, items[i].implicitWidth)
        }
        return widest
    }
    implicitWidth: {
        const menu = parent as T.Control
        return Math.max(260, widestItem + (menu ? menu.leftPadding + menu.rightPadding : 0))
    }
    radius: 8
    color: Theme.raised
    border.width: 1
    border.color: Theme.strongLine

    onParentChanged: WindowFocus.nameMenu(background, parent, menuName)
    onMenuNameChanged: WindowFocus.nameMenu(background, parent, menuName)
}
