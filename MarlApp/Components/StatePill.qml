import QtQuick
import Marl

// A session's state as a small labelled pill.
Rectangle {
    id: pill
    property string state: "ready" // ready, busy, offline, setup, viewOnly

    readonly property var table: ({
        "ready": ["Ready", Theme.success, false],
        "busy": ["Working", Theme.accent, true],
        "offline": ["Closed", Theme.tertiary, false],
        "setup": ["Needs setup", Theme.warning, false],
        "viewOnly": ["View only", Theme.tertiary, false]
    })
    readonly property var entry: table[state] || table["offline"]

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: Theme.hover

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Item {
            width: 10
            height: 10
            anchors.verticalCenter: parent.verticalCenter
            StatusDot {
                anchors.centerIn: parent
                scale: 10 / 14
                color: pill.entry[1]
                pulsing: pill.entry[2]
            }
        }
        AccessibleText {
            objectName: "statePill.label"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.entry[0]
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
        }
    }
}
