pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Marl

// One imported conversation, read-only, with the one way to go on with it: open its live session,
// or resume it in a terminal. While a resume runs only "Close" (or Escape) ends the sheet, and
// it stops the resume first.
Popup {
    id: reader
    objectName: "historyReader"
    signal dismissed()

    function present(entryId: string, owner: string) {
        readerModel.entryId = entryId
        readerModel.owner = owner
        open()
        if (owner !== "")
            readerModel.load()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: T.Overlay.overlay
    width: 580
    height: 510
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape
    onClosed: {
        readerModel.close()
        dismissed()
    }

    HistoryReaderModel {
        id: readerModel
        onFinished: reader.close()
    }
    // For tests.
    property alias readerModel: readerModel

    background: Rectangle {
        radius: 12
        color: Theme.raised
        border.width: 1
        border.color: Theme.line
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        visible: readerModel.owner !== ""

        Row {
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                symbol: "clock"
                color: Theme.secondary
            }
            AccessibleText {
                objectName: "historyReader.provider"
                anchors.verticalCenter: parent.verticalCenter
                text: readerModel.providerName
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }
        // Selectable, at most three lines.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(titleEdit.contentHeight, titleMetrics.height * 3)
            clip: true
            FontMetrics {
                id: titleMetrics
                font: titleEdit.font
            }
            TextEdit {
                id: titleEdit
                objectName: "historyReader.title"
                width: parent.width
                text: readerModel.title
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
        }
        AccessibleText {
            objectName: "historyReader.folder"
            Layout.fillWidth: true
            text: readerModel.folder
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.line
        }

        ScrollView {
            id: messageScroll
            objectName: "historyReader.messages"
            KeyboardScroll.enabled: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            Column {
                width: messageScroll.availableWidth - 6
                spacing: 16
                AccessibleText {
                    objectName: "historyReader.excerpt"
                    visible: readerModel.shortened
                    width: parent.width
                    text: "This preview shows an excerpt of the conversation."
                    wrapMode: Text.Wrap
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                Repeater {
                    model: readerModel.messages
                    delegate: Column {
                        id: message
                        required property var modelData
                        objectName: "historyReader.message"
                        width: parent.width
                        spacing: 4
                        AccessibleText {
                            objectName: "historyReader.speaker"
                            text: message.modelData.speaker
                            color: Theme.secondary
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                        ChatMessageBody {
                            visible: message.modelData.markdown
                            width: parent.width
                            text: message.modelData.markdown ? message.modelData.text : ""
                        }
                        TextEdit {
                            objectName: "historyReader.plain"
                            visible: !message.modelData.markdown
                            width: parent.width
                            text: message.modelData.markdown ? "" : message.modelData.text
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            color: Theme.ink
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                        }
                    }
                }
                BusyIndicatorSmall {
                    objectName: "historyReader.loading"
                    visible: readerModel.loading
                }
            }
        }

        AccessibleText {
            objectName: "historyReader.resuming"
            visible: readerModel.resuming
            Layout.fillWidth: true
            text: "Opening the original session. Check Terminal for any prompts."
            wrapMode: Text.Wrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        AccessibleText {
            objectName: "historyReader.issue"
            visible: readerModel.issue !== ""
            Layout.fillWidth: true
            text: readerModel.issue
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        SecondaryButton {
            objectName: "historyReader.retry"
            visible: readerModel.retryShown
            text: "Try again"
            onClicked: readerModel.retry()
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.line
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SecondaryButton {
                objectName: "historyReader.close"
                text: "Close"
                onClicked: reader.close()
            }
            Item {
                Layout.fillWidth: true
            }
            BusyIndicatorSmall {
                visible: readerModel.resuming
            }
            PrimaryButton {
                objectName: "historyReader.primary"
                text: readerModel.primaryLabel
                enabled: readerModel.primaryEnabled
                onClicked: readerModel.resume()
            }
        }
    }
}
