import QtQuick
import QtQuick.Controls.Basic
import Marl

// The header's right-hand group: the lid-closed indicator, this computer's status (a pill on the
// welcome screen, else a button with the overview popover), Refresh conversation and About.
Row {
    id: group
    required property ChatPageModel page
    readonly property var store: AppModel.chat
    spacing: 14

    AwakeStatusIndicator {
        objectName: "chat.awakeIndicator"
        visible: !group.page.compactConnections
        anchors.verticalCenter: parent.verticalCenter
    }

    ConnectionPill {
        visible: group.page.empty
        anchors.verticalCenter: parent.verticalCenter
    }

    ActionButton {
        id: macButton
        objectName: "home.macStatus"
        visible: !group.page.empty
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: contentItem.implicitWidth + 20
        implicitHeight: contentItem.implicitHeight + 12
        hoverEnabled: true
        Accessible.name: "This computer"
        ToolTip.visible: hovered && !macPopup.visible
        ToolTip.delay: 600
        ToolTip.text: "Computer status, approvals, and sessions"
        onClicked: group.page.showingMac = !group.page.showingMac
        background: Rectangle { radius: height / 2; color: Theme.hover }
        contentItem: Row {
            leftPadding: 10
            spacing: 6
            StatusDot {
                objectName: "home.macStatus.dot"
                anchors.verticalCenter: parent.verticalCenter
                color: Theme[group.page.linkColor]
                pulsing: group.page.linkPulses
            }
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: "This computer"
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            AccessibleText {
                objectName: "home.macStatus.waiting"
                visible: !group.page.compactConnections && group.page.pendingDecisions > 0
                anchors.verticalCenter: parent.verticalCenter
                text: group.page.pendingDecisions + " waiting"
                color: Theme.warning
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 9
                height: 9
                symbol: "chevron.down"
                color: Theme.secondary
            }
        }

        FocusPopup {
            id: macPopup
            objectName: "home.macPopover"
            title: "This computer"
            // Modal without a dim, as a desktop popover: a press outside closes it and goes no
            // further, and the focus stays inside while it shows.
            dim: false
            x: macButton.width - width
            y: macButton.height + 6
            width: 600
            height: 600
            padding: 0
            visible: group.page.showingMac && !group.page.empty
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            onClosed: group.page.showingMac = false
            background: Rectangle { radius: 12; color: Theme.panel; border.color: Theme.line }
            Flickable {
                anchors.fill: parent
                KeyboardScroll.enabled: true
                clip: true
                contentHeight: macColumn.implicitHeight + 48
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; Accessible.name: "This computer" }
                Column {
                    id: macColumn
                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 20
                    Item {
                        width: parent.width
                        height: pill.height
                        AccessibleText {
                            anchors.verticalCenter: parent.verticalCenter
                            heading: true
                            text: macPopup.title
                            color: Theme.ink
                            font.family: Theme.fontFamily
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                        }
                        ConnectionPill { id: pill; anchors.right: parent.right }
                    }
                    HomeMacOverview { width: parent.width }
                }
            }
        }
    }

    ActionButton {
        objectName: "chat.refreshConversation"
        visible: !group.page.empty
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        enabled: !group.store.sending && !group.store.loadingMessages
        opacity: enabled ? 1 : 0.45
        hoverEnabled: true
        Accessible.name: "Refresh conversation"
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: "Refresh conversation"
        onClicked: group.page.refreshConversation()
        contentItem: Item { SymbolIcon { anchors.centerIn: parent; width: 14; height: 14; symbol: "arrow.clockwise"; color: Theme.secondary } }
    }

    ActionButton {
        id: about
        objectName: "chat.about"
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        hoverEnabled: true
        Accessible.name: "About Marl Chat"
        ToolTip.visible: hovered && !aboutPopup.visible
        ToolTip.delay: 600
        ToolTip.text: "About Marl Chat"
        onClicked: group.page.showingInfo = !group.page.showingInfo
        contentItem: Item { SymbolIcon { anchors.centerIn: parent; width: 14; height: 14; symbol: "info.circle"; color: Theme.secondary } }

        FocusPopup {
            id: aboutPopup
            objectName: "chat.aboutPopover"
            title: "About Marl Chat"
            dim: false
            x: about.width - width
            y: about.height + 6
            width: 290
            padding: 20
            visible: group.page.showingInfo
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            onClosed: group.page.showingInfo = false
            background: Rectangle { radius: 12; color: Theme.panel; border.color: Theme.line }
            contentItem: Column {
                spacing: 10
                AccessibleText {
                    width: 250
                    heading: true
                    text: "Your Marl conversations"
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                AccessibleText {
                    objectName: "chat.aboutText"
                    width: 250
                    wrapMode: Text.Wrap
                    text: "Chats use the same account and history as your phone. Voice and interactive cards are available in the phone app."
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }
    }
}
