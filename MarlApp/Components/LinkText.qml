import QtQuick
import QtQuick.Controls.Basic
import Marl

// Text whose links act when clicked (through the model's link rule) and show their target while
// the pointer is over one. Plain unless a use gives escaped rich text and says `textFormat`.
AccessibleText {
    id: label
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.ink
    linkColor: Theme.accent
    font.family: Theme.fontFamily
    font.pixelSize: 13

    onLinkActivated: (link) => AppModel.activateLink(link)

    HoverHandler {
        cursorShape: label.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    ToolTip.visible: hoveredLink !== ""
    ToolTip.text: hoveredLink
}
