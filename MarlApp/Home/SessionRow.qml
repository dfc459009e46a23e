import QtQuick
import QtQuick.Controls.Basic
import Marl

// One live session of this Mac; pressing it opens the session on the Sessions page.
ActionButton {
    id: row
    property var session: ({})
    property bool selected: false
    signal opened(string conversationKey)

    objectName: "sessionRow"
    FocusRing { cornerRadius: 10 }
    hoverEnabled: true
    implicitHeight: Math.max(glyph.height, texts.implicitHeight) + 16
    Accessible.role: Accessible.Button
    Accessible.name: session.accessibleName || ""
    onClicked: opened(session.key)

    background: Rectangle {
        radius: 10
        color: row.selected ? Theme.selection : (row.hovered ? Theme.hover : "transparent")
    }
    Item {
        id: content
        anchors.fill: parent
        ProviderGlyph {
            id: glyph
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            provider: row.session.provider || "claude"
            size: 26
        }
        Column {
            id: texts
            anchors.left: glyph.right
            anchors.leftMargin: 12
            anchors.right: pill.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            AccessibleText {
                objectName: "sessionRow.title"
                width: parent.width
                text: row.session.title || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pointSize: 13.5 * 0.75
                font.weight: Font.Medium
            }
            AccessibleText {
                objectName: "sessionRow.folder"
                width: parent.width
                text: row.session.folder || ""
                elide: Text.ElideMiddle
                maximumLineCount: 1
                color: Theme.tertiary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * 0.75
            }
        }
        StatePill {
            id: pill
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            state: row.session.state || "ready"
        }
    }
}
