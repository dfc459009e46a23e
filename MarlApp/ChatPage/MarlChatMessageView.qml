pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// One message of the open chat: the user's as a bubble at the trailing edge; the assistant's as a
// full-width column of its text, task cards, attachments, saved notes, sources and notices, with
// a copy button once the reply is finished. What shows comes from the row's `parts`.
Item {
    id: message
    objectName: "chat.message"
    required property var parts
    required property ChatPageModel page
    readonly property bool user: parts.user === true
    implicitHeight: user ? userColumn.height : assistantColumn.height
    // One entry of the transcript's list, named by who speaks.
    Accessible.role: Accessible.ListItem
    Accessible.name: user ? "You" : "Marl"
    height: implicitHeight

    // Lays the message out now rather than in the next frame's layout pass: a height that changes
    // there asks the software renderer for a second frame (the transcript calls this as each piece
    // of a reply arrives).
    function layOut() {
        replyBody.layOut()
        assistantColumn.forceLayout()
        userColumn.forceLayout()
    }

    Column {
        id: userColumn
        visible: message.user
        anchors.right: parent.right
        width: Math.min(560, message.width - 64)
        spacing: 6

        ChatAttachmentStrip {
            visible: message.parts.attachments.length > 0
            anchors.right: parent.right
            width: Math.min(implicitWidth, parent.width)
            attachments: message.parts.attachments
        }
        Rectangle {
            visible: message.user && message.parts.text !== ""
            anchors.right: parent.right
            width: Math.min(parent.width, userText.implicitWidth + 36)
            height: userText.height + 24
            radius: 20
            color: Theme.hover
            TextEdit {
                id: userText
                objectName: "chat.userText"
                x: 18
                y: 12
                width: Math.min(implicitWidth, userColumn.width - 36)
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                // Only the user's own words: a reply's Markdown source is read from its body.
                text: message.user ? message.parts.text : ""
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
                color: Theme.ink
                selectionColor: Theme.selection
                selectedTextColor: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
        }
    }

    Column {
        id: assistantColumn
        visible: !message.user
        width: parent.width
        spacing: 16

        ChatMessageBody {
            id: replyBody
            objectName: "chat.replyBody"
            visible: message.parts.text !== "" && !message.parts.folded
            width: parent.width
            text: visible ? message.parts.text : ""
            hostHandlesConnectLinks: true
            onConnectLinkActivated: (link) => message.page.activateLink(link)
        }

        Column {
            id: earlier
            objectName: "chat.earlierResponse"
            visible: message.parts.text !== "" && message.parts.folded
            width: parent.width
            spacing: 8
            property bool open: false
            ActionButton {
                hoverEnabled: true
                // What a message does not show is not in a reader's tree either.
                Accessible.ignored: !visible
                Accessible.name: "Earlier response"
                onClicked: earlier.open = !earlier.open
                contentItem: Row {
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        symbol: "chevron.right"
                        rotation: earlier.open ? 90 : 0
                        color: Theme.secondary
                    }
                    Text {
                        text: "Earlier response"
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
            }
            ChatMessageBody {
                visible: earlier.open
                width: parent.width
                text: visible ? message.parts.text : ""
                hostHandlesConnectLinks: true
                onConnectLinkActivated: (link) => message.page.activateLink(link)
            }
        }

        Repeater {
            model: message.parts.tasks
            delegate: Loader {
                id: card
                required property var modelData
                width: assistantColumn.width
                source: modelData.provider === "workspace" ? "WorkspaceChatTaskCard.qml" : "MarlComputerTaskView.qml"
                onLoaded: {
                    if (card.modelData.provider === "workspace")
                        item.page = message.page
                    item.kind = card.modelData.kind
                    item.taskId = card.modelData.taskId
                    item.provider = card.modelData.provider
                }
            }
        }

        ChatAttachmentStrip {
            visible: message.parts.attachments.length > 0
            width: Math.min(implicitWidth, parent.width)
            attachments: message.parts.attachments
        }

        ChatNoteChoiceList {
            visible: message.parts.noteChoices.length > 0
            width: parent.width
            choices: message.parts.noteChoices
        }

        ChatDatedNoteRows {
            visible: message.parts.noteForm === "rows"
            width: parent.width
            notes: visible ? message.parts.notes : []
        }

        ChatNoteChip {
            visible: message.parts.noteForm === "chip"
            note: visible ? message.parts.notes[0] : ({})
            dateLabel: message.parts.chipDate
        }

        Column {
            visible: message.parts.sources.length > 0
            width: parent.width
            spacing: 6
            Repeater {
                model: message.parts.sources
                delegate: ActionButton {
                    id: source
                    required property var modelData
                    objectName: "chat.source"
                    width: Math.min(implicitWidth, assistantColumn.width)
                    hoverEnabled: true
                    Accessible.name: modelData.label
                    onClicked: message.page.activateLink(modelData.url)
                    FocusRing { cornerRadius: 3 }
                    contentItem: Row {
                        spacing: 4
                        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; width: 11; height: 11; symbol: "arrow.up.right"; color: Theme.accent }
                        Text {
                            width: Math.min(implicitWidth, assistantColumn.width - 15)
                            text: source.modelData.label
                            textFormat: Text.PlainText
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            color: Theme.accent
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }

        Row {
            objectName: "chat.phoneNotice"
            visible: message.parts.phoneNotice
            spacing: 6
            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; width: 12; height: 12; symbol: "iphone"; color: Theme.secondary }
            Text {
                text: "Open this chat on your phone to view its cards or complete requested actions."
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }

        Text {
            objectName: "chat.interrupted"
            visible: message.parts.interrupted
            text: "Reply interrupted"
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        ActionButton {
            objectName: "chat.copyReply"
            visible: message.parts.copy
            Accessible.ignored: !visible
            width: 24
            height: 24
            hoverEnabled: true
            Accessible.name: "Copy reply"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Copy reply"
            onClicked: message.page.copyReply(message.parts.id)
            contentItem: Item { SymbolIcon { anchors.centerIn: parent; width: 12; height: 12; symbol: "square.on.square"; color: Theme.secondary } }
            FocusRing { cornerRadius: 4 }
        }
    }
}
