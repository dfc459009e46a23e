pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// One meeting that is not being recorded: title, date and length, participants, banners,
// playback, the Notes and Transcript tabs and the actions. Built afresh per meeting id.
Item {
    id: detail
    objectName: "meetings.detail"
    required property string meetingId
    property alias detailModel: content
    property string tab: content.initialTab

    MeetingDetailModel {
        id: content
        meetingId: detail.meetingId
    }
    readonly property MeetingPlayer player: content.playback.player

    Column {
        id: header
        width: parent.width
        topPadding: 26
        bottomPadding: 14
        spacing: 14

        Row {
            x: 28
            width: parent.width - 56
            spacing: 12
            Column {
                width: parent.width - actions.width - 12
                spacing: 4
                MeetingTitleField {
                    width: parent.width
                    meeting: content
                }
                AccessibleText {
                    objectName: "meetings.dateLine"
                    text: content.dateLine
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
            Row {
                id: actions
                spacing: 8
                PrimaryButton {
                    id: askButton
                    objectName: "meetings.askMarl"
                    text: "Ask Marl"
                    implicitWidth: 104
                    enabled: content.askEnabled
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: "Open a Marl chat with this meeting attached. Marl can answer questions or hand the work to Claude or Codex."
                    onClicked: content.askMarl()
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 6
                            MarlMarkView {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 13
                                color: Theme.onPrimary
                            }
                            AccessibleText {
                                text: askButton.text
                                color: Theme.onPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
                ActionButton {
                    id: moreButton
                    objectName: "meetings.more"
                    implicitWidth: 30
                    implicitHeight: 30
                    Accessible.name: "More actions"
                    onClicked: moreMenu.open()
                    background: Rectangle {
                        radius: 15
                        color: Theme.hover
                    }
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            width: 16
                            height: 16
                            symbol: "ellipsis"
                            color: Theme.ink
                        }
                    }
                    Menu {
                        id: moreMenu
                        objectName: "meetings.more.menu"
                        y: moreButton.height + 4
                        x: moreButton.width - width
                        background: ShellMenuBackground { menuName: "More actions" }
                        ShellMenuItem {
                            objectName: "meetings.copyNotes"
                            text: "Copy Notes"
                            enabled: content.copyNotesEnabled
                            onTriggered: content.copyNotes()
                        }
                        ShellMenuItem {
                            objectName: "meetings.copyTranscript"
                            text: "Copy Transcript"
                            enabled: content.copyTranscriptEnabled
                            onTriggered: content.copyTranscript()
                        }
                        MenuSeparator {}
                        ShellMenuItem {
                            objectName: "meetings.export"
                            text: "Export as Markdown\u2026"
                            onTriggered: {
                                exportDialog.currentFile = content.exportUrl
                                exportDialog.open()
                            }
                        }
                        ShellMenuItem {
                            objectName: "meetings.reveal"
                            visible: content.showsReveal
                            height: visible ? implicitHeight : 0
                            text: "Show recording in Files"
                            onTriggered: content.revealRecording()
                        }
                        MenuSeparator {}
                        ShellMenuItem {
                            objectName: "meetings.deleteRecording"
                            visible: content.showsDeleteRecording
                            height: visible ? implicitHeight : 0
                            text: "Delete recording, keep notes\u2026"
                            onTriggered: confirmAudioDelete.open()
                        }
                        ShellMenuItem {
                            objectName: "meetings.delete"
                            text: "Delete Meeting\u2026"
                            onTriggered: confirmDelete.open()
                        }
                    }
                }
            }
        }
        Row {
            visible: content.attendees !== ""
            x: 28
            width: parent.width - 56
            spacing: 6
            SymbolIcon {
                y: 1
                width: 13
                height: 13
                symbol: "person.2"
                color: Theme.secondary
            }
            AccessibleText {
                objectName: "meetings.attendees"
                width: parent.width - 19
                text: content.attendees
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
        Repeater {
            model: content.banners
            delegate: MeetingBanner {
                required property var modelData
                objectName: "meetings.banner"
                x: 28
                width: header.width - 56
                text: modelData.text
                warning: modelData.warning
                working: modelData.working
                actionTitle: modelData.actionTitle
                onAction: content.bannerAction(modelData.index)
            }
        }
        MeetingPlaybackBar {
            objectName: "meetings.playbackBar"
            visible: detail.player !== null
            x: 28
            width: parent.width - 56
            height: visible ? 36 : 0
            player: detail.player
        }
        MeetingBanner {
            objectName: "meetings.playbackMessage"
            visible: content.playback.message !== ""
            x: 28
            width: parent.width - 56
            warning: true
            text: content.playback.message
        }
        Row {
            objectName: "meetings.tab"
            x: 28
            width: 220
            height: 28
            Repeater {
                model: [["notes", "Notes"], ["transcript", "Transcript"]]
                delegate: ActionButton {
                    id: segment
                    required property var modelData
                    objectName: "meetings.tab." + modelData[0]
                    width: 110
                    height: 28
                    checked: detail.tab === modelData[0]
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData[1]
                    onClicked: detail.tab = modelData[0]
                    background: Rectangle {
                        radius: 7
                        color: segment.checked ? Theme.selection : Theme.hover
                    }
                    contentItem: Text {
                        text: segment.modelData[1]
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: segment.checked ? Theme.ink : Theme.secondary
                        font.family: Theme.fontFamily
                        font.pointSize: 12.5 * 0.75
                        font.weight: segment.checked ? Font.DemiBold : Font.Normal
                    }
                }
            }
        }
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: Theme.line
    }
    NotesView {
        visible: detail.tab === "notes"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        meeting: content
    }
    TranscriptList {
        visible: detail.tab === "transcript"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        meeting: content
        canPlay: detail.player !== null
    }

    FileChooser {
        id: exportDialog
        objectName: "meetings.exportDialog"
        title: "Export as Markdown"
        acceptLabel: "Save"
        fileMode: FileChooser.SaveFile
        defaultSuffix: "md"
        nameFilters: ["Markdown (*.md)"]
        onAccepted: content.exportTo(selectedFile)
    }
    Dialog {
        id: confirmAudioDelete
        objectName: "meetings.confirmAudioDelete"
        anchors.centerIn: parent
        modal: true
        title: "Delete the audio recording?"
        AccessibleText {
            width: 320
            wrapMode: Text.Wrap
            text: "The notes and transcript will stay on this computer. Any audio waiting for transcription will also be removed."
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        footer: Item {
            implicitHeight: 56
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                SecondaryButton {
                    text: "Cancel"
                    onClicked: confirmAudioDelete.close()
                }
                DestructiveButton {
                    objectName: "meetings.confirmAudioDelete.delete"
                    text: "Delete recording"
                    onClicked: {
                        confirmAudioDelete.close()
                        content.deleteRecording()
                    }
                }
            }
        }
    }
    Dialog {
        id: confirmDelete
        objectName: "meetings.confirmDelete"
        anchors.centerIn: parent
        modal: true
        title: "Delete this meeting?"
        AccessibleText {
            width: 320
            wrapMode: Text.Wrap
            text: "Its files are removed from this computer. Any synced copy will also be deleted from your Marl account."
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        footer: Item {
            implicitHeight: 56
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                SecondaryButton {
                    text: "Cancel"
                    onClicked: confirmDelete.close()
                }
                DestructiveButton {
                    objectName: "meetings.confirmDelete.delete"
                    text: "Delete Meeting"
                    onClicked: {
                        confirmDelete.close()
                        content.deleteMeeting()
                    }
                }
            }
        }
    }
    // Leaving the page (the shell keeps it made, hidden) stops the playback as closing it does.
    onVisibleChanged: if (!visible) content.playback.clear()
    Component.onDestruction: content.playback.clear()
}
