pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The message entry at the foot of the chat: the chat's error with Discard and Retry, the
// attachment error, the input box (attachments, attach button, the field, the preparation spinner,
// send/stop) and the length notice. Every rule on what may be sent is the store's.
Item {
    id: composer
    objectName: "chat.composer"
    property ChatPageModel page
    readonly property var store: AppModel.chat
    implicitHeight: column.height
    height: implicitHeight

    Column {
        id: column
        x: (parent.width - width) / 2
        width: Math.min(740, composer.width - 72)
        spacing: 10

        Row {
            objectName: "chat.errorRow"
            visible: composer.store.error !== ""
            x: 12
            width: parent.width - 24
            spacing: 12
            TextEdit {
                objectName: "chat.errorText"
                width: parent.width - (retryButtons.visible ? retryButtons.width + 12 : 0)
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: composer.store.error
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            Row {
                id: retryButtons
                visible: composer.store.canRetry
                spacing: 12
                ActionButton {
                    objectName: "chat.discard"
                    Accessible.name: "Discard failed reply"
                    onClicked: composer.page.discard()
                    contentItem: Text { text: "Discard"; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 12 }
                }
                ActionButton {
                    objectName: "chat.retry"
                    Accessible.name: "Retry reply"
                    onClicked: composer.page.retry()
                    contentItem: Text {
                        text: "Retry reply"
                        color: Theme.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                    }
                }
            }
        }

        Row {
            objectName: "chat.attachmentErrorRow"
            visible: composer.store.attachmentError !== ""
            x: 12
            width: parent.width - 24
            spacing: 8
            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; width: 12; height: 12; symbol: "exclamationmark.circle"; color: Theme.warning }
            AccessibleText {
                objectName: "chat.attachmentError"
                width: parent.width - 40
                wrapMode: Text.Wrap
                text: composer.store.attachmentError
                color: Theme.warning
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            ActionButton {
                objectName: "chat.dismissAttachmentError"
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                Accessible.name: "Dismiss attachment error"
                onClicked: composer.store.dismissAttachmentError()
                contentItem: SymbolIcon { symbol: "xmark"; color: Theme.warning; width: 10; height: 10 }
            }
        }

        Rectangle {
            id: box
            objectName: "chat.inputBox"
            width: parent.width
            height: boxColumn.height + 18
            radius: 26
            color: Theme.raised
            border.width: 1
            border.color: composer.page.composing ? Theme.strongLine : Theme.line

            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 2
                anchors.bottomMargin: -2
                radius: parent.radius
                color: Qt.rgba(0, 0, 0, 0.035)
            }

            Column {
                id: boxColumn
                x: 10
                y: 9
                width: parent.width - 20
                spacing: 8

                Item {
                    visible: composer.store.attachments.length > 0
                    width: parent.width
                    height: strip.height + 6
                    ChatAttachmentStrip {
                        id: strip
                        objectName: "chat.composerAttachments"
                        x: 8
                        y: 6
                        width: parent.width - 16
                        attachments: composer.store.attachments
                        removable: true
                        onRemove: (attachmentId) => composer.store.removeAttachment(attachmentId)
                    }
                }

                Row {
                    width: parent.width
                    spacing: 12

                    ChatControlButton {
                        id: attach
                        objectName: "chat.attachFiles"
                        anchors.bottom: parent.bottom
                        width: 32
                        height: 32
                        enabled: composer.store.canAttach
                        help: "Attach files or images · Up to 3 files"
                        text: "Attach files or images"
                        onClicked: composer.choose()
                        contentItem: Item {
                            SymbolIcon { anchors.centerIn: parent; width: 17; height: 17; symbol: "paperclip"; color: attach.ink }
                        }
                    }

                    ComposerInput {
                        id: field
                        objectName: "chat.field"
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 5
                        width: parent.width - 32 - 32 - 24 - (spinner.visible ? 36 : 0)
                        text: composer.store.draft
                        placeholder: "Ask Marl…"
                        fontSize: 15
                        minimumHeight: 24
                        maximumHeight: 160
                        focusOnAppear: true
                        takesAttachments: true
                        canDropAttachments: composer.store.canAttach
                        onEdited: (text) => composer.store.draft = text
                        onSubmitted: composer.page.submit()
                        onPasteAttachments: (board) => composer.page.takePaste(board)
                        onAttachmentDragChanged: (active) => composer.page.droppingIntoEditor = active
                        onFocusedChanged: composer.page.composing = focused
                        Connections {
                            target: composer.page
                            function onComposingChanged() {
                                if (!composer.page.composing && field.focused)
                                    field.textArea.focus = false
                            }
                        }
                    }

                    BusyIndicatorSmall {
                        id: spinner
                        objectName: "chat.preparing"
                        visible: composer.store.preparingAttachments
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 9
                        Accessible.name: "Preparing attachments"
                    }

                    ActionButton {
                        id: send
                        objectName: "chat.send"
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 1
                        width: 32
                        height: 32
                        enabled: composer.page.sendEnabled
                        hoverEnabled: true
                        Accessible.name: composer.store.sending ? "Stop reply" : "Send message"
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: composer.store.sending ? "Stop reply" : "Send · Return (Shift+Return adds a new line)"
                        onClicked: composer.page.sendOrStop()
                        background: Rectangle {
                            radius: 16
                            color: composer.page.sendEnabled ? Theme.ink : Qt.alpha(Theme.secondary, 0.25)
                        }
                        contentItem: Item {
                            SymbolIcon {
                                anchors.centerIn: parent
                                width: 14
                                height: 14
                                symbol: composer.store.sending ? "stop.fill" : "arrow.up"
                                color: Theme.raised
                            }
                        }
                    }
                }
            }
        }

        AccessibleText {
            objectName: "chat.lengthNotice"
            visible: composer.page.overLimit
            x: 12
            text: "Message limit: 4,000 characters"
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    Shortcut {
        sequence: "Ctrl+Return"
        // Not from a page kept made while another shows.
        enabled: composer.page.sendEnabled && composer.visible
        onActivated: composer.page.sendOrStop()
    }

    function choose() {
        const context = composer.page.beginChoosing()
        if (Object.keys(context).length === 0)
            return
        chooser.context = context
        chooser.open()
    }

    FileChooser {
        id: chooser
        property var context: ({})
        title: "Attach files or images"
        acceptLabel: "Attach"
        fileMode: FileChooser.OpenFiles
        modal: false
        nameFilters: composer.store.supportedTypes
        onAccepted: composer.page.chosen(selectedFiles, context)
    }
}
