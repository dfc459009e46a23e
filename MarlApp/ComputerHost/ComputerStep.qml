pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The onboarding page of computer control: what it does, its permissions, and Continue once
// accessibility and keyboard-and-mouse control are there. Both buttons move the flow on.
Column {
    id: step
    objectName: "computer"
    signal next()
    spacing: 18

    property ComputerControlModel controlModel: ComputerControlModel {}
    // Holds the focus while the step has no primary control to give it to.
    readonly property Item heading: title
    readonly property Item primaryControl: controlModel.continueEnabled ? continueButton : null

    Row {
        width: parent.width
        spacing: 14
        SymbolIcon {
            width: 26
            height: 26
            anchors.verticalCenter: parent.verticalCenter
            symbol: "cursorarrow.click.2"
            color: Theme.secondary
        }
        Column {
            width: parent.width - 40
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            FocusHeading {
                id: title
                objectName: "computer.heading"
                text: "Computer control"
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            AccessibleText {
                width: parent.width
                text: "Ask from your computer or phone, and Marl uses the apps on this computer. Your desktop's accessibility support controls access."
                wrapMode: Text.WordWrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
    }
    ComputerPermissionRows {
        width: parent.width
        spacing: 18
        controlModel: step.controlModel
    }
    AccessibleText {
        width: parent.width
        text: "You can keep using other apps while Marl works. Press Esc or choose Stop to cancel."
        wrapMode: Text.WordWrap
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    Item {
        width: parent.width
        height: 44
        QuietButton {
            objectName: "computer.notNow"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Not Now"
            onClicked: step.next()
        }
        PrimaryButton {
            id: continueButton
            objectName: "computer.continue"
            isDefault: true
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            large: true
            text: "Continue"
            enabled: step.controlModel.continueEnabled
            onClicked: step.next()
        }
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: step.controlModel.continueEnabled
            onActivated: step.next()
        }
    }
}
