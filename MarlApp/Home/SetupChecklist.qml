import QtQuick
import QtQuick.Controls.Basic
import Marl

// The stages of the current set-up run and, after a failure, its cause, next step and details.
Column {
    id: checklist
    objectName: "setupChecklist"
    HomeOverviewModel {
        id: vm
        onSetupRunIdChanged: {
            checklist.detailsExpanded = false
            checklist.copiedDetails = false
        }
    }
    property bool detailsExpanded: false
    property bool copiedDetails: false

    spacing: 9

    Repeater {
        model: vm.checklistRows
        delegate: Row {
            id: stageRow
            required property var modelData
            objectName: "setupChecklist.row"
            spacing: 10
            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                BusyIndicator {
                    objectName: "setupChecklist.spinner"
                    visible: stageRow.modelData.symbol === "spinner"
                    running: visible
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    padding: 0
                }
                SymbolIcon {
                    objectName: "setupChecklist.icon"
                    visible: stageRow.modelData.symbol !== "spinner"
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    symbol: visible ? stageRow.modelData.symbol : ""
                    color: visible ? Theme[stageRow.modelData.color] : "transparent"
                }
            }
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: stageRow.modelData.title
                color: stageRow.modelData.lit ? Theme.ink : Theme.tertiary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }

    Column {
        objectName: "setupChecklist.failure"
        visible: vm.hasIssue
        width: parent.width
        spacing: 8
        topPadding: 6

        Row {
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                symbol: "exclamationmark.triangle.fill"
                color: Theme.warning
            }
            AccessibleText {
                objectName: "setupChecklist.heading"
                anchors.verticalCenter: parent.verticalCenter
                text: vm.issueHeading
                color: Theme.warning
                font.family: Theme.fontFamily
                font.pointSize: 12.5 * 0.75
                font.weight: Font.DemiBold
            }
        }
        AccessibleText {
            objectName: "setupChecklist.reason"
            width: parent.width
            wrapMode: Text.WordWrap
            text: vm.issueReason
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * 0.75
        }
        AccessibleText {
            objectName: "setupChecklist.recovery"
            width: parent.width
            wrapMode: Text.WordWrap
            text: vm.issueRecovery
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * 0.75
        }
        Item {
            width: parent.width
            height: toggle.implicitHeight
            QuietButton {
                id: toggle
                objectName: "setupChecklist.toggleDetails"
                text: checklist.detailsExpanded ? "Hide details" : "Show details"
                onClicked: checklist.detailsExpanded = !checklist.detailsExpanded
            }
            QuietButton {
                objectName: "setupChecklist.copyDetails"
                anchors.right: parent.right
                text: checklist.copiedDetails ? "Copied" : "Copy details"
                onClicked: checklist.copiedDetails = vm.copyDetails()
            }
        }
        ScrollView {
            objectName: "setupChecklist.details"
            visible: checklist.detailsExpanded
            width: parent.width
            height: Math.min(130, details.implicitHeight + 4)
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            TextEdit {
                id: details
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: vm.issueDetails
                color: Theme.secondary
                font.family: "monospace"
                font.pixelSize: 11
            }
        }
    }
}
