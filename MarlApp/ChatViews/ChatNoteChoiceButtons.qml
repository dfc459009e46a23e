pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The saved notes a reply offers, one button each in the given order: the title (which gives way
// first when space is short), the relative day of a dated note and a star for a starred one.
// `choose` is emitted with the chosen note; this view knows nothing of the chat.
Column {
    id: group
    property var choices: []
    signal choose(var note)

    objectName: "chat.noteChoices"
    spacing: 8
    Accessible.role: Accessible.Grouping
    Accessible.name: "Note choices"

    ChatNoteChoiceModel {
        id: choiceModel
        choices: group.choices
    }

    Repeater {
        model: choiceModel
        delegate: SecondaryButton {
            id: choice
            required property var note
            required property string title
            required property string day
            required property bool starred
            required property string accessibleValue

            objectName: "chat.noteChoice"
            // Ideal width, but never wider than the column's room.
            width: group.width > 0 ? Math.min(implicitWidth, group.width) : implicitWidth
            implicitWidth: titleText.implicitWidth + extras.width + 28 + (extras.visible ? 6 : 0)
            text: choice.title
            hoverEnabled: true
            Accessible.name: "Use note: " + choice.title
            Accessible.description: choice.accessibleValue
            Accessible.onPressAction: group.choose(choice.note)
            ToolTip.visible: hovered
            ToolTip.delay: 800
            ToolTip.text: choice.title
            onClicked: group.choose(choice.note)

            contentItem: Item {}
            Item {
                x: 14
                width: parent.width - 28
                height: parent.height
                Text {
                    id: titleText
                    objectName: "chat.noteChoiceTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, parent.width - (extras.visible ? extras.width + 6 : 0))
                    text: choice.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                Row {
                    id: extras
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: dayText.visible || star.visible
                    spacing: 6
                    Text {
                        id: dayText
                        objectName: "chat.noteChoiceDay"
                        visible: choice.day !== ""
                        text: choice.day
                        textFormat: Text.PlainText
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                    SymbolIcon {
                        id: star
                        objectName: "chat.noteChoiceStar"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: choice.starred
                        width: 9
                        height: 9
                        symbol: "star.fill"
                        color: Theme.secondary
                    }
                }
            }
        }
    }
}
