import QtQuick
import QtQuick.Controls.Basic
import Marl

// This Mac's name and link state on a capsule; the tooltip carries a failed fetch's message.
Rectangle {
    id: pill
    objectName: "connectionPill"
    HomeOverviewModel { id: vm }

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    radius: height / 2
    color: Theme.hover

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600
    ToolTip.text: vm.pillTooltip

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        StatusDot {
            objectName: "connectionPill.dot"
            anchors.verticalCenter: parent.verticalCenter
            color: Theme[vm.pillColor]
            pulsing: vm.pillPulsing
        }
        AccessibleText {
            objectName: "connectionPill.name"
            anchors.verticalCenter: parent.verticalCenter
            text: vm.pillName
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        AccessibleText {
            anchors.verticalCenter: parent.verticalCenter
            text: "·"
            color: Theme.tertiary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        AccessibleText {
            objectName: "connectionPill.status"
            anchors.verticalCenter: parent.verticalCenter
            text: vm.pillStatus
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }
}
