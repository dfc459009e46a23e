pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The body of the settings page's "Computer control" section: what it does, the permissions,
// the cursor preference, the status with Stop, the message line and the recent actions.
Column {
    id: section
    objectName: "computerSettings"
    spacing: 8

    property ComputerControlModel controlModel: ComputerControlModel {}

    AccessibleText {
        width: parent.width
        text: "Marl completes your requests automatically, without approval for each action, except in terminals, password managers and system settings, which ask you first. Your desktop's accessibility support controls access. You can keep using other apps while Marl works. Press Esc or choose Stop to cancel."
        wrapMode: Text.WordWrap
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    ComputerPermissionRows {
        width: parent.width
        spacing: 8
        controlModel: section.controlModel
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.line
    }
    SettingToggle {
        objectName: "computer.showCursor"
        width: parent.width
        title: "Show the Marl cursor"
        isOn: section.controlModel.showCursor
        onIsOnChanged: if (isOn !== section.controlModel.showCursor) section.controlModel.showCursor = isOn
    }
    AccessibleText {
        width: parent.width
        text: "The three triangles of the Marl mark show where Marl reads, clicks and types."
        wrapMode: Text.WordWrap
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.line
    }
    Item {
        width: parent.width
        implicitHeight: Math.max(statusLabel.implicitHeight, stop.visible ? stop.implicitHeight : 0)
        StatusDot {
            id: dot
            objectName: "computer.statusDot"
            anchors.verticalCenter: parent.verticalCenter
            pulsing: false
            color: section.controlModel.statusTone === "warning" ? Theme.warning
                 : section.controlModel.statusTone === "success" ? Theme.success : Theme.tertiary
        }
        AccessibleText {
            id: statusLabel
            objectName: "computer.status"
            anchors.left: dot.right
            anchors.leftMargin: 8
            anchors.right: stop.visible ? stop.left : parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: section.controlModel.statusText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        SecondaryButton {
            id: stop
            objectName: "computer.stop"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: section.controlModel.canStop
            text: "Stop"
            onClicked: section.controlModel.stopLease()
        }
    }
    AccessibleText {
        objectName: "computer.message"
        visible: text !== ""
        width: parent.width
        text: section.controlModel.message
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: section.controlModel.messageIsError ? Theme.warning : Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    Column {
        objectName: "computer.recent"
        visible: section.controlModel.recent.length > 0
        width: parent.width
        spacing: 4
        topPadding: 4
        AccessibleText {
            text: "Recent activity"
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Repeater {
            model: section.controlModel.recent
            delegate: Item {
                id: entry
                required property var modelData
                width: section.width
                implicitHeight: opLabel.implicitHeight
                HoverHandler { id: hover }
                ToolTip.visible: hover.hovered && entry.modelData.summary !== ""
                ToolTip.delay: 800
                ToolTip.text: entry.modelData.summary
                Row {
                    spacing: 8
                    AccessibleText {
                        text: entry.modelData.time
                        color: Theme.tertiary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                    AccessibleText {
                        id: opLabel
                        text: entry.modelData.op
                        textFormat: Text.PlainText
                        color: Theme.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                    AccessibleText {
                        visible: entry.modelData.app !== ""
                        text: entry.modelData.app
                        textFormat: Text.PlainText
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
                AccessibleText {
                    anchors.right: parent.right
                    text: entry.modelData.outcome
                    textFormat: Text.PlainText
                    color: entry.modelData.done ? Theme.success : Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
        }
    }
}
