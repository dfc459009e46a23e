import QtQuick
import QtQuick.Controls.Basic
import Marl

// A short assistant text with inline Markdown. Only web, mail and connect links are links; the
// target shows while the pointer is over one.
Text {
    id: label
    property string markdown
    signal connectLinkActivated(string link)

    text: InlineMarkdown.markdownWithLinkColor(markdown, Theme.accent)
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    color: Theme.ink
    linkColor: Theme.accent
    font.family: Theme.fontFamily
    font.pixelSize: 13

    onLinkActivated: (link) => {
        if (!InlineMarkdown.activatable(link))
            return
        if (link.toLowerCase().startsWith("marl:"))
            label.connectLinkActivated(link)
        else
            AppModel.openLink(link)
    }

    HoverHandler {
        cursorShape: label.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    ToolTip.visible: hoveredLink !== ""
    ToolTip.text: hoveredLink
}
