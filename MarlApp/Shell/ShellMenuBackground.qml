import QtQuick
import Marl

// The panel behind the application's menus. Its parent is the menu's own item, which a screen
// reader hears as the popup menu named `menuName`.
Rectangle {
    id: background
    property string menuName
    implicitWidth: 260
    radius: 8
    color: Theme.raised
    border.width: 1
    border.color: Theme.strongLine

    onParentChanged: WindowFocus.nameMenu(background, parent, menuName)
    onMenuNameChanged: WindowFocus.nameMenu(background, parent, menuName)
}
