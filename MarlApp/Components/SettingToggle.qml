import QtQuick
import Marl
import QtQuick.Controls.Basic

// A setting's title with a small switch at the far end.
Item {
    id: toggle
    property string title
    property bool isOn: false

    implicitHeight: Math.max(label.implicitHeight, control.implicitHeight)

    AccessibleText {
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
        checked: toggle.isOn
        padding: 0
        indicator: Rectangle {
            implicitWidth: 30
            implicitHeight: 18
            radius: height / 2
            color: control.checked ? Theme.accent : Theme.strongLine
            FocusRing { control: control; cornerRadius: parent.radius }
            Rectangle {
                x: control.checked ? parent.width - width - 2 : 2
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                radius: 7
                color: Theme.raised
            }
        }
        onToggled: toggle.isOn = checked
        Accessible.name: toggle.title
    }
}
