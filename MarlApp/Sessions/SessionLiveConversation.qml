pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic

// The conversation the assistant socket carries for the open session: its transcript, then either
// the shelf of decisions it waits on or the follow-up composer.
Item {
    id: live
    objectName: "sessionDetail.live"
    required property SessionDetailModel detailModel
    readonly property bool showsShelf: detailModel.shelfDecisions.length > 0

    SessionTranscript {
        objectName: "sessionDetail.transcript"
        assistantName: live.detailModel.assistantName
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: live.showsShelf ? shelf.top : composer.top
        transcript: SessionTranscriptModel {
            followsLiveConversation: true
            viewOnly: false
        }
    }

    // Grows with its cards up to 64 % of the area, then scrolls.
    ScrollView {
        id: shelf
        objectName: "sessionDetail.shelf"
        visible: live.showsShelf
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(0.64 * live.height, contentHeight)
        contentWidth: availableWidth
        contentHeight: shelfColumn.implicitHeight + 24
        ScrollBar.vertical.policy: contentHeight > height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

        Column {
            id: shelfColumn
            y: 12
            width: Math.min(820, shelf.availableWidth - 40)
            x: (shelf.availableWidth - width) / 2
            spacing: 10
            Repeater {
                model: live.detailModel.shelf
                delegate: DecisionCard {
                    required property string key
                    width: shelfColumn.width
                    liveDecisionId: key
                    focusHome: live
                }
            }
        }
    }

    Item {
        id: composer
        objectName: "sessionDetail.composer"
        visible: !live.showsShelf
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: live.showsShelf ? 0 : fieldBox.height + 6 + 16

        FontMetrics {
            id: lineMetrics
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }

        Rectangle {
            id: fieldBox
            x: 20
            y: 6
            width: parent.width - 40 - 10 - sendButton.width
            // One to six lines, then the field scrolls.
            height: Math.min(field.implicitHeight, 6 * lineMetrics.height + field.topPadding + field.bottomPadding)
            radius: 16
            color: Theme.raised
            border.width: 1
            border.color: Theme.line
            FocusRing { control: field; cornerRadius: 16; anyFocus: true }

            ScrollView {
                id: fieldScroll
                anchors.fill: parent
                contentWidth: availableWidth

                TextArea {
                    id: field
                    objectName: "sessionDetail.followUp"
                    text: live.detailModel.draft
                    onTextChanged: live.detailModel.draft = text
                    placeholderText: live.detailModel.placeholder
                    placeholderTextColor: Theme.tertiary
                    enabled: live.detailModel.canSend
                    wrapMode: TextEdit.Wrap
                    color: Theme.ink
                    selectionColor: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 8
                    bottomPadding: 8
                    background: null
                    Accessible.name: placeholderText
                    TabMovesOn.enabled: true

                    // Return sends; Shift+Return starts a new line.
                    function submit(event: KeyEvent) {
                        if (event.modifiers & Qt.ShiftModifier) {
                            event.accepted = false;
                            return;
                        }
                        event.accepted = true;
                        live.detailModel.send();
                    }
                    Keys.onReturnPressed: event => submit(event)
                    Keys.onEnterPressed: event => submit(event)
                }
            }
        }

        ActionButton {
            id: sendButton
            objectName: "sessionDetail.send"
            FocusRing { cornerRadius: width / 2 }
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.bottom: fieldBox.bottom
            width: 34
            height: 34
            enabled: live.detailModel.sendEnabled
            opacity: enabled ? 1 : 0.4
            Accessible.role: Accessible.Button
            Accessible.name: "Send"
            onClicked: live.detailModel.send()
            background: Rectangle {
                radius: width / 2
                color: Theme.primaryFill
            }
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 15
                    height: 15
                    symbol: "arrow.up"
                    color: Theme.onPrimary
                }
            }
        }
    }
}
