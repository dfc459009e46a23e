import QtQuick
import Marl

// A thematic break of a message body.
Item {
    signal linkClicked(string link) // a rule has no links; kept so every block content looks alike
    objectName: "chat.rule"
    implicitHeight: 9
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: Theme.line
    }
}
