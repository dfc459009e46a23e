pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Marl
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The coding changes of one session, turn by turn, with "Restore files…" for the latest turn.
// Made for one showing: it opens when created, and its own first load stops when it closes.
Popup {
    id: sheet
    objectName: "codingChanges"
    property alias conversationKey: changes.conversationKey

    parent: T.Overlay.overlay
    anchors.centerIn: T.Overlay.overlay
    width: 610
    height: 480
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape
    onOpened: changes.open()
    onClosed: changes.close()
    Component.onCompleted: open()

    CodingChangesModel {
        id: changes
    }

    // A row of the turn menu, its own component: an id inside the sheet's deferred content would
    // make that content be made at once.
    component TurnRow: ItemDelegate {
        id: turnRow
        required property string modelData
        required property int index
        width: ListView.view ? ListView.view.width : 0
        highlighted: ListView.view ? ListView.view.currentIndex === index : false
        Accessible.name: turnRow.modelData
        contentItem: Text {
            text: turnRow.modelData
            textFormat: Text.PlainText
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        radius: 12
        color: Theme.raised
        border.width: 1
        border.color: Theme.line
    }

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            AccessibleText {
                heading: true
                text: "Coding changes"
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Item {
                Layout.fillWidth: true
            }
            SecondaryButton {
                objectName: "codingChanges.done"
                text: "Done"
                onClicked: sheet.close()
            }
        }

        AccessibleText {
            objectName: "codingChanges.title"
            Layout.fillWidth: true
            text: changes.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        AccessibleText {
            objectName: "codingChanges.noTurns"
            visible: changes.noTurns
            text: "Changes appear after the first coding turn."
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        RowLayout {
            visible: changes.hasReview && !changes.noTurns
            spacing: 8
            AccessibleText {
                text: "Turn"
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            ComboBox {
                objectName: "codingChanges.turn"
                FocusRing { cornerRadius: 6 }
                Layout.preferredWidth: 280
                model: changes.turnLabels
                currentIndex: changes.selectedIndex
                enabled: !changes.loading
                font.family: Theme.fontFamily
                font.pixelSize: 13
                Accessible.name: "Turn"
                onActivated: index => changes.pick(index)
                // A turn's label quotes the session: its rows show it as plain text.
                delegate: TurnRow {}
                // Drawn here rather than by the style's image, in the sheet's own colours.
                indicator: SymbolIcon {
                    x: parent.width - width - 10
                    y: (parent.height - height) / 2
                    width: 12
                    height: 12
                    symbol: "chevron.down"
                    color: Theme.secondary
                }
                background: Rectangle {
                    implicitHeight: 30
                    radius: 6
                    color: Theme.raised
                    border.width: 1
                    border.color: Theme.strongLine
                }
            }
        }

        AccessibleText {
            objectName: "codingChanges.notReady"
            visible: changes.notReadyText !== ""
            Layout.fillWidth: true
            text: changes.notReadyText
            wrapMode: Text.Wrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        Rectangle {
            visible: changes.showsDiff
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.sunken
            border.width: 1
            border.color: Theme.line
            radius: 6

            // Sized by the diff's own width and height, so it scrolls both ways.
            ScrollView {
                objectName: "codingChanges.diffArea"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                visible: changes.diff !== ""
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOn
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                TextEdit {
                    objectName: "codingChanges.diff"
                    padding: 8
                    text: changes.diff
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.NoWrap
                    color: Theme.ink
                    selectionColor: Theme.accent
                    font.family: "monospace"
                    font.pixelSize: 11
                }
            }

            AccessibleText {
                objectName: "codingChanges.noChanges"
                visible: changes.diff === ""
                anchors.centerIn: parent
                text: "No file changes."
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }

        AccessibleText {
            objectName: "codingChanges.recovered"
            visible: changes.recoveredNote
            text: "Recovered after a disconnect. Review only."
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }

        AccessibleText {
            objectName: "codingChanges.truncated"
            visible: changes.truncatedNote
            text: "Showing the first part of this diff."
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }

        Item {
            visible: !changes.showsDiff
            Layout.fillHeight: true
        }

        AccessibleText {
            objectName: "codingChanges.error"
            visible: changes.error !== ""
            Layout.fillWidth: true
            text: changes.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            SecondaryButton {
                objectName: "codingChanges.refresh"
                text: "Refresh"
                enabled: !changes.loading
                onClicked: changes.refresh()
            }
            BusyIndicatorSmall {
                objectName: "codingChanges.progress"
                visible: changes.loading
            }
            Item {
                Layout.fillWidth: true
            }
            SecondaryButton {
                objectName: "codingChanges.restore"
                visible: changes.canRestore
                text: "Restore files…"
                enabled: !changes.loading
                onClicked: changes.askToRestore()
            }
        }
    }

    Popup {
        id: alert
        objectName: "codingChanges.confirm"
        parent: T.Overlay.overlay
        anchors.centerIn: T.Overlay.overlay
        width: 380
        modal: true
        focus: true
        padding: 20
        visible: changes.confirm
        closePolicy: Popup.CloseOnEscape
        onClosed: changes.cancelRestore()

        background: Rectangle {
            radius: 12
            color: Theme.raised
            border.width: 1
            border.color: Theme.strongLine
        }

        contentItem: ColumnLayout {
            spacing: 12
            AccessibleText {
                Layout.fillWidth: true
                text: "Restore files in this workspace?"
                wrapMode: Text.Wrap
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            AccessibleText {
                Layout.fillWidth: true
                text: "Return working files to their state before the latest turn. The conversation and Git commits stay available."
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 10
                Item {
                    Layout.fillWidth: true
                }
                SecondaryButton {
                    objectName: "codingChanges.confirmCancel"
                    text: "Cancel"
                    onClicked: changes.cancelRestore()
                }
                DestructiveButton {
                    objectName: "codingChanges.confirmRestore"
                    text: "Restore files"
                    onClicked: changes.confirmRestore()
                }
            }
        }
    }
}
