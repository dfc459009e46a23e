import QtQuick
import QtQuick.Controls.Basic
import Marl

// Read-only, selectable text whose links act when clicked (through the model's link rule) and
// show their target while the pointer is over one. Plain unless a use gives escaped rich text and
// says `textFormat`.
TextEdit {
    id: edit
    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: Theme.ink
    font.family: Theme.fontFamily
    font.pixelSize: 14

    onLinkActivated: (link) => AppModel.activateLink(link)

    HoverHandler {
        cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
    ToolTip.visible: hoveredLink !== ""
    ToolTip.text: hoveredLink
}
