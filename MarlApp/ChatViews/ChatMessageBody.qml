pragma ComponentBehavior: Bound
import QtQuick
import Marl

// A Markdown text (an assistant's reply, a transcript entry) drawn as stacked blocks: headings,
// paragraphs, code boxes, tables, rules, indented lists and quotes. The text is parsed again only
// when it changes. Links act through the model's link rule, except that a host which handles
// connect links itself (the chat transcript) receives them.
Column {
    id: messageBody
    property string text
    property bool hostHandlesConnectLinks: false
    signal connectLinkActivated(string link)

    objectName: "chat.messageBody"
    spacing: 0
    // A body with lists holds them, so a screen reader says how many items each has; without one,
    // its blocks are read as parts of what holds the body.
    Accessible.role: Accessible.Grouping
    Accessible.ignored: !blocks.hasList
    Component.onCompleted: ChatListAccessibility.expose(messageBody)

    // Places the blocks now rather than in the next frame's layout pass, where a height that
    // changes asks the software renderer for a second frame (one piece of a streamed reply can
    // end a code block and start the next one).
    function layOut() {
        for (let i = 0; i < blockRows.count; ++i) {
            const block = blockRows.itemAt(i) as ChatMessageBlock
            if (block)
                block.layOut()
        }
        forceLayout()
    }

    function activate(link: string) {
        if (messageBody.hostHandlesConnectLinks && InlineMarkdown.activatable(link)
                && link.toLowerCase().startsWith("marl:"))
            messageBody.connectLinkActivated(link)
        else
            AppModel.activateLink(link)
    }

    ChatMessageBodyModel {
        id: blocks
        text: messageBody.text
        linkColor: Theme.accent
    }

    Repeater {
        id: blockRows
        model: blocks
        delegate: ChatMessageBlock {
            width: messageBody.width
            onLinkClicked: (link) => messageBody.activate(link)
        }
    }
}
