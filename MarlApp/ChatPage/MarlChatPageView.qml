import QtQuick
import QtQuick.Controls.Basic
import Marl

// The home page's chat: the history sidebar, the chat column (header, the welcome screen or the
// transcript with the composer, the terminal drawer) and the workspace inspector column. The
// page's state and rules live in ChatPageModel; this view lays them out.
Item {
    id: page
    objectName: "chatPage"

    readonly property ChatPageModel vm: pageModel

    ChatPageModel {
        id: pageModel
        // The page's window: the attached property of the model itself (no item) has none.
        active: page.Window.active
        shown: page.visible
        pageWidth: page.width
        pageHeight: page.height
    }

    // A shortcut works whether or not its item shows: only while the page is the one shown.
    Shortcut {
        sequence: "Ctrl+N"
        enabled: !AppModel.chat.sending && page.visible
        onActivated: pageModel.newChat()
    }
    Shortcut {
        sequence: "Ctrl+Alt+S"
        enabled: page.visible
        onActivated: pageModel.showingHistory = !pageModel.showingHistory
    }
    // Ctrl+` exists while the header's terminal toggle does.
    WorkspaceTerminalShortcut {
        window: pageModel.terminalAvailable && page.visible ? page.Window.window : null
        onToggled: pageModel.toggleTerminal()
    }

    Row {
        anchors.fill: parent

        Row {
            visible: pageModel.showingHistory
            height: parent.height
            Rectangle {
                width: 244
                height: parent.height
                color: Qt.alpha(Theme.sidebar, 0.55)
                ChatHistorySidebar {
                    objectName: "chat.history"
                    page: pageModel
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.topMargin: 22
                    anchors.bottomMargin: 12
                }
            }
            Rectangle {
                width: 1
                height: parent.height
                color: Theme.line
            }
        }

        Rectangle {
            id: chatColumn
            objectName: "chat.column"
            width: parent.width - (pageModel.showingHistory ? 245 : 0) - (pageModel.inspectorColumnShown ? 303 : 0)
            height: parent.height
            color: Theme.raised

            Column {
                anchors.fill: parent

                ChatHeader {
                    id: header
                    page: pageModel
                    width: parent.width
                    height: 52
                }

                Item {
                    id: body
                    width: parent.width
                    height: parent.height - header.height - (drawer.visible ? drawer.height : 0)

                    Flickable {
                        id: welcome
                        objectName: "home.overview"
                        visible: pageModel.empty
                        anchors.fill: parent
                        contentHeight: welcomeColumn.implicitHeight + 32
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; Accessible.name: "Overview"; Accessible.ignored: !visible }

                        Column {
                            id: welcomeColumn
                            width: welcome.width
                            spacing: 28
                            Item { width: 1; height: 28 - parent.spacing }
                            Column {
                                width: parent.width
                                spacing: 10
                                AccessibleText {
                                    heading: true
                                    objectName: "chat.greeting"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    text: pageModel.greeting
                                    color: Theme.ink
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 28
                                    font.weight: Font.DemiBold
                                }
                                AccessibleText {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    text: "What can Marl help you with?"
                                    color: Theme.secondary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 14
                                }
                            }
                            Loader {
                                width: parent.width
                                active: pageModel.empty
                                source: "ChatComposer.qml"
                                onLoaded: item.page = pageModel
                            }
                            HomeMacOverview {
                                x: (parent.width - width) / 2
                                width: Math.min(740, parent.width - 72)
                            }
                        }
                    }

                    Column {
                        visible: !pageModel.empty
                        anchors.fill: parent
                        ChatTranscript {
                            id: transcript
                            page: pageModel
                            width: parent.width
                            height: parent.height - composerHolder.height
                        }
                        Item {
                            id: composerHolder
                            width: parent.width
                            height: composerLoader.height + 36
                            Loader {
                                id: composerLoader
                                y: 12
                                width: parent.width
                                active: !pageModel.empty
                                source: "ChatComposer.qml"
                                onLoaded: item.page = pageModel
                            }
                        }
                    }

                    ChatDropOverlay {
                        anchors.fill: parent
                        visible: pageModel.dropOverlayShown
                    }

                    ChatAttachmentDropDelegate {
                        objectName: "chat.dropZone"
                        anchors.fill: parent
                        canDrop: AppModel.chat.canAttach
                        onTargetedChanged: pageModel.droppingAttachments = targeted
                        onAttach: (board) => pageModel.takePaste(board)
                    }
                }

                WorkspaceTerminalDrawer {
                    id: drawer
                    objectName: "workspace.terminal.drawer"
                    width: parent.width
                    visible: pageModel.drawerShown
                    session: pageModel.session
                    folder: pageModel.terminalFolder
                    availableHeight: page.height
                    onRestart: pageModel.restartTerminal()
                }
            }
        }

        Row {
            visible: pageModel.inspectorColumnShown
            height: parent.height
            Rectangle {
                width: 1
                height: parent.height
                color: Theme.line
            }
            ChatWorkspacePanel {
                objectName: "workspace.panel.column"
                page: pageModel
                width: 302
                height: parent.height
            }
        }
    }
}
