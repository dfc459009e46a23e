pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// A computer task a reply started: its status as the store last read it, the newest activity,
// the controls it offers now, and the recent activity on request.
Rectangle {
    id: card
    property alias kind: vm.kind
    property alias taskId: vm.taskId
    property alias provider: vm.provider
    readonly property var rows: vm.rows
    objectName: "chat.task." + taskId
    implicitHeight: column.height + 32
    height: implicitHeight
    radius: 14
    color: Theme.sunken

    ComputerTaskCardModel { id: vm }

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14

        Row {
            width: parent.width
            spacing: 9
            Item {
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                BusyIndicatorSmall { visible: card.rows.mark === "spinner"; anchors.centerIn: parent }
                SymbolIcon {
                    objectName: "chat.task.mark"
                    visible: card.rows.mark !== "spinner"
                    anchors.fill: parent
                    symbol: card.rows.mark === "done" ? "checkmark.circle.fill" : "clock"
                    color: card.rows.mark === "done" ? Theme.success : Theme.secondary
                }
            }
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: card.rows.name
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            AccessibleText {
                objectName: "chat.task.label"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - 24 - 9
                elide: Text.ElideRight
                text: card.rows.label
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            ActionButton {
                objectName: "chat.task.refresh"
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                enabled: card.rows.refreshEnabled
                opacity: enabled ? 1 : 0.45
                hoverEnabled: true
                Accessible.name: "Refresh " + card.rows.name + " task"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Refresh task status"
                onClicked: vm.refresh()
                contentItem: Item { SymbolIcon { anchors.centerIn: parent; width: 13; height: 13; symbol: "arrow.clockwise"; color: Theme.secondary } }
            }
        }

        AccessibleText {
            visible: card.rows.readError !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: card.rows.readError
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        Row {
            objectName: "chat.task.decision"
            visible: card.rows.decision !== ""
            width: parent.width
            spacing: 6
            SymbolIcon { width: 13; height: 13; symbol: "hand.raised"; color: Theme.warning }
            AccessibleText {
                width: parent.width - 19
                wrapMode: Text.Wrap
                text: card.rows.decision
                color: Theme.warning
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }

        AccessibleText {
            objectName: "chat.task.pauseReason"
            visible: card.rows.controls && card.rows.pauseReason !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: card.rows.pauseReason
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        Row {
            objectName: "chat.task.controls"
            visible: card.rows.controls && (card.rows.deny || card.rows.approve || card.rows.resume || card.rows.stop)
            spacing: 10
            enabled: card.rows.controlsEnabled
            SecondaryButton { objectName: "chat.task.deny"; visible: card.rows.deny; text: "Deny"; onClicked: vm.deny() }
            PrimaryButton { objectName: "chat.task.approve"; visible: card.rows.approve; text: "Approve"; onClicked: vm.approve() }
            SecondaryButton { objectName: "chat.task.resume"; visible: card.rows.resume; text: "Resume"; onClicked: vm.resume() }
            DestructiveButton { objectName: "chat.task.stop"; visible: card.rows.stop; text: "Stop"; onClicked: vm.stop() }
            BusyIndicatorSmall { visible: card.rows.busy; anchors.verticalCenter: parent.verticalCenter }
        }

        AccessibleText {
            visible: card.rows.controlError !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: card.rows.controlError
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        ChatMessageBody {
            objectName: "chat.task.latest"
            visible: card.rows.hasLatest
            width: parent.width
            text: card.rows.latest
        }
        AccessibleText {
            visible: card.rows.waiting !== ""
            text: card.rows.waiting
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        Item {
            visible: card.rows.footer
            width: parent.width
            height: 18
            AccessibleText {
                objectName: "chat.task.footer"
                anchors.verticalCenter: parent.verticalCenter
                text: card.rows.footerText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
            ActionButton {
                objectName: "chat.task.activity"
                visible: card.rows.activityButton
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                onClicked: vm.toggleExpanded()
                contentItem: Text {
                    text: vm.expanded ? "Hide activity" : "Show activity"
                    textFormat: Text.PlainText
                    color: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }

        Column {
            visible: vm.expanded
            width: parent.width
            topPadding: 10
            spacing: 14
            Rectangle { width: parent.width; height: 1; color: Theme.line }
            Repeater {
                model: vm.items
                delegate: Column {
                    id: entry
                    required property var modelData
                    width: column.width
                    spacing: 5
                    AccessibleText {
                        text: entry.modelData.label
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                    TextEdit {
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        text: entry.modelData.text
                        color: Theme.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
            }
            AccessibleText {
                visible: card.rows.truncated
                text: "Showing recent activity."
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }
    }
}
