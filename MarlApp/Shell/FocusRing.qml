import QtQuick
import Marl

// The kit's keyboard focus mark: an accent ring around a control that the keyboard (Tab, a
// shortcut) gave focus to; a click leaves none. Placed inside the control it marks.
Rectangle {
    // The control whose focus it shows: by default the item it is placed in.
    property var control: parent
    // The control's own corner radius, so the ring follows its shape.
    property real cornerRadius: 0
    // Just outside the control, or just inside where a clipping list would cut the outside off.
    property bool inside: false
    // Text fields show it whenever they have focus, however they got it.
    property bool anyFocus: false
    readonly property real gap: inside ? 1 : -3

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: gap
    radius: Math.max(0, cornerRadius - gap)
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
    visible: !!control && (control.visualFocus === true || (anyFocus && control.activeFocus === true))
    z: 100
}
