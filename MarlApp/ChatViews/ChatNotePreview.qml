import QtQuick
import Marl

// The content of a saved note's popover: asks the chat for the note's current copy while it is
// shown, and shows the card of what the chat holds for it. "Try again" reads the note again.
ChatNotePreviewCard {
    id: preview
    property var note: ({})

    reference: preview.note
    title: previewModel.title
    details: previewModel.details
    previewState: previewModel.state
    notice: previewModel.notice
    canRetry: previewModel.canRetry
    retryName: previewModel.retryName
    lines: previewModel.lines
    onRetry: previewModel.retry()

    ChatNotePreviewModel {
        id: previewModel
        chat: AppModel.chat
        note: preview.note
        linkColor: Theme.accent
    }
}
