pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The one view that answers a session's question or approval request. A card for a listed
// decision takes its id; the draft lives as long as the card.
Rectangle {
    id: card
    objectName: "decisionCard"
    property alias pendingId: decision.pendingId
    property alias liveDecisionId: decision.liveDecisionId
    readonly property DecisionCardModel decision: DecisionCardModel { id: decision }
    // Where the focus goes when answering hides the control that had it: the next control after
    // the card inside this item (the next decision's first), else its first one.
    property Item focusHome: null
    // None there: whoever holds the card finds the focus a place.
    signal focusLeft()

    Connections {
        target: decision
        function onStateChanged() {
            if (decision.answering && WindowFocus.isWithin(card))
                WindowFocus.later(card, card.handFocusOn)
        }
    }
    function handFocusOn() {
        if (WindowFocus.isLost(card) && !WindowFocus.focusAfter(card, card.focusHome))
            card.focusLeft()
    }

    implicitHeight: body.implicitHeight + 32
    radius: 12
    color: Theme.raised
    border.width: 1
    border.color: Theme.strongLine

    Column {
        id: body
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12

        Row {
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                symbol: decision.kind === "question" ? "bubble.left" : "shield"
                color: Theme.secondary
            }
            AccessibleText {
                objectName: "decisionCard.title"
                text: decision.title
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                // Qt 6.4 leaves plain text out of the accessibility tree unless it has a role and a
                // name; a screen reader must hear what is asked and what would run before the choices.
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        LinkTextEdit {
            objectName: "decisionCard.message"
            visible: decision.message !== ""
            width: parent.width
            text: decision.message
            textFormat: TextEdit.RichText // the model's escaped Markdown
            Accessible.role: Accessible.StaticText
            Accessible.name: getText(0, length)
        }

        Rectangle {
            objectName: "decisionCard.command"
            visible: decision.hasCommand
            width: parent.width
            height: commandText.implicitHeight + 16
            radius: 8
            color: Theme.sunken
            TextEdit {
                id: commandText
                objectName: "decisionCard.commandText"
                x: 10
                y: 8
                width: parent.width - 20
                text: decision.command
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                color: Theme.ink
                font.family: "monospace"
                font.pixelSize: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        AccessibleText {
            objectName: "decisionCard.cwd"
            visible: decision.hasCwd
            width: parent.width
            text: decision.cwd
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Repeater {
            model: decision.questions
            delegate: DecisionQuestion {
                required property var modelData
                width: body.width
                question: modelData
                card: decision
                enabled: !decision.answering
            }
        }

        Row {
            objectName: "decisionCard.error"
            visible: decision.error !== ""
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                symbol: "exclamationmark.circle"
                color: Theme.danger
            }
            AccessibleText {
                width: body.width - 20
                text: decision.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.danger
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }

        Row {
            objectName: "decisionCard.waiting"
            visible: decision.answering
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                symbol: "checkmark"
                color: Theme.secondary
            }
            AccessibleText {
                text: "Reply sent · Waiting for confirmation"
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }

        Item {
            visible: !decision.answering && decision.kind === "question"
            width: parent.width
            height: sendReply.implicitHeight
            PrimaryButton {
                id: sendReply
                objectName: "decisionCard.send"
                anchors.right: parent.right
                text: "Send reply"
                enabled: decision.canSend
                onClicked: decision.send()
            }
        }

        Flow {
            objectName: "decisionCard.choices"
            visible: !decision.answering && decision.kind !== "question"
            width: parent.width
            spacing: 8
            Repeater {
                model: decision.choices
                delegate: SecondaryButton {
                    required property var modelData
                    objectName: "decisionCard.choice"
                    text: modelData.label
                    onClicked: decision.choose(modelData.id)
                }
            }
        }
    }
}
