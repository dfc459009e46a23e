import QtQuick
import Marl

// A section title of the chat search palette.
Text {
    leftPadding: 10
    rightPadding: 10
    topPadding: 8
    bottomPadding: 5
    textFormat: Text.PlainText
    color: Theme.secondary
    font.family: Theme.fontFamily
    font.pixelSize: 12
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
