import QtQuick
import QtQuick.Controls.Basic
import Marl

// How many decisions wait for the user, with the first one offered for review.
Card {
    id: card
    objectName: "home.approvals"
    padding: 18
    HomeOverviewModel { id: vm }
    readonly property bool waiting: vm.decisionCount > 0

    Column {
        width: parent.width
        spacing: 10
        Item {
            width: parent.width
            height: header.implicitHeight
            Row {
                id: header
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                SymbolIcon {
                    objectName: "home.approvals.shield"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    symbol: card.waiting ? "exclamationmark.shield.fill" : "checkmark.shield"
                    color: card.waiting ? Theme.warning : Theme.secondary
                }
                AccessibleText {
                    heading: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Approvals"
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }
            AccessibleText {
                objectName: "home.approvals.count"
                visible: card.waiting
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: vm.decisionCount + " waiting"
                color: Theme.warning
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
        ActionButton {
            id: review
            objectName: "home.approvals.review"
            FocusRing { cornerRadius: 8 }
            visible: card.waiting
            width: parent.width
            implicitHeight: 24
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: (vm.firstDecisionTitle || "") + ", Review"
            onClicked: vm.reviewFirstDecision()
            Item {
                anchors.fill: parent
                ProviderGlyph {
                    id: glyph
                    anchors.verticalCenter: parent.verticalCenter
                    provider: vm.firstDecisionProvider || "claude"
                    size: 18
                }
                AccessibleText {
                    objectName: "home.approvals.title"
                    anchors.left: glyph.right
                    anchors.leftMargin: 8
                    anchors.right: reviewLabel.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.firstDecisionTitle || ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pointSize: 12.5 * 0.75
                }
                AccessibleText {
                    id: reviewLabel
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Review"
                    color: Theme.accent
                    opacity: review.pressed ? 0.6 : 1.0
                    font.family: Theme.fontFamily
                    font.pointSize: 12.5 * 0.75
                }
            }
        }
        AccessibleText {
            objectName: "home.approvals.empty"
            visible: !card.waiting
            width: parent.width
            text: "Nothing is waiting for you. Requests from Claude and Codex appear here."
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * 0.75
        }
    }
}
