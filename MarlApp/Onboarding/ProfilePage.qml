pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The profile page: the account header, the local statistics, the account's computers and, last,
// every setting. Values and actions are the page model's.
Item {
    id: page
    objectName: "profilePage"

    ProfilePageModel { id: vm }
    readonly property alias pageModel: vm

    // The page opens with the focus on a heading: the first control would archive a computer or
    // stop this one's connection on a stray Return.
    property bool showsSettings: false
    readonly property Item arrivalFocus: showsSettings ? settingsBlock.heading : nameHeading

    // A pending request to show the settings: acted on once, on the next turn of the event loop.
    function scrollToSettingsIfAsked() {
        if (vm.takeScrollRequest()) {
            showsSettings = true
            nextTurn.restart()
        }
    }
    function scrollToSettings() {
        const target = Math.max(0, Math.min(settingsBlock.y + content.y, flick.contentHeight - flick.height))
        scroll.stop()
        scroll.to = target
        scroll.start()
    }
    Component.onCompleted: if (visible) scrollToSettingsIfAsked()
    onVisibleChanged: if (visible) scrollToSettingsIfAsked()
    // The scroll runs on the next turn of the event loop, not inside the change that asked for it.
    Timer {
        id: nextTurn
        interval: 0
        onTriggered: page.scrollToSettings()
    }
    Connections {
        target: AppModel
        function onSettingsScrollPendingChanged() {
            if (AppModel.settingsScrollPending)
                page.scrollToSettingsIfAsked()
        }
    }

    Flickable {
        id: flick
        objectName: "profile.scroll"
        KeyboardScroll.enabled: true
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 56
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        NumberAnimation on contentY {
            id: scroll
            running: false
            duration: 250
            easing.type: Easing.OutCubic
        }

        Column {
            id: content
            width: Math.min(760, flick.width - 56)
            x: (flick.width - width) / 2
            y: 28
            spacing: 28

            // ---- the account header ----
            Column {
                objectName: "profile.identity"
                width: parent.width
                topPadding: 8
                spacing: 10
                Avatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 120
                    hasUser: AppModel.hasUser
                    initials: AppModel.userInitials
                    displayName: AppModel.userDisplayName
                    image: AppModel.profileImage
                }
                FocusHeading {
                    id: nameHeading
                    objectName: "profile.name"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: vm.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                }
                AccessibleText {
                    objectName: "profile.email"
                    width: parent.width
                    visible: vm.email !== ""
                    horizontalAlignment: Text.AlignHCenter
                    text: vm.email
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }

            // ---- the statistics strip ----
            Rectangle {
                objectName: "profile.stats"
                width: parent.width
                height: statsRow.implicitHeight
                radius: 14
                color: Theme.raised
                border.width: 1
                border.color: Theme.line
                Row {
                    id: statsRow
                    width: parent.width
                    Repeater {
                        model: vm.statCells
                        Item {
                            id: cell
                            required property var modelData
                            required property int index
                            width: statsRow.width / 5
                            implicitHeight: cellColumn.implicitHeight + 32
                            height: implicitHeight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.label + ", " + modelData.value
                            Column {
                                id: cellColumn
                                anchors.centerIn: parent
                                width: parent.width - 8
                                spacing: 6
                                AccessibleText {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: cell.modelData.value
                                    textFormat: Text.PlainText
                                    color: Theme.ink
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 17
                                    font.weight: Font.Medium
                                }
                                AccessibleText {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: cell.modelData.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.secondary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12
                                }
                            }
                            Rectangle {
                                visible: cell.index < 4
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: 1
                                height: 36
                                color: Theme.line
                            }
                        }
                    }
                }
            }

            // ---- the account's computers ----
            Column {
                objectName: "profile.macs"
                width: parent.width
                spacing: 10
                AccessibleText {
                    heading: true
                    text: "Your computers"
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Card {
                    width: parent.width
                    padding: 6
                    AccessibleText {
                        objectName: "profile.macs.empty"
                        visible: vm.macRows.length === 0
                        width: parent.width
                        padding: 12
                        text: "No computers are linked yet."
                        color: Theme.tertiary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                    Repeater {
                        model: vm.macRows
                        Column {
                            id: macRow
                            required property var modelData
                            required property int index
                            width: parent.width
                            Item {
                                width: parent.width
                                implicitHeight: 24 + Math.max(macName.implicitHeight, 20)
                                height: implicitHeight
                                SymbolIcon {
                                    id: laptop
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 16
                                    height: 16
                                    symbol: "laptopcomputer"
                                    color: Theme.secondary
                                }
                                AccessibleText {
                                    id: macName
                                    anchors.left: laptop.right
                                    anchors.leftMargin: 12
                                    anchors.right: macState.left
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: macRow.modelData.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.ink
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13
                                }
                                Row {
                                    id: macState
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 12
                                    StatusDot {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 8
                                        height: 8
                                        color: Theme[macRow.modelData.dotColor]
                                    }
                                    AccessibleText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: macRow.modelData.status
                                        color: Theme.secondary
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 13
                                    }
                                    ActionButton {
                                        objectName: "profile.archive." + macRow.modelData.id
                                        visible: macRow.modelData.archivable
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 18
                                        height: 18
                                        hoverEnabled: true
                                        ToolTip.visible: hovered
                                        ToolTip.text: "Archive this old computer entry. Keep its saved history."
                                        Accessible.role: Accessible.Button
                                        Accessible.name: macRow.modelData.archiveLabel
                                        contentItem: SymbolIcon {
                                            symbol: "archivebox"
                                            color: Theme.secondary
                                        }
                                        onClicked: vm.chooseArchive(macRow.modelData.id)
                                    }
                                }
                            }
                            SettingsDivider { visible: macRow.index < vm.macRows.length - 1 }
                        }
                    }
                }
            }

            // ---- the settings ----
            ProfileSettings {
                id: settingsBlock
                objectName: "profile.settings"
                width: parent.width
                pageModel: vm
            }
        }
    }

    ConfirmDialog {
        id: archiveDialog
        objectName: "profile.archiveDialog"
        parent: T.Overlay.overlay
        title: "Archive this computer?"
        message: vm.archiveMessage
        actionTitle: "Archive"
        onAccepted: vm.confirmArchive()
        onClosed: vm.closeArchive()
    }
    Connections {
        target: vm
        function onArchiveChanged() {
            if (vm.archiveId !== "")
                archiveDialog.open()
            else
                archiveDialog.close()
        }
    }
}
