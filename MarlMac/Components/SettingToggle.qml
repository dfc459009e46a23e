import QtQuick
import Marl
import QtQuick.Controls.Basic

// A setting's title with a small switch at the far end.
Item {
    id: toggle
    property string title
    property bool isOn: false

    implicitHeight: Math.max(label.implicitHeight, control.implicitHeight)

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: control.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: toggle.title
        textFormat: Text.PlainText
        color: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: 13
        wrapMode: Text.WordWrap
    }
    Switch {
        id: control
        objectName: "settingToggle.switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        scale: 0.75
        checked: toggle.isOn
        onToggled: toggle.isOn = checked
        Accessible.name: toggle.title
    }
}
