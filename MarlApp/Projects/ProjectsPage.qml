pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Marl

// The projects page: this computer's project folders with search, the picked folder's detail
// beside them, and, once a session is opened from that detail, its conversation in their place.
Item {
    id: page
    objectName: "projectsPage"

    ProjectsPageModel {
        id: pageState
        onChooserFailed: folderDialog.open()
    }
    // For tests.
    property alias pageModel: pageState

    // The control that swapped the conversation and the directory went with the view it was in:
    // the shown view's first control takes the focus.
    function focusShown(view) {
        WindowFocus.later(view, () => {
            if (view.visible && WindowFocus.isLost(view))
                WindowFocus.focusFirst(view)
        })
    }

    // ---- the conversation view ----
    Item {
        id: conversation
        objectName: "projects.conversation"
        anchors.fill: parent
        visible: pageState.conversationKey !== ""
        onVisibleChanged: if (visible) page.focusShown(conversation)

        Item {
            id: backBar
            width: parent.width
            height: backButton.implicitHeight + 18
            QuietButton {
                id: backButton
                objectName: "projects.session.back"
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - 40)
                leftPadding: 8
                rightPadding: 10
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                text: pageState.conversationName
                Accessible.name: "Back to project, " + pageState.conversationName
                onClicked: pageState.back()
                contentItem: RowLayout {
                    spacing: 6
                    SymbolIcon {
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        symbol: "chevron.left"
                        color: Theme.ink
                    }
                    AccessibleText {
                        Layout.fillWidth: true
                        text: pageState.conversationName
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: Theme.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
            }
        }
        Rectangle {
            id: backDivider
            anchors.top: backBar.bottom
            width: parent.width
            height: 1
            color: Theme.line
        }
        // A fresh pane for each conversation.
        Repeater {
            model: pageState.conversationKey !== "" ? [pageState.conversationKey] : []
            delegate: SessionDetail {
                required property string modelData
                x: 0
                y: backDivider.y + 1
                width: conversation.width
                height: conversation.height - y
                conversationKey: modelData
                projectPath: pageState.conversationPath
                drafts: pageState.drafts
            }
        }
    }

    // ---- the directory ----
    Item {
        id: directory
        objectName: "projects.directory"
        anchors.fill: parent
        visible: pageState.conversationKey === ""
        onVisibleChanged: if (visible) {
            pageState.directoryAppeared()
            page.focusShown(directory)
        }
        Component.onCompleted: if (visible) pageState.directoryAppeared()

        PageHeader {
            id: header
            x: 28
            y: 28
            width: parent.width - 56
            title: "Projects"
            subtitle: "Your folders and the work happening in them."
            HistoryImportButton {}
            PrimaryButton {
                id: addButton
                objectName: "projects.addFolders"
                text: "Add folders"
                leftPadding: 14
                rightPadding: 14
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                onClicked: {
                    if (pageState.desktopChooser)
                        pageState.addFolders()
                    else
                        folderDialog.open()
                }
                contentItem: RowLayout {
                    spacing: 6
                    SymbolIcon {
                        Layout.preferredWidth: 13
                        Layout.preferredHeight: 13
                        symbol: "plus"
                        color: Theme.onPrimary
                    }
                    AccessibleText {
                        text: addButton.text
                        color: Theme.onPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
            }
        }
        Rectangle {
            id: headerDivider
            y: header.y + header.height + 28
            width: parent.width
            height: 1
            color: Theme.line
        }

        EmptyState {
            objectName: "projects.empty"
            visible: !pageState.hasProjects
            anchors.top: headerDivider.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            symbol: "folder.badge.plus"
            title: "Add your first project"
            message: "Choose a folder to start working with Claude or Codex."
        }

        Item {
            id: columns
            visible: pageState.hasProjects
            anchors.top: headerDivider.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            ProjectList {
                id: list
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: listDivider.visible ? listDivider.left : detailSlot.left
                pageModel: pageState
            }
            Rectangle {
                id: listDivider
                visible: pageState.selectedProject !== ""
                anchors.right: detailSlot.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 1
                color: Theme.line
            }
            Rectangle {
                id: detailSlot
                objectName: "projects.detailSlot"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: pageState.selectedProject !== "" ? 330 : 0
                color: Qt.rgba(Theme.sidebar.r, Theme.sidebar.g, Theme.sidebar.b, Theme.sidebar.a * 0.45)
                // A fresh detail for each folder, so its own state starts empty.
                Repeater {
                    model: pageState.selectedProject !== "" ? [pageState.selectedProject] : []
                    delegate: ProjectDetail {
                        id: detailPane
                        required property string modelData
                        width: detailSlot.width
                        height: detailSlot.height
                        path: modelData
                        onShowConversation: (key) => pageState.showConversation(key, detailPane.path)
                    }
                }
            }
        }
    }

    // Without the desktop's chooser: one folder at a time.
    FileChooser {
        id: folderDialog
        fileMode: FileChooser.Folder
        title: "Choose the project folders Claude and Codex may work in."
        acceptLabel: "Add"
        onAccepted: pageState.folderChosen(selectedFolder)
    }
}
