pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic

// The open session: its header, the folder-approval hint and, below a divider, its conversation,
// its pending decisions, or why it cannot be reached.
Item {
    id: pane
    objectName: "sessionDetail"
    property SessionsPageModel page
    // An answered decision took the focus with it and the pane has no other control to give it.
    signal focusLeft()
    property DraftBook drafts
    property alias conversationKey: detail.conversationKey
    property alias projectPath: detail.projectPath

    SessionDetailModel {
        id: detail
        page: pane.page
        drafts: pane.drafts
    }

    Column {
        id: top
        width: parent.width

        Item {
            width: parent.width
            height: 64
            ProviderGlyph {
                id: glyph
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                provider: detail.provider || "claude"
                size: 30
            }
            Column {
                anchors.left: glyph.right
                anchors.leftMargin: 12
                anchors.right: trailing.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                AccessibleText {
                    objectName: "sessionDetail.title"
                    width: parent.width
                    text: detail.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    // Plain text is only in the accessibility tree with a role and a name (Qt 6.4);
                    // the header says whose decision is waiting.
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                AccessibleText {
                    objectName: "sessionDetail.subtitle"
                    width: parent.width
                    text: detail.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Theme.tertiary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Row {
                id: trailing
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Row {
                    visible: detail.awaitingReply
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5
                    SymbolIcon {
                        width: 12
                        height: 12
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "bubble.left"
                        color: Theme.warning
                    }
                    AccessibleText {
                        text: "Awaiting reply"
                        color: Theme.warning
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                    }
                }
                StatePill {
                    objectName: "sessionDetail.state"
                    visible: !detail.awaitingReply
                    anchors.verticalCenter: parent.verticalCenter
                    state: detail.state
                }
                SecondaryButton {
                    id: stopButton
                    objectName: "sessionDetail.stop"
                    visible: detail.stopVisible
                    enabled: !detail.stopping
                    anchors.verticalCenter: parent.verticalCenter
                    text: detail.stopLabel
                    leftPadding: 14
                    rightPadding: 14
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    onClicked: detail.stop()
                    contentItem: Row {
                        spacing: 6
                        // A filled square: the icon set draws outlines only.
                        Rectangle {
                            width: 9
                            height: 9
                            radius: 2
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.ink
                        }
                        AccessibleText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: stopButton.text
                            color: Theme.ink
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                    }
                }
                SecondaryButton {
                    objectName: "sessionDetail.changes"
                    visible: detail.hasChanges
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Changes"
                    onClicked: {
                        changesSheet.setSource("CodingChangesView.qml", {conversationKey: detail.conversationKey})
                        detail.viewChanges()
                    }
                }
                QuietButton {
                    objectName: "sessionDetail.reveal"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    enabled: detail.canReveal
                    opacity: enabled ? 1 : 0.4
                    Accessible.name: "Show the project in Files"
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    ToolTip.text: "Show the project in Files"
                    onClicked: detail.reveal()
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 15
                        height: 15
                        symbol: "folder"
                        color: Theme.secondary
                    }
                }
            }
        }

        TextEdit {
            objectName: "sessionDetail.trustHint"
            visible: detail.trustHint !== ""
            x: 20
            width: parent.width - 40
            bottomPadding: 10
            text: detail.trustHint
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.line
        }
    }

    Item {
        id: bodyArea
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ScrollView {
            id: cards
            objectName: "sessionDetail.inbox"
            KeyboardScroll.enabled: true
            visible: detail.decisions.length > 0 && detail.body !== "live"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: detail.body === "inbox" ? parent.height : Math.min(210, cardColumn.implicitHeight + 40)
            contentWidth: availableWidth
            Column {
                id: cardColumn
                x: 20
                y: 20
                width: cards.availableWidth - 40
                spacing: 16
                Repeater {
                    model: detail.inbox
                    delegate: DecisionCard {
                        required property string key
                        width: cardColumn.width
                        pendingId: key
                        focusHome: pane
                        onFocusLeft: pane.focusLeft()
                    }
                }
            }
        }

        // Made anew each time the body becomes the read view, so its loading starts over.
        Loader {
            id: readView
            objectName: "sessionDetail.read"
            active: detail.body === "read"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: cards.visible ? cards.top : parent.bottom
            source: "SessionReadView.qml"
        }
        Binding {
            target: readView.item
            when: readView.item !== null
            property: "conversationKey"
            value: detail.conversationKey
        }
        Binding {
            target: readView.item
            when: readView.item !== null
            property: "projectPath"
            value: detail.projectPath
        }
        Binding {
            target: readView.item
            when: readView.item !== null
            property: "assistantName"
            value: detail.assistantName
        }

        Column {
            objectName: "sessionDetail.waiting"
            visible: detail.body === "waiting"
            anchors.centerIn: parent
            spacing: 14
            BusyIndicator {
                visible: detail.opening
                running: visible
                anchors.horizontalCenter: parent.horizontalCenter
            }
            AccessibleText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: detail.opening ? "Opening this session…" : detail.waitingText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            SecondaryButton {
                objectName: "sessionDetail.tryAgain"
                visible: !detail.opening
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Try Again"
                onClicked: detail.tryAgain()
            }
        }

        SessionLiveConversation {
            visible: detail.body === "live"
            anchors.fill: parent
            detailModel: detail
        }
    }

    // The coding-changes sheet, made fresh each time it opens and dropped when it closes.
    Loader {
        id: changesSheet
    }
    Connections {
        target: changesSheet.item
        function onClosed() {
            changesSheet.source = ""
        }
    }
}
