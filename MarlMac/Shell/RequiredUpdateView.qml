import QtQuick
import Marl

// Shown instead of everything else while a required update blocks work.
Item {
    objectName: "requiredUpdate"

    Column {
        anchors.centerIn: parent
        spacing: 18
        MarlMarkView {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 44
        }
        Text {
            objectName: "requiredUpdate.message"
            anchors.horizontalCenter: parent.horizontalCenter
            text: AppModel.updates.message
            textFormat: Text.PlainText
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }
}
