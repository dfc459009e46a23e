import QtQuick
import Marl

// A label and, at the far end, a quiet button.
Item {
    id: row
    property string label
    property string buttonTitle
    property alias buttonName: button.objectName
    signal activated()
    width: parent ? parent.width : 0
    implicitHeight: Math.max(labelText.implicitHeight, button.implicitHeight)

    AccessibleText {
        id: labelText
        anchors.left: parent.left
        anchors.right: button.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    QuietButton {
        id: button
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: row.buttonTitle
        onClicked: row.activated()
    }
}
