import QtQuick
import Marl

// Links this computer to the account when the page is shown and follows the set-up until it is
// connected; the set-up itself is the model's.
Column {
    id: step
    objectName: "connect"
    signal next()
    spacing: 18

    ConnectStepModel {
        id: connectModel
    }
    readonly property alias connectModel: connectModel
    // Holds the focus while the step has no primary control to give it to.
    readonly property Item heading: title
    readonly property Item primaryControl: connectModel.connected ? continueButton
        : setupButton.visible && setupButton.enabled ? setupButton : null
    Component.onCompleted: connectModel.appear()

    Row {
        width: parent.width
        spacing: 12
        SymbolIcon {
            width: 26
            height: 26
            anchors.verticalCenter: parent.verticalCenter
            symbol: "laptopcomputer"
            color: Theme.accent
        }
        Column {
            width: parent.width - 38
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            FocusHeading {
                id: title
                objectName: "connect.heading"
                text: "Set up this computer"
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            AccessibleText {
                objectName: "connect.subtitle"
                width: parent.width
                text: connectModel.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }

    Row {
        objectName: "connect.connected"
        visible: connectModel.status === "connected"
        spacing: 6
        SymbolIcon {
            width: 15
            height: 15
            anchors.verticalCenter: parent.verticalCenter
            symbol: "checkmark.circle.fill"
            color: Theme.success
        }
        AccessibleText {
            text: "This computer is connected."
            color: Theme.success
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
        }
    }
    Row {
        objectName: "connect.reconnecting"
        visible: connectModel.status === "reconnecting"
        spacing: 8
        MarlMarkView {
            size: 16
            color: Theme.secondary
            animated: parent.visible
            anchors.verticalCenter: parent.verticalCenter
        }
        AccessibleText {
            objectName: "connect.reconnectingText"
            anchors.verticalCenter: parent.verticalCenter
            text: connectModel.reconnectingText
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }
    Loader {
        objectName: "connect.checklist"
        width: parent.width
        active: connectModel.status === "checklist"
        visible: active
        source: ViewCatalog.url("SetupChecklist")
    }

    Item {
        width: parent.width
        height: 44
        QuietButton {
            objectName: "connect.skip"
            visible: !connectModel.connected
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Skip for Now"
            onClicked: step.next()
        }
        PrimaryButton {
            id: setupButton
            objectName: "connect.setup"
            visible: connectModel.showsSetupButton
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            large: true
            text: connectModel.setupButtonTitle
            enabled: !connectModel.setupRunning
            onClicked: connectModel.tryAgain()
        }
        PrimaryButton {
            id: continueButton
            objectName: "connect.continue"
            isDefault: true
            visible: connectModel.connected
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            large: true
            text: "Continue"
            onClicked: step.next()
        }
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: connectModel.connected
            onActivated: step.next()
        }
    }

    AccessibleText {
        width: parent.width
        text: "Marl lets you reach your assistants from your phone. Keep Marl open in the system tray to stay connected."
        wrapMode: Text.WordWrap
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }
}
