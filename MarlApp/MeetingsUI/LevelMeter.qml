import QtQuick
import Marl

// One track's level: its name, a bar filled by the level (at least a sliver) and "Off" while the
// track is not recorded.
Row {
    id: meter
    property string label
    property real fraction: 0
    property bool off: false
    property string accessibleName
    spacing: 8
    Accessible.role: Accessible.Indicator
    Accessible.name: accessibleName

    AccessibleText {
        width: 30
        anchors.verticalCenter: parent.verticalCenter
        text: meter.label
        textFormat: Text.PlainText
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
    }
    Rectangle {
        width: 140
        height: 6
        radius: 3
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.hover
        Rectangle {
            objectName: "levelMeter.fill"
            height: parent.height
            radius: 3
            width: Math.max(4, parent.width * meter.fraction)
            color: meter.off ? Theme.tertiary : Theme.accent
            Behavior on width { NumberAnimation { duration: 100 } }
        }
    }
    AccessibleText {
        visible: meter.off
        anchors.verticalCenter: parent.verticalCenter
        text: "Off"
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }
}
