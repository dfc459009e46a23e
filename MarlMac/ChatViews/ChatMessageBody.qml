pragma ComponentBehavior: Bound
import QtQuick
import Marl

// A Markdown text (an assistant's reply, a transcript entry) drawn as stacked blocks: headings,
// paragraphs, code boxes, tables, rules, indented lists and quotes. The text is parsed again only
// when it changes. Links open in the browser; connect links are handed to the host.
Column {
    id: messageBody
    property string text
    signal connectLinkActivated(string link)

    objectName: "chat.messageBody"
    spacing: 0

    function activate(link: string) {
        if (!InlineMarkdown.activatable(link))
            return
        if (link.toLowerCase().startsWith("marl:"))
            messageBody.connectLinkActivated(link)
        else
            AppModel.openLink(link)
    }

    ChatMessageBodyModel {
        id: blocks
        text: messageBody.text
        linkColor: Theme.accent
    }

    Repeater {
        model: blocks
        delegate: ChatMessageBlock {
            width: messageBody.width
            onLinkClicked: (link) => messageBody.activate(link)
        }
    }
}
