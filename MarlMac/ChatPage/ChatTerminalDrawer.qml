import QtQuick
import Marl

// The terminal drawer's place under the chat column: the stored height (at least 112, at most 55 %
// of the page). The workspace terminal draws into it.
Rectangle {
    id: drawer
    property real availableHeight: 0
    property real storedHeight: 205
    height: Math.max(112, Math.min(storedHeight, availableHeight * 0.55))
    color: Theme.sunken
    Rectangle { width: parent.width; height: 1; color: Theme.line }
}
