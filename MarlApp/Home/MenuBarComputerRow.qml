import QtQuick
import Marl

// A computer-control task holds this Mac: its state and a way to stop it.
Item {
    id: rowItem
    objectName: "menuBar.computer"
    required property MenuBarPanelModel panel
    implicitHeight: stop.implicitHeight

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        StatusDot {
            anchors.verticalCenter: parent.verticalCenter
            color: rowItem.panel.computerActive ? Theme.warning : Theme.tertiary
        }
        AccessibleText {
            objectName: "menuBar.computer.label"
            anchors.verticalCenter: parent.verticalCenter
            text: rowItem.panel.computerActive ? "Using this computer" : "Computer use paused"
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * 0.75
            font.weight: Font.Medium
        }
    }
    PanelButton {
        id: stop
        objectName: "menuBar.computer.stop"
        anchors.right: parent.right
        text: "Stop"
        Accessible.name: "Stop computer use"
        onClicked: rowItem.panel.stopComputerUse()
    }
}
