pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// A coding-workspace task a reply started: its goal and status, the assistant sessions credited,
// one line of detail, and the button that opens it in the page's inspector.
Rectangle {
    id: card
    property alias kind: vm.kind
    property alias taskId: vm.taskId
    property alias provider: vm.provider
    property alias page: vm.page
    objectName: "chat.task." + taskId
    implicitHeight: column.height + 32
    height: implicitHeight
    radius: 14
    color: Theme.sunken

    WorkspaceTaskCardModel { id: vm }

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10

        Row {
            width: parent.width
            spacing: 8
            SymbolIcon {
                objectName: "workspace.card.symbol"
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                symbol: vm.headerSymbol
                color: Theme[vm.headerTone]
            }
            AccessibleText {
                objectName: "workspace.card.title"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 14 - label.implicitWidth - 24 - 24
                text: vm.title
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            AccessibleText {
                id: label
                objectName: "workspace.card.label"
                anchors.verticalCenter: parent.verticalCenter
                text: vm.headerLabel
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
            ActionButton {
                objectName: "workspace.card.refresh"
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                enabled: vm.refreshEnabled
                opacity: enabled ? 1 : 0.45
                hoverEnabled: true
                Accessible.name: "Refresh Workspace task"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Refresh workspace task"
                onClicked: vm.refresh()
                contentItem: Item { SymbolIcon { anchors.centerIn: parent; width: 13; height: 13; symbol: "arrow.clockwise"; color: Theme.secondary } }
            }
        }

        AccessibleText {
            objectName: "workspace.card.error"
            visible: vm.error !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: vm.error
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
        AccessibleText {
            visible: vm.revisionLine !== ""
            text: vm.revisionLine
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }

        // One row when the credits fit side by side, else a column.
        Row {
            id: measure
            visible: false
            spacing: 14
            Repeater {
                model: vm.credits
                delegate: AccessibleText {
                    required property var modelData
                    text: modelData.name + "     " + modelData.role + (modelData.glyph ? "     " : "")
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }
        Grid {
            objectName: "workspace.card.credits"
            visible: vm.credits.length > 0
            columns: measure.implicitWidth <= column.width ? Math.max(1, vm.credits.length) : 1
            columnSpacing: 14
            rowSpacing: 4
            Repeater {
                model: vm.credits
                delegate: Row {
                    id: credit
                    required property var modelData
                    objectName: "workspace.card.credit"
                    spacing: 5
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.name + ", " + modelData.role
                    ProviderGlyph {
                        visible: credit.modelData.glyph
                        anchors.verticalCenter: parent.verticalCenter
                        provider: credit.modelData.provider
                        size: 14
                        Accessible.ignored: true
                    }
                    AccessibleText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: credit.modelData.name
                        color: Theme.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                    AccessibleText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: credit.modelData.role
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                    }
                }
            }
        }

        AccessibleText {
            objectName: "workspace.card.detail"
            visible: vm.detail !== ""
            width: parent.width
            text: vm.detail
            maximumLineCount: 3
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        ActionButton {
            objectName: "workspace.card.open"
            hoverEnabled: true
            Accessible.name: vm.actionText
            onClicked: if (card.page) card.page.openWorkspace(vm.kind, vm.taskId, vm.provider)
            contentItem: Row {
                spacing: 5
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; width: 12; height: 12; symbol: "sidebar.right"; color: Theme.accent }
                AccessibleText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.actionText
                    color: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
            }
        }
    }
}
