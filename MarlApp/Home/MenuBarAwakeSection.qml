import QtQuick
import Marl

// Lid-closed mode in one sentence, with one-click start, extend and turn-off buttons.
Rectangle {
    id: card
    objectName: "menuBar.awake"
    required property MenuBarPanelModel panel
    readonly property bool active: panel.awakeHighlighted

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: active ? Qt.rgba(Theme.awake.r, Theme.awake.g, Theme.awake.b, 0.12)
                  : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05)

    Column {
        id: column
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(status.implicitHeight, turnOff.implicitHeight)
            SymbolIcon {
                id: moon
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                symbol: card.active ? "moon.stars.fill" : "moon.stars"
                color: card.active ? Theme.awake : Theme.secondary
            }
            Column {
                id: status
                anchors.left: moon.right
                anchors.leftMargin: 8
                anchors.right: turnOff.visible ? turnOff.left : parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                AccessibleText {
                    text: "Lid-closed mode"
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                AccessibleText {
                    objectName: "menuBar.awake.subtitle"
                    width: parent.width
                    text: card.panel.awakeSubtitle
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pointSize: 11.5 * 0.75
                }
            }
            PanelButton {
                id: turnOff
                objectName: "menuBar.awake.turnOff"
                visible: card.panel.awakeMode !== "off"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Turn Off"
                onClicked: card.panel.turnOffAwake()
            }
        }
        Row {
            objectName: "menuBar.awake.quickStart"
            visible: card.panel.awakeMode === "off"
            spacing: 6
            PanelButton { objectName: "menuBar.awake.1h"; text: "1 h"; onClicked: card.panel.startAwake("timed", 3600) }
            PanelButton { objectName: "menuBar.awake.3h"; text: "3 h"; onClicked: card.panel.startAwake("timed", 10800) }
            PanelButton { objectName: "menuBar.awake.8h"; text: "8 h"; onClicked: card.panel.startAwake("timed", 28800) }
            PanelButton { objectName: "menuBar.awake.tasks"; text: "While tasks run"; onClicked: card.panel.startAwake("whileTasksRun", 0) }
        }
        Row {
            objectName: "menuBar.awake.extend"
            visible: card.panel.awakeMode === "timed"
            spacing: 6
            PanelButton { objectName: "menuBar.awake.plus1h"; text: "+1 h"; onClicked: card.panel.extendAwake(3600) }
            PanelButton { objectName: "menuBar.awake.plus4h"; text: "+4 h"; onClicked: card.panel.extendAwake(14400) }
        }
    }
}
