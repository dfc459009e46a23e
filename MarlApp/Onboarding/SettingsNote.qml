import QtQuick
import Marl

// A settings note: small, tertiary, wrapping.
AccessibleText {
    width: parent ? parent.width : 0
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    color: Theme.tertiary
    font.family: Theme.fontFamily
    font.pixelSize: 11
}
