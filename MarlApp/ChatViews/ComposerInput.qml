import QtQuick
import QtQuick.Controls.Basic
import Marl

// The composer's typing field: plain text that grows with its lines from `minimumHeight` to
// `maximumHeight` and then scrolls. Return or Enter submits (Shift+Return adds a line, and an
// input method's composition keeps Return). With `takesAttachments`, a paste of files or an
// image (or of blank text or a lone web address), and a drop of files or images, go to the host
// first through `pasteAttachments`, whose handler takes the pasteboard (ChatPasteboard.attachTo,
// which marks it taken); what it does not take is pasted as plain text. Other pastes are always
// plain text.
//
// `text` is the host's: the field shows it when it changes from outside (the caret then goes to
// the end, and an empty text forgets the undo steps), and reports typing through `edited`.
Item {
    id: composer
    property string text
    property string placeholder
    property real fontSize: 15
    property real minimumHeight: 24
    property real maximumHeight: 160
    property bool focusOnAppear: false
    property bool takesAttachments: false
    property bool canDropAttachments: false
    readonly property bool focused: area.activeFocus
    readonly property alias textArea: area
    signal edited(string text)
    signal submitted()
    signal pasteAttachments(ChatPasteboard pasteboard)
    signal attachmentDragChanged(bool active)

    objectName: "chat.composerInput"
    implicitWidth: 600
    implicitHeight: ComposerTextRules.height(area.contentHeight, composer.minimumHeight, composer.maximumHeight)

    onTextChanged: composer.showText()
    Component.onCompleted: {
        composer.showText()
        if (composer.focusOnAppear)
            focusTimer.start()
    }
    // And each time its page shows again (the shell keeps a page made while another shows).
    onVisibleChanged: if (visible && composer.focusOnAppear) focusTimer.start()

    // One turn of the event loop after the field appears.
    Timer {
        id: focusTimer
        interval: 0
        onTriggered: composer.takeFocus()
    }

    function showText() {
        if (area.text === composer.text)
            return
        area.text = composer.text
        area.cursorPosition = area.length
        if (composer.text === "")
            ComposerTextRules.clearUndo(area.textDocument)
    }

    // Focus that already sits in another text field is left there.
    function takeFocus() {
        if (ComposerTextRules.mayTakeFocus(area))
            area.forceActiveFocus()
    }

    function paste() {
        if (composer.takesAttachments) {
            const board = ComposerPaste.clipboard()
            if (!ComposerPaste.prefersText(board)) {
                composer.pasteAttachments(board)
                if (board.taken)
                    return
            }
        }
        area.paste()
    }

    ScrollView {
        id: scroll
        objectName: "chat.composerScroll"
        anchors.fill: parent
        // The field's own scroll bars, as Qt's, but named for a reader; the unused horizontal one
        // has no item in the view at all.
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AlwaysOff }
        ScrollBar.vertical: ScrollBar {
            parent: scroll
            x: scroll.mirrored ? 0 : scroll.width - width
            y: scroll.topPadding
            height: scroll.availableHeight
            policy: ScrollBar.AsNeeded
            Accessible.name: "Message"
            Accessible.ignored: !visible
        }

        TextArea {
            id: area
            objectName: "chat.composerText"
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            leftPadding: 0
            rightPadding: 0
            topPadding: 2
            bottomPadding: 2
            background: null
            selectByMouse: true
            persistentSelection: false
            placeholderText: composer.placeholder
            placeholderTextColor: Theme.tertiary
            color: Theme.ink
            selectionColor: Theme.accent
            selectedTextColor: Theme.onPrimary
            font.family: Theme.fontFamily
            font.pixelSize: composer.fontSize
            Accessible.name: composer.placeholder
            // A message field does not keep the keyboard: Tab, Shift+Tab and Ctrl+Tab move on.
            TabMovesOn.enabled: true
            TabMovesOn.controlTypesTab: false
            onTextChanged: {
                if (area.text !== composer.text)
                    composer.edited(area.text)
            }
            Keys.onPressed: (event) => {
                if (ComposerTextRules.submitsKey(event.key, event.modifiers, area.preeditText !== "")) {
                    event.accepted = true
                    composer.submitted()
                } else if (event.matches(StandardKey.Paste)
                           || (event.key === Qt.Key_Insert && event.modifiers === Qt.ShiftModifier)) {
                    event.accepted = true
                    composer.paste()
                }
            }
        }
    }

    ChatAttachmentDropDelegate {
        id: drop
        objectName: "chat.composerDrop"
        anchors.fill: parent
        enabled: composer.takesAttachments
        canDrop: composer.canDropAttachments
        onAttach: (board) => composer.pasteAttachments(board)
        onTargetedChanged: composer.attachmentDragChanged(drop.targeted)
    }
}
