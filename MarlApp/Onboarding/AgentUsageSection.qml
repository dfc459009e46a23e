pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic

// One assistant's usage limits: closed at first, loaded each time it is opened or refreshed.
Column {
    id: section
    required property string provider
    required property string executable
    spacing: 8

    AgentUsageSectionModel {
        id: usage
        provider: section.provider
        executable: section.executable
    }
    readonly property alias usageModel: usage

    Row {
        spacing: 10
        ActionButton {
            id: toggle
            objectName: "assistant." + section.provider + ".usage"
            hoverEnabled: true
            implicitWidth: contentItem.implicitWidth
            implicitHeight: contentItem.implicitHeight
            Accessible.role: Accessible.Link
            Accessible.name: usage.toggleTitle
            contentItem: Text {
                text: usage.toggleTitle
                textFormat: Text.PlainText
                color: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.underline: toggle.hovered
            }
            onClicked: usage.toggle()
        }
        ActionButton {
            objectName: "assistant." + section.provider + ".usageRefresh"
            visible: usage.expanded
            enabled: !usage.loading
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            hoverEnabled: true
            opacity: enabled ? 1 : 0.4
            ToolTip.visible: hovered
            ToolTip.text: "Refresh usage limits"
            Accessible.role: Accessible.Button
            Accessible.name: usage.refreshLabel
            contentItem: SymbolIcon { symbol: "arrow.clockwise"; color: Theme.secondary }
            onClicked: usage.refresh()
        }
    }

    Column {
        visible: usage.expanded
        width: Math.min(320, section.width)
        spacing: 10

        Row {
            objectName: "assistant." + section.provider + ".usageLoading"
            visible: usage.loading
            spacing: 6
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                running: usage.loading
            }
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Checking usage…"
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
        Repeater {
            model: usage.meters
            Column {
                id: meter
                required property var modelData
                width: parent.width
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.title + ", " + modelData.percentText
                Item {
                    width: parent.width
                    implicitHeight: title.implicitHeight
                    AccessibleText {
                        id: title
                        text: meter.modelData.title
                        textFormat: Text.PlainText
                        color: Theme.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                    AccessibleText {
                        anchors.right: parent.right
                        text: meter.modelData.percentText
                        color: Theme[meter.modelData.percentColor]
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 4
                    radius: 2
                    color: Theme.hover
                    Accessible.ignored: true
                    Rectangle {
                        width: parent.width * meter.modelData.barValue / 100
                        height: parent.height
                        radius: 2
                        color: Theme[meter.modelData.barColor]
                    }
                }
                AccessibleText {
                    visible: meter.modelData.resetText !== ""
                    text: meter.modelData.resetText
                    color: Theme.tertiary
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }
        Row {
            objectName: "assistant." + section.provider + ".usageMessage"
            visible: usage.message !== ""
            width: parent.width
            spacing: 6
            SymbolIcon {
                visible: usage.state === "unavailable"
                width: 13
                height: 13
                y: 1
                symbol: "questionmark.circle"
                color: Theme.secondary
            }
            AccessibleText {
                width: parent.width - 19
                text: usage.message
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
}
