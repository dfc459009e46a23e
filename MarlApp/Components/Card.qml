import QtQuick
import Marl

// A raised rounded container; children go in its padded content area.
Rectangle {
    id: card
    property real padding: 16
    default property alias content: body.data

    implicitHeight: body.implicitHeight + 2 * padding
    radius: 14
    color: Theme.raised
    border.width: 1
    border.color: Theme.line

    Column {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: card.padding
    }
}
