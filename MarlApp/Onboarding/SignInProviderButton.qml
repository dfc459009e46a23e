import QtQuick
import QtQuick.Controls.Basic
import Marl

// One web sign-in provider's full-width button, its title centred between the mark and a spacer.
ActionButton {
    id: button
    property string provider: "apple" // apple, google
    readonly property bool apple: provider === "apple"
    text: apple ? "Continue with Apple" : "Continue with Google"
    implicitHeight: 46
    leftPadding: 16
    rightPadding: 16
    opacity: enabled ? 1.0 : 0.6
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt 6.4 does not report a disabled item as such.
    Component.onCompleted: EnabledAccessibility.expose(button)
    FocusRing { cornerRadius: 10 }

    contentItem: Item {
        // The Google artwork is not bundled yet: its box stays empty, as when the resource is missing.
        Item {
            width: 20
            height: 20
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            SymbolIcon {
                visible: button.apple
                anchors.fill: parent
                symbol: "apple.logo"
                color: Theme.onPrimary
            }
        }
        AccessibleText {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 32
            anchors.rightMargin: 32
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: button.text
            color: button.apple ? Theme.onPrimary : Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
        }
    }
    background: Rectangle {
        radius: 10
        color: button.apple ? Theme.signInProvider : Theme.raised
        border.width: button.apple ? 0 : 1
        border.color: Theme.strongLine
        opacity: button.pressed ? 0.85 : 1.0
    }
}
