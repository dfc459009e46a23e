import QtQuick
import QtQuick.Controls.Basic
import Marl

// A file attachment of a strip: its symbol, its name and size, and a remove button when the strip
// can remove attachments.
Rectangle {
    id: chip
    property string attachmentId
    property string name
    property string symbol: "doc.text"
    property string sizeText
    property bool removable: false
    signal removeClicked()

    objectName: "chat.attachmentChip"
    implicitWidth: content.implicitWidth + 8 + (removable ? 6 : 12)
    implicitHeight: content.implicitHeight + 16
    radius: 12
    color: Theme.hover
    border.width: 1
    border.color: Theme.line
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.name + ", " + chip.sizeText

    HoverHandler {
        id: chipHover
    }
    ToolTip.visible: chipHover.hovered && !removeButton.hovered
    ToolTip.delay: 800
    ToolTip.text: chip.name

    Row {
        id: content
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 34
            radius: 7
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
            Accessible.ignored: true
            SymbolIcon {
                objectName: "chat.attachmentSymbol"
                anchors.centerIn: parent
                width: 18
                height: 18
                symbol: chip.symbol
                color: Theme.accent
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(155, Math.max(nameText.implicitWidth, sizeLabel.implicitWidth))
            spacing: 3
            Text {
                id: nameText
                objectName: "chat.attachmentName"
                width: parent.width
                text: chip.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pointSize: 12.5 * 0.75
                font.weight: Font.Medium
            }
            Text {
                id: sizeLabel
                objectName: "chat.attachmentSize"
                text: chip.sizeText
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }

        ActionButton {
            id: removeButton
            objectName: "chat.attachmentRemove"
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.removable
            width: 24
            height: 28
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: "Remove " + chip.name
            Accessible.onPressAction: chip.removeClicked()
            ToolTip.visible: hovered
            ToolTip.delay: 800
            ToolTip.text: "Remove attachment"
            onClicked: chip.removeClicked()
            background: Item {}
            SymbolIcon {
                anchors.centerIn: parent
                width: 10
                height: 10
                symbol: "xmark"
                color: Theme.secondary
            }
        }
    }
}
