import QtQuick
import QtQuick.Controls.Basic
import Marl

// What the tray icon opens: this Mac at a glance and the few actions that need no main window.
// While a required update blocks work it shows only the update notice.
Rectangle {
    id: root
    objectName: "menuBarPanel"
    MenuBarPanelModel { id: panelModel }
    // The panel's own window closes when a row brings the main window forward, or on Escape.
    signal dismissRequested()
    focus: true
    Keys.onEscapePressed: root.dismissRequested()
    Connections {
        target: panelModel
        function onDismissRequested() { root.dismissRequested() }
    }

    implicitWidth: panelModel.updateBlocks ? 290 : 320
    implicitHeight: (panelModel.updateBlocks ? notice.implicitHeight : body.implicitHeight) + 2 * (panelModel.updateBlocks ? 20 : 14)
    color: Theme.panel
    radius: 10
    border.width: 1
    border.color: Theme.line

    Column {
        id: notice
        objectName: "menuBar.updateNotice"
        visible: panelModel.updateBlocks
        x: 20
        y: 20
        width: 290 - 40
        spacing: 12
        AccessibleText {
            text: "Updating Marl"
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        AccessibleText {
            objectName: "menuBar.updateNotice.message"
            width: parent.width
            wrapMode: Text.WordWrap
            text: panelModel.updateMessage
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * 0.75
        }
        PrimaryButton {
            objectName: "menuBar.updateNotice.open"
            text: "Open Marl"
            onClicked: panelModel.showMainWindow()
        }
    }

    Column {
        id: body
        visible: !panelModel.updateBlocks
        x: 14
        y: 14
        width: 320 - 28
        spacing: 14

        Item {
            objectName: "menuBar.header"
            width: parent.width
            height: Math.max(mark.height, headerTexts.implicitHeight)
            MarlMarkView {
                id: mark
                anchors.verticalCenter: parent.verticalCenter
                size: 22
                color: Theme.ink
                animated: false
            }
            Column {
                id: headerTexts
                anchors.left: mark.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                AccessibleText {
                    text: "Marl"
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Row {
                    spacing: 5
                    Item {
                        width: 9
                        height: 9
                        anchors.verticalCenter: parent.verticalCenter
                        StatusDot {
                            objectName: "menuBar.header.dot"
                            anchors.centerIn: parent
                            scale: 9 / 14
                            color: Theme[panelModel.headerColor]
                        }
                    }
                    AccessibleText {
                        objectName: "menuBar.header.status"
                        anchors.verticalCenter: parent.verticalCenter
                        text: panelModel.headerStatus
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pointSize: 11.5 * 0.75
                    }
                }
            }
            QuietButton {
                objectName: "menuBar.header.open"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                text: ""
                Accessible.name: "Open Marl"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Open Marl"
                onClicked: panelModel.showPage("home")
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 15
                    height: 15
                    symbol: "macwindow"
                    color: Theme.ink
                }
            }
        }

        MenuBarComputerRow {
            visible: panelModel.computerShown
            width: parent.width
            panel: panelModel
        }
        MenuBarAwakeSection {
            width: parent.width
            panel: panelModel
        }
        MenuBarMeetingSection {
            visible: panelModel.meetingShown
            width: parent.width
            panel: panelModel
        }

        Column {
            objectName: "menuBar.waiting"
            visible: panelModel.decisions.length > 0
            width: parent.width
            spacing: 6
            AccessibleText {
                text: "Waiting for you"
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * 0.75
                font.weight: Font.DemiBold
            }
            Repeater {
                model: panelModel.decisions
                delegate: MenuBarRow {
                    id: decisionRow
                    required property var modelData
                    objectName: "menuBar.waiting.row"
                    width: parent.width
                    provider: modelData.provider
                    title: modelData.title
                    trailing: "Review"
                    trailingColor: Theme.accent
                    onClicked: () => panelModel.review(decisionRow.modelData.id)
                }
            }
        }

        Column {
            objectName: "menuBar.working"
            visible: panelModel.working.length > 0
            width: parent.width
            spacing: 6
            AccessibleText {
                text: "Working now"
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * 0.75
                font.weight: Font.DemiBold
            }
            Repeater {
                model: panelModel.working
                delegate: MenuBarRow {
                    id: sessionRow
                    required property var modelData
                    objectName: "menuBar.working.row"
                    width: parent.width
                    provider: modelData.provider
                    title: modelData.title
                    trailing: modelData.folder
                    trailingColor: Theme.secondary
                    onClicked: () => panelModel.openSession(sessionRow.modelData.key)
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.line
        }

        Item {
            width: parent.width
            height: openButton.implicitHeight
            QuietButton {
                id: openButton
                objectName: "menuBar.open"
                text: "Open Marl"
                onClicked: panelModel.showPage("home")
            }
            QuietButton {
                objectName: "menuBar.quit"
                anchors.right: parent.right
                text: "Quit"
                onClicked: panelModel.quit()
            }
        }
    }
}
