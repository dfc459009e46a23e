import QtQuick
import Marl

// The panel behind the application's menus.
Rectangle {
    implicitWidth: 260
    radius: 8
    color: Theme.raised
    border.width: 1
    border.color: Theme.strongLine
}
