import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Marl

// One folder of the projects list: its name and path, and how many of its sessions run and live.
ActionButton {
    id: rowButton
    objectName: "projects.row"
    property var row: ({})
    property bool selected: false
    // The list is the one Tab stop and its arrows move the selection: a reader follows the selected
    // row as the focus while the list has it.
    property bool listFocused: false
    focusPolicy: Qt.NoFocus
    readonly property bool accessibleFocused: selected && listFocused

    topPadding: 9
    bottomPadding: 9
    leftPadding: 20
    rightPadding: 20
    hoverEnabled: true
    Accessible.role: Accessible.ListItem
    // Kept when a starting reader makes the button report itself a button.
    readonly property int accessibleRole: Accessible.ListItem
    Component.onCompleted: EnabledAccessibility.expose(rowButton)
    Accessible.name: row.name + ", " + row.displayPath + (row.running > 0 ? ", " + row.runningText : "") + ", " + row.liveText
    Accessible.selected: selected
    ToolTip.visible: hovered
    ToolTip.delay: 800
    ToolTip.text: row.path

    background: Rectangle {
        x: 10
        width: rowButton.width - 20
        radius: 8
        color: rowButton.selected ? Theme.selection : "transparent"
    }

    contentItem: RowLayout {
        spacing: 12
        SymbolIcon {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            symbol: "folder"
            color: Theme.secondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 12
            spacing: 4
            AccessibleText {
                objectName: "projects.row.name"
                Layout.fillWidth: true
                text: rowButton.row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            AccessibleText {
                objectName: "projects.row.path"
                Layout.fillWidth: true
                text: rowButton.row.displayPath
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }
        ColumnLayout {
            spacing: 4
            RowLayout {
                Layout.alignment: Qt.AlignRight
                visible: rowButton.row.running > 0
                spacing: 5
                Rectangle {
                    Layout.preferredWidth: 5
                    Layout.preferredHeight: 5
                    radius: 2.5
                    color: Theme.success
                }
                AccessibleText {
                    objectName: "projects.row.running"
                    text: rowButton.row.runningText
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
            AccessibleText {
                objectName: "projects.row.live"
                Layout.alignment: Qt.AlignRight
                text: rowButton.row.liveText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }
    }
}
