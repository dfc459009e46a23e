import QtQuick
import Marl

// A short assistant text with inline Markdown. Only web, mail and connect links are links; the
// target shows while the pointer is over one.
LinkText {
    property string markdown

    text: InlineMarkdown.markdownWithLinkColor(markdown, Theme.accent)
    textFormat: Text.RichText
}
