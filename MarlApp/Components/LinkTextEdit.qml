import QtQuick
import QtQuick.Controls.Basic
import Marl

// Read-only, selectable rich text whose links act when clicked (through the model's link rule)
// and show their target while the pointer is over one.
TextEdit {
    id: edit
    textFormat: TextEdit.RichText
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
