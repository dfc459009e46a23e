import QtQuick
import QtQuick.Controls.Basic
import Marl

// What the kit's buttons share: Return and Enter on the focused button work that button (before
// any default action of the page), and `isDefault` marks the button that is the page's or
// sheet's default action, which a screen reader announces. The enabled state is reported too.
AbstractButton {
    id: button
    property bool isDefault: false

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.defaultButton: isDefault
    Component.onCompleted: EnabledAccessibility.expose(button)
    Keys.onShortcutOverride: (event) => {
        event.accepted = button.visible && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
    }
    Keys.onReturnPressed: if (button.visible) button.clicked()
    Keys.onEnterPressed: if (button.visible) button.clicked()
}
