import QtQuick
import QtQuick.Controls.Basic
import Marl

// What a saved-note chip and a row of dated notes share: a button whose label and look the
// caller gives, and whose click opens the note's preview in a popover. Each button keeps its own
// popover; its preview loads the note while it is open.
ActionButton {
    id: button
    property var note: ({})
    property string dateLabel
    readonly property bool previewing: popover.opened

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: "Saved note: " + (button.note.title || "")
    // A message without a saved note keeps its hidden chip out of a reader's tree.
    Accessible.ignored: !visible
    Accessible.description: button.dateLabel
    Accessible.onPressAction: popover.open()
    ToolTip.visible: hovered && !popover.opened
    ToolTip.delay: 800
    ToolTip.text: button.note.title || ""
    onClicked: popover.open()

    Popup {
        id: popover
        objectName: "chat.notePopover"
        y: button.height + 6
        // Esc closes it only while it holds the focus.
        focus: true
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            radius: 12
            color: Theme.panel
            border.width: 1
            border.color: Theme.strongLine
        }
        Loader {
            id: previewLoader
            // The preview exists only while the popover is open: closing it abandons the read.
            active: popover.visible
            sourceComponent: ChatNotePreview {}
        }
        // A loaded component cannot reach the button; the button hands it the note.
        Binding {
            target: previewLoader.item
            when: previewLoader.item !== null
            property: "note"
            value: button.note
        }
    }
}
