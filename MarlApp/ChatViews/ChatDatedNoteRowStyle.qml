import QtQuick
import Marl

// The look of a row of dated notes: a tint under the pointer or when pressed. The list's rounded
// corners are kept by rounding the first and last rows.
Item {
    id: style
    property bool hovered: false
    property bool pressed: false
    property bool first: false
    property bool last: false
    readonly property bool tinted: hovered || pressed

    Rectangle {
        anchors.fill: parent
        visible: style.tinted
        radius: 10
        color: Theme.hover
    }
    // Square the corners that are not the list's.
    Rectangle {
        visible: style.tinted && !style.first
        width: parent.width
        height: Math.min(parent.height / 2, 10)
        color: Theme.hover
    }
    Rectangle {
        visible: style.tinted && !style.last
        y: parent.height - height
        width: parent.width
        height: Math.min(parent.height / 2, 10)
        color: Theme.hover
    }
}
