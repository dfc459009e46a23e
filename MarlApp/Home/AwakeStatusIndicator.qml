import QtQuick
import QtQuick.Controls.Basic
import Marl

// Lid-closed mode's phase on a tinted capsule; pressing it opens the lid-closed mode page.
ActionButton {
    id: indicator
    objectName: "home.awakeStatus"
    FocusRing { cornerRadius: height / 2 }
    HomeOverviewModel { id: vm }
    readonly property color tint: Theme[vm.awakeColor]

    hoverEnabled: true
    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    Accessible.role: Accessible.Button
    Accessible.name: "Lid-closed mode"
    Accessible.description: vm.awakeStatus
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: "Open lid-closed mode settings"
    onClicked: vm.showPage("awake")

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(indicator.tint.r, indicator.tint.g, indicator.tint.b, 0.09 * indicator.tint.a)
        opacity: indicator.pressed ? 0.7 : 1.0
    }
    Item {
        anchors.fill: parent
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                symbol: "macbook"
                color: indicator.tint
            }
            AccessibleText {
                objectName: "home.awakeStatus.label"
                anchors.verticalCenter: parent.verticalCenter
                text: "Lid-closed: " + vm.awakeStatus
                color: indicator.tint
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }
}
