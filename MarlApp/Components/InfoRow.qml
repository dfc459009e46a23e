import QtQuick
import Marl

// A label and its value on one row; the value is selectable for copying.
Item {
    id: row
    property string label
    property string value
    property color valueColor: Theme.ink

    implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 12

    AccessibleText {
        id: labelText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        textFormat: Text.PlainText
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    TextEdit {
        id: valueText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.width - labelText.implicitWidth - 12)
        horizontalAlignment: TextEdit.AlignRight
        text: row.value
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: row.valueColor
        font.family: Theme.fontFamily
        font.pixelSize: 13
        // Read as the text it shows, beside its label; Qt leaves a read-only TextEdit unnamed.
        Accessible.role: Accessible.StaticText
        Accessible.name: row.value
    }
}
