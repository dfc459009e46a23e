import QtQuick
import Marl

// A link in running text that the keyboard reaches: a Tab stop of its own, opened by Return or
// Space, read as a link. A link inside rich text is reached by the mouse only.
ActionButton {
    id: link
    property string url

    Accessible.role: Accessible.Link
    Accessible.description: url
    hoverEnabled: true
    padding: 0
    font.family: Theme.fontFamily
    font.pixelSize: 13
    font.underline: true
    implicitWidth: contentItem.implicitWidth
    implicitHeight: contentItem.implicitHeight
    FocusRing { cornerRadius: 3 }
    contentItem: Text {
        text: link.text
        textFormat: Text.PlainText
        color: Theme.accent
        font: link.font
    }
    background: Item {}
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    onClicked: AppModel.openLink(link.url)
}
