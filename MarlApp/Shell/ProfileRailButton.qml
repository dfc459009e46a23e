import QtQuick
import Marl
import QtQuick.Controls.Basic

// The account button at the foot of the rail: the user's picture, the profile page on click, and
// the account actions on a secondary click or the context-menu keys.
ActionButton {
    id: button
    readonly property bool selected: AppModel.page === "profile"

    objectName: "navigation.profile"
    hoverEnabled: true
    implicitWidth: 66
    implicitHeight: 54
    onClicked: AppModel.page = "profile"

    Accessible.role: Accessible.Button
    Accessible.name: "Profile"
    Accessible.selectable: true
    Accessible.selected: selected

    ToolTip.visible: hovered && !menu.visible
    ToolTip.delay: 600
    ToolTip.text: "Profile"

    background: RailButtonBackground {
        selected: button.selected
        pressed: button.pressed
        hovering: button.hovered
        focused: button.visualFocus
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 3
            Item {
                width: 26
                height: 26
                anchors.horizontalCenter: parent.horizontalCenter
                Avatar {
                    anchors.centerIn: parent
                    size: 26
                    hasUser: AppModel.hasUser
                    initials: AppModel.userInitials
                    displayName: AppModel.userDisplayName
                    image: AppModel.profileImage
                }
            }
            AccessibleText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Profile"
                color: button.selected || button.hovered ? Theme.ink : Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: button.selected ? Font.DemiBold : Font.Medium
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => menu.popup(eventPoint.position)
    }

    // The keyboard's way to the same menu: the Menu key or Shift+F10 opens it beside the button.
    // Return works the button as Space does: the profile page.
    property bool menuFromKeyboard: false
    function openMenuFromKeyboard() {
        menuFromKeyboard = true
        menu.popup(button, button.width, 0)
    }
    Connections {
        target: menu
        // Back to the button the keyboard left, so the next key goes on from there.
        function onClosed() {
            if (button.menuFromKeyboard)
                button.forceActiveFocus(Qt.TabFocusReason)
            button.menuFromKeyboard = false
        }
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            openMenuFromKeyboard()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            button.clicked()
        }
    }

    AccountActions {
        id: menu
    }
}
