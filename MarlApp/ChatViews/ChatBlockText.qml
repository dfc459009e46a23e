import QtQuick
import Marl

// The selectable, read-only text of one block of a message body. Links open on click.
TextEdit {
    id: edit
    property int pixelSize: 15
    property bool semibold: false
    property bool isHeading: false
    signal linkClicked(string link)

    // The rich text spaces every line 4 apart, the last one included; the space below the last
    // line is not part of the block.
    height: Math.max(0, implicitHeight - 4)
    readOnly: true
    selectByMouse: true
    persistentSelection: false
    activeFocusOnPress: true
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    color: Theme.ink
    selectionColor: Theme.accent
    selectedTextColor: Theme.onPrimary
    font.family: Theme.fontFamily
    font.pixelSize: edit.pixelSize
    font.weight: edit.semibold || edit.isHeading ? Font.DemiBold : Font.Normal
    Accessible.role: edit.isHeading ? Accessible.Heading : Accessible.StaticText

    onLinkActivated: (link) => edit.linkClicked(link)

    HoverHandler {
        cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
