pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The last page: lid-closed mode's helper and opening at login. Both ways out end the flow.
Column {
    id: step
    objectName: "awake"
    signal done()
    spacing: 18
    readonly property Item primaryControl: awake.helperEnabled ? finishButton : turnOnButton

    AwakeStepModel {
        id: awake
        onOpenAtLoginChanged: openAtLoginToggle.isOn = openAtLogin
    }
    readonly property alias awakeModel: awake

    component Point: Row {
        property alias symbol: icon.symbol
        property alias text: label.text
        width: step.width
        spacing: 8
        SymbolIcon {
            id: icon
            width: 15
            height: 15
            color: Theme.secondary
        }
        AccessibleText {
            id: label
            width: parent.width - 23
            wrapMode: Text.WordWrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    Row {
        width: parent.width
        spacing: 14
        SymbolIcon {
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            symbol: "laptopcomputer"
            color: Theme.secondary
        }
        Column {
            width: parent.width - 42
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AccessibleText {
                heading: true
                text: "Keep working with the lid closed"
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            AccessibleText {
                width: parent.width
                text: "Close your laptop and Claude and Codex keep going. You can still reach them from your phone."
                wrapMode: Text.WordWrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }
    Point {
        symbol: "lock.shield"
        text: "A small system helper turns sleep off only while lid-closed mode runs."
    }
    Point {
        symbol: "battery.25"
        text: "Normal sleep comes back at your battery limit, at critical temperature, and after a restart."
    }
    Point {
        symbol: "gearshape"
        text: "Your system asks you to allow the helper once."
    }
    SettingToggle {
        id: openAtLoginToggle
        objectName: "awake.openAtLogin"
        width: parent.width
        title: "Open Marl when you log in, so lid-closed mode and notifications keep working"
        isOn: awake.openAtLogin
        onIsOnChanged: if (isOn !== awake.openAtLogin) awake.openAtLogin = isOn
    }
    AccessibleText {
        objectName: "awake.approvalHint"
        visible: awake.showsApprovalHint
        width: parent.width
        wrapMode: Text.WordWrap
        text: "Allow the Marl helper when your system asks for it, then come back."
        color: Theme.accent
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    Item {
        width: parent.width
        height: 44
        QuietButton {
            objectName: "awake.notNow"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Not Now"
            onClicked: step.done()
        }
        PrimaryButton {
            id: finishButton
            objectName: "awake.finish"
            isDefault: true
            visible: awake.helperEnabled
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            large: true
            text: "Finish"
            onClicked: step.done()
        }
        PrimaryButton {
            id: turnOnButton
            objectName: "awake.turnOn"
            visible: !awake.helperEnabled
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            large: true
            text: "Turn On Helper"
            onClicked: awake.installHelper()
        }
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: awake.helperEnabled
            onActivated: step.done()
        }
    }
}
