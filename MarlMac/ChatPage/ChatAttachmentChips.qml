pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// A row of attachment names, with remove buttons when `removable`.
Flow {
    id: chips
    property var attachments: []
    property bool removable: false
    signal remove(string id)
    spacing: 6
    width: Math.min(implicitWidth, parent ? parent.width : implicitWidth)

    Repeater {
        model: chips.attachments
        delegate: Rectangle {
            id: chip
            required property var modelData
            objectName: "chat.attachment"
            width: chipRow.implicitWidth + 20
            height: 30
            radius: 8
            color: Theme.sunken
            border.color: Theme.line
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.modelData.name
                    elide: Text.ElideMiddle
                    width: Math.min(implicitWidth, 180)
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
                AbstractButton {
                    visible: chips.removable
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    Accessible.name: "Remove " + chip.modelData.name
                    onClicked: chips.remove(chip.modelData.id)
                    contentItem: SymbolIcon { symbol: "xmark"; color: Theme.secondary; width: 10; height: 10 }
                }
            }
        }
    }
}
