pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Marl

// The picked folder's pane: its name and path with a small actions menu, a button per assistant
// that opens its live session here or starts one, the isolated-session menu, why nothing can
// start, the folder's live sessions and its imported history.
Item {
    id: pane
    objectName: "projectDetail"
    property alias path: detail.path
    signal showConversation(string key)

    ProjectDetailModel {
        id: detail
        onShowConversation: (key) => pane.showConversation(key)
    }
    // For tests.
    property alias detailModel: detail
    onVisibleChanged: if (!visible) detail.disappeared()
    Component.onDestruction: detail.disappeared()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 20

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                SymbolIcon {
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    symbol: "folder"
                    color: Theme.accent
                }
                Item {
                    Layout.fillWidth: true
                }
                ActionButton {
                    id: actionsButton
                    objectName: "project.actions"
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: "Project actions"
                    hoverEnabled: true
                    onClicked: actionsMenu.open()
                    background: Rectangle {
                        radius: 6
                        color: actionsButton.pressed ? Theme.selection : (actionsButton.hovered ? Theme.hover : "transparent")
                    }
                    contentItem: SymbolIcon {
                        symbol: "ellipsis"
                        color: Theme.secondary
                    }
                    Menu {
                        id: actionsMenu
                        objectName: "project.actionsMenu"
                        x: actionsButton.width - width
                        y: actionsButton.height + 4
                        width: 200
                        background: ShellMenuBackground {
                            implicitWidth: 200
                            menuName: "Project actions"
                        }
                        ShellMenuItem {
                            objectName: "project.reveal"
                            text: "Show in Files"
                            visible: detail.revealAvailable
                            height: visible ? implicitHeight : 0
                            onTriggered: detail.reveal()
                        }
                        ShellMenuItem {
                            objectName: "project.remove"
                            text: "Remove from Marl"
                            visible: detail.saved
                            height: visible ? implicitHeight : 0
                            enabled: detail.removeEnabled
                            onTriggered: detail.remove()
                        }
                    }
                }
            }
            TextEdit {
                objectName: "project.name"
                Layout.fillWidth: true
                text: detail.name
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            TextEdit {
                objectName: "project.path"
                Layout.fillWidth: true
                text: detail.displayPath
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            // Two buttons that stay while their state changes.
            Repeater {
                model: 2
                delegate: ActionButton {
                    id: assistantButton
                    required property int index
                    readonly property var modelData: detail.assistants[index] || ({ provider: "", name: "", actionText: "", enabled: false })
                    objectName: "project.assistant." + modelData.provider
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 36
                    enabled: modelData.enabled
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.actionText
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    ToolTip.text: modelData.actionText
                    hoverEnabled: true
                    onClicked: detail.pressAssistant(modelData.provider)
                    background: ProjectAssistantButtonStyle {
                        pressed: assistantButton.pressed
                        enabledState: assistantButton.enabled
                        focused: assistantButton.visualFocus
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 7
                            ProviderGlyph {
                                anchors.verticalCenter: parent.verticalCenter
                                provider: assistantButton.modelData.provider
                                size: 18
                            }
                            AccessibleText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: assistantButton.modelData.name
                                color: Theme.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }
        }

        QuietButton {
            id: isolatedButton
            objectName: "project.isolated"
            visible: detail.isolatedShown
            enabled: detail.isolatedEnabled
            opacity: enabled ? 1 : 0.45
            text: "New isolated session"
            leftPadding: 10
            rightPadding: 10
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            ToolTip.visible: hovered
            ToolTip.delay: 800
            ToolTip.text: "Start from the last Git commit in a separate working folder."
            Accessible.role: Accessible.ButtonMenu
            onClicked: isolatedMenu.open()
            contentItem: RowLayout {
                spacing: 6
                AccessibleText {
                    text: isolatedButton.text
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                SymbolIcon {
                    Layout.preferredWidth: 11
                    Layout.preferredHeight: 11
                    symbol: "chevron.down"
                    color: Theme.secondary
                }
            }
            Menu {
                id: isolatedMenu
                objectName: "project.isolatedMenu"
                y: isolatedButton.height + 4
                width: 200
                background: ShellMenuBackground {
                    implicitWidth: 200
                    menuName: "New isolated session"
                }
                ShellMenuItem {
                    objectName: "project.isolated.claude"
                    text: "Claude Code"
                    onTriggered: detail.start("claude", true)
                }
                ShellMenuItem {
                    objectName: "project.isolated.codex"
                    text: "Codex"
                    onTriggered: detail.start("codex", true)
                }
            }
        }

        AccessibleText {
            objectName: "project.status"
            visible: detail.statusLine !== ""
            Layout.fillWidth: true
            text: detail.statusLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.line
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                AccessibleText {
                    text: "Live sessions"
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Item {
                    Layout.fillWidth: true
                }
                AccessibleText {
                    objectName: "project.liveCount"
                    text: String(detail.liveCount)
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }

            ScrollView {
                id: sessionsScroll
                objectName: "project.sessions"
                KeyboardScroll.enabled: true
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                clip: true

                Column {
                    width: sessionsScroll.availableWidth
                    spacing: 4
                    Repeater {
                        model: detail.sessions
                        delegate: ActionButton {
                            id: sessionRow
                            required property var modelData
                            objectName: "project.session"
                            width: sessionsScroll.availableWidth
                            topPadding: 10
                            bottomPadding: 10
                            leftPadding: 8
                            rightPadding: 8
                            hoverEnabled: true
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.help
                            ToolTip.visible: hovered
                            ToolTip.delay: 800
                            ToolTip.text: modelData.help
                            onClicked: detail.openSession(modelData.key)
                            background: Rectangle {
                                radius: 8
                                color: sessionRow.pressed ? Theme.selection : "transparent"
                            }
                            contentItem: RowLayout {
                                spacing: 10
                                ProviderGlyph {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.topMargin: 2
                                    provider: sessionRow.modelData.provider
                                    size: 18
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 5
                                    AccessibleText {
                                        objectName: "project.session.title"
                                        Layout.fillWidth: true
                                        text: sessionRow.modelData.title
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        color: Theme.ink
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 13
                                        font.weight: Font.Medium
                                    }
                                    AccessibleText {
                                        objectName: "project.session.state"
                                        text: sessionRow.modelData.stateLabel
                                        color: Theme.secondary
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 11
                                    }
                                }
                                SymbolIcon {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.topMargin: 4
                                    Layout.preferredWidth: 10
                                    Layout.preferredHeight: 10
                                    symbol: "chevron.right"
                                    color: Theme.tertiary
                                }
                            }
                        }
                    }
                    AccessibleText {
                        objectName: "project.noSessions"
                        visible: detail.sessions.length === 0
                        width: parent.width
                        topPadding: 8
                        text: "No connected sessions."
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                    ProjectHistorySection {
                        width: parent.width
                        path: pane.path
                        onChosen: (id) => detail.selectedHistory = id
                    }
                }
            }
        }
    }

    // The reader of the chosen imported conversation, made afresh for each entry and each user.
    Loader {
        id: readerLoader
        objectName: "project.historySheet"
        readonly property string key: detail.selectedHistory !== "" ? detail.selectedHistory + "\n" + detail.historyOwner : ""
        onKeyChanged: {
            source = ""
            if (key !== "")
                source = ViewCatalog.url("HistoryReader")
        }
        onLoaded: (readerLoader.item as HistoryReader).present(detail.selectedHistory, detail.historyOwner)
    }
    Connections {
        target: readerLoader.item as HistoryReader
        function onDismissed() {
            detail.selectedHistory = ""
        }
    }
}
