import QtQuick
import QtQuick.Controls.Basic
import Marl

// A text field of the sign-in form with a rounded border that marks focus.
TextField {
    id: field
    implicitHeight: 34
    leftPadding: 10
    rightPadding: 10
    color: Theme.ink
    placeholderTextColor: Theme.tertiary
    selectionColor: Theme.accent
    selectedTextColor: Theme.onPrimary
    font.family: Theme.fontFamily
    font.pixelSize: 13
    opacity: enabled ? 1.0 : 0.6
    // Qt 6.4 does not report a disabled item as such.
    Component.onCompleted: EnabledAccessibility.expose(field)
    background: Rectangle {
        radius: 7
        color: Theme.raised
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.accent : Theme.strongLine
    }
}
