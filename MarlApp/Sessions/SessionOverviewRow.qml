import QtQuick
import Marl
import QtQuick.Controls.Basic

// One clickable session of an overview section.
ActionButton {
    id: row
    property var entry: ({})
    property bool divided: false
    signal open()

    objectName: "sessions.overviewRow"
    FocusRing { cornerRadius: 6; inside: true }
    hoverEnabled: true
    implicitHeight: content.implicitHeight + 22
    Accessible.role: Accessible.Button
    Accessible.name: row.entry.accessibleLabel || ""
    ToolTip.visible: hovered
    ToolTip.delay: 800
    ToolTip.text: row.entry.tooltip || ""
    onClicked: open()

    background: Item {
        SessionListButtonStyle {
            anchors.fill: parent
            anchors.margins: 1
            hovered: row.hovered
            pressed: row.pressed
        }
        Rectangle {
            visible: row.divided
            x: 58
            width: parent.width - 58
            height: 1
            color: Theme.line
        }
    }

    Item {
        id: content
        anchors.fill: parent
        implicitHeight: Math.max(32, texts.implicitHeight)
        Rectangle {
            id: tile
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 8
            color: Theme.hover
            ProviderGlyph {
                anchors.centerIn: parent
                provider: row.entry.provider || "claude"
                size: 21
                Accessible.ignored: true
            }
        }
        Column {
            id: texts
            anchors.left: tile.right
            anchors.leftMargin: 12
            anchors.right: chevron.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AccessibleText {
                objectName: "sessions.overviewRowTitle"
                width: parent.width
                text: row.entry.title || ""
                textFormat: Text.PlainText
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AccessibleText {
                objectName: "sessions.overviewRowDetails"
                width: parent.width
                text: row.entry.details || ""
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                elide: Text.ElideMiddle
            }
        }
        SymbolIcon {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            symbol: "chevron.right"
            color: Theme.secondary
        }
    }
}
