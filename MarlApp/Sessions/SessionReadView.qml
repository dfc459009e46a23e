import QtQuick
import Marl
import QtQuick.Controls.Basic

// A session the assistant socket does not carry, read through the service and kept fresh while it
// is shown, with the view-only bar and, where allowed, the ways to continue it here.
Item {
    id: view
    objectName: "sessionReadView"
    property alias conversationKey: reader.conversationKey
    property alias allowsControl: reader.allowsControl
    property alias projectPath: reader.projectPath
    property alias assistantName: conversation.assistantName
    readonly property SessionReadModel reader: reader

    // Reads only while shown: not while another body stands here or the window is closed.
    SessionReadModel {
        id: reader
        active: view.visible && view.Window.visibility !== Window.Hidden
    }

    SessionTranscript {
        id: conversation
        visible: reader.hasConversation
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: errorRow.visible ? errorRow.top : bar.top
        anchors.bottomMargin: 12
        transcript: reader.transcript
    }

    Column {
        objectName: "sessionReadView.loading"
        visible: reader.loading
        anchors.centerIn: conversation
        spacing: 10
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
        }
        AccessibleText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Loading messages…"
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    Row {
        id: errorRow
        objectName: "sessionReadView.errorRow"
        visible: reader.error !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: bar.top
        anchors.bottomMargin: 12
        spacing: 12
        AccessibleText {
            objectName: "sessionReadView.error"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, view.width - retryButton.width - 52)
            text: reader.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        SecondaryButton {
            id: retryButton
            objectName: "sessionReadView.retry"
            anchors.verticalCenter: parent.verticalCenter
            text: "Retry"
            onClicked: reader.retry()
        }
    }

    Item {
        id: bar
        objectName: "sessionReadView.bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.bottomMargin: 12
        height: Math.max(label.implicitHeight, trailing.implicitHeight)

        Row {
            id: label
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            SymbolIcon {
                width: 14
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                symbol: "eye"
                color: Theme.secondary
            }
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: "View only"
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }

        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Column {
                visible: reader.showsViewOnlyNote
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                AccessibleText {
                    objectName: "sessionReadView.closeNote"
                    anchors.right: parent.right
                    horizontalAlignment: Text.AlignRight
                    text: "To continue this same chat here, close it in the other app first."
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
                AccessibleText {
                    objectName: "sessionReadView.copyNote"
                    visible: reader.copyOffered
                    anchors.right: parent.right
                    horizontalAlignment: Text.AlignRight
                    text: "The other app's window will not show the copy's messages."
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            SecondaryButton {
                objectName: "sessionReadView.continueAsCopy"
                visible: reader.copyOffered
                anchors.verticalCenter: parent.verticalCenter
                enabled: reader.copyEnabled
                text: "Continue as a copy"
                onClicked: reader.continueAsCopy()
            }
            SecondaryButton {
                objectName: "sessionReadView.continueChat"
                visible: reader.showsContinueChat
                anchors.verticalCenter: parent.verticalCenter
                enabled: reader.continueChatEnabled
                text: "Continue chat"
                onClicked: reader.continueChat()
            }
        }
    }
}
