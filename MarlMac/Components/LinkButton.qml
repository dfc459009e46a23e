import QtQuick
import QtQuick.Controls.Basic
import Marl

// A link in running text that the keyboard reaches: a Tab stop of its own, opened by Return or
// Space, read as a link. A link inside rich text is reached by the mouse only.
ActionButton {
    id: link
    property url url

    Accessible.role: Accessible.Link
    Accessible.description: url.toString()
    hoverEnabled: true
    padding: 0
    font.family: Theme.fontFamily
    font.pixelSize: 13
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    FocusRing { cornerRadius: 3 }
    contentItem: Text {
        id: label
        text: link.text
        textFormat: Text.PlainText
        color: Theme.accent
        font: link.font
        Component.onCompleted: font.underline = true
    }
    background: Item {}
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    onClicked: AppModel.openLink(link.url)
}
