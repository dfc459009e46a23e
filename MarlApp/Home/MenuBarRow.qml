import QtQuick
import QtQuick.Controls.Basic
import Marl

// One decision or working session in the menu-bar panel: the assistant, a title and a trailing word.
ActionButton {
    FocusRing { cornerRadius: 6 }
    id: row
    property string provider: "claude"
    property string title
    property string trailing
    property color trailingColor: Theme.secondary

    hoverEnabled: true
    implicitHeight: 24
    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + trailing
    background: Rectangle {
        radius: 6
        color: row.pressed ? Theme.selection : (row.hovered ? Theme.hover : "transparent")
    }
    Item {
        anchors.fill: parent
        ProviderGlyph {
            id: glyph
            anchors.verticalCenter: parent.verticalCenter
            provider: row.provider
            size: 18
        }
        AccessibleText {
            anchors.left: glyph.right
            anchors.leftMargin: 8
            anchors.right: trailingText.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * 0.75
        }
        AccessibleText {
            id: trailingText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width * 0.4)
            text: row.trailing
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: row.trailingColor
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * 0.75
        }
    }
}
