import QtQuick
import Marl

// The note choices under a reply, bound to the chat: choosing one sends it into the open chat.
// The buttons are disabled while the chat cannot take a choice (a reply streams, attachments are
// being prepared, a failed reply waits for a retry).
ChatNoteChoiceButtons {
    id: list
    enabled: AppModel.chat.canChoose
    // A message without choices keeps its hidden list out of a reader's tree.
    Accessible.ignored: !visible
    onChoose: (note) => AppModel.chat.chooseNoteReference(note)
}
