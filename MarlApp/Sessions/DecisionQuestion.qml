pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic

// One question of a decision card: its prompt, its options and, when wanted, the reply field.
Column {
    id: block
    property var question: ({})
    property DecisionCardModel card

    objectName: "decisionCard.question"
    // Re-read the draft's state whenever it changes.
    readonly property int revision: card ? card.draftRevision : 0
    readonly property bool own: revision >= 0 && card !== null && card.isOwn(question.id)
    readonly property bool showsField: revision >= 0 && card !== null && card.showsField(question.id)
    spacing: 8

    LinkTextEdit {
        objectName: "decisionCard.prompt"
        width: parent.width
        text: block.question.title || ""
        textFormat: TextEdit.RichText // the model's escaped Markdown
        font.pixelSize: 15
        font.weight: Font.DemiBold
        Accessible.role: Accessible.StaticText
        Accessible.name: getText(0, length)
    }
    LinkTextEdit {
        objectName: "decisionCard.promptDetail"
        visible: (block.question.detail || "") !== ""
        width: parent.width
        text: block.question.detail || ""
        textFormat: TextEdit.RichText // the model's escaped Markdown
        color: Theme.secondary
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: getText(0, length)
    }

    Rectangle {
        visible: (block.question.options || []).length > 0
        width: parent.width
        height: options.implicitHeight
        radius: 10
        color: Theme.sunken
        border.width: 1
        border.color: Theme.line
        clip: true
        Column {
            id: options
            width: parent.width
            Repeater {
                model: block.question.options || []
                delegate: DecisionOptionRow {
                    required property var modelData
                    required property int index
                    width: options.width
                    title: modelData.label
                    detail: modelData.detail
                    selected: block.revision >= 0 && block.card.isSelected(block.question.id, modelData.label)
                    divided: index > 0
                    onClicked: block.card.pick(block.question.id, modelData.label)
                }
            }
            DecisionOptionRow {
                objectName: "decisionCard.writeOwn"
                visible: block.question.isOther === true
                width: options.width
                title: "Write my own reply"
                secondary: true
                selected: block.own
                divided: (block.question.options || []).length > 0
                onClicked: {
                    block.card.writeOwn(block.question.id)
                    reply.forceActiveFocus()
                }
            }
        }
    }

    Rectangle {
        visible: block.showsField
        width: parent.width
        height: reply.implicitHeight + 16
        radius: 8
        color: Theme.sunken
        border.width: 1
        border.color: reply.activeFocus || secret.activeFocus ? Theme.accent : Theme.strongLine
        TextArea {
            id: reply
            objectName: block.question.secret ? "decisionCard.secretReply" : "decisionCard.reply"
            visible: !block.question.secret
            x: 8
            y: 4
            width: parent.width - 16
            placeholderText: "Your reply"
            placeholderTextColor: Theme.tertiary
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: TextEdit.Wrap
            background: null
            Accessible.name: block.question.question || ""
            TabMovesOn.enabled: true
            Component.onCompleted: text = block.card ? block.card.text(block.question.id) : ""
            onTextChanged: if (block.card && activeFocus) block.card.setText(block.question.id, text)
            onActiveFocusChanged: if (activeFocus && block.card) block.card.focusQuestion(block.question.id)
        }
        TextField {
            id: secret
            objectName: "decisionCard.secretField"
            visible: block.question.secret === true
            x: 8
            y: 4
            width: parent.width - 16
            echoMode: TextInput.Password
            placeholderText: "Your reply"
            placeholderTextColor: Theme.tertiary
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
            background: null
            Accessible.name: block.question.question || ""
            Component.onCompleted: text = block.card ? block.card.text(block.question.id) : ""
            onTextEdited: if (block.card) block.card.setText(block.question.id, text)
        }
    }
}
