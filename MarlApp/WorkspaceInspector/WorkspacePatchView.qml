pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// One file's diff: a short coloured preview under a file row (inline) or the whole text for the
// review sheet. Everything the service sent is shown as plain text.
Column {
    id: view
    required property WorkspacePatchViewModel model
    objectName: view.model.inlineMode ? "workspace.inlineDiff" : "workspace.fullDiff"
    spacing: 5
    // The full text's unwrapped width, for a host that scrolls sideways.
    readonly property real naturalWidth: fullText.visible ? fullText.implicitWidth : 0
    Accessible.role: Accessible.Grouping
    Accessible.name: "Diff"

    function tone(name: string): color {
        switch (name) {
        case "success": return Theme.success
        case "danger": return Theme.danger
        case "accent": return Theme.accent
        case "warning": return Theme.warning
        case "ink": return Theme.ink
        }
        return Theme.secondary
    }

    Row {
        visible: view.model.kind === "loading"
        spacing: 6
        BusyIndicatorSmall {}
        AccessibleText {
            objectName: "workspace.diff.loading"
            text: "Loading diff…"
            color: Theme.secondary
            font.pixelSize: 11
        }
    }

    Row {
        visible: view.model.kind === "binary"
        spacing: 5
        SymbolIcon {
            symbol: "doc"
            color: Theme.secondary
            width: 12
            height: 12
        }
        AccessibleText {
            objectName: "workspace.diff.binary"
            text: "Binary file"
            color: Theme.ink
            font.family: "monospace"
            font.pixelSize: 11
        }
    }

    AccessibleText {
        objectName: "workspace.diff.message"
        visible: view.model.kind === "failure" || view.model.kind === "empty"
        width: view.width
        // Only its own cases: a whole diff laid out here too would double the cost of showing it.
        text: visible ? view.model.text : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: view.model.kind === "failure" ? Theme.warning : Theme.secondary
        font.family: "monospace"
        font.pixelSize: 11
    }

    Column {
        visible: view.model.kind === "preview"
        width: view.width
        spacing: 3
        Repeater {
            model: view.model.kind === "preview" ? view.model.lines : []
            delegate: TextEdit {
                required property var modelData
                objectName: "workspace.diff.line"
                width: view.width
                text: modelData.text
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                color: view.tone(modelData.tone)
                font.family: "monospace"
                font.pixelSize: 11
                // At most three lines; the rest of a long line stays in the full review.
                height: Math.min(implicitHeight, Math.ceil(fontMetrics.lineSpacing * 3))
                clip: true
            }
        }
    }

    TextEdit {
        id: fullText
        objectName: "workspace.diff.text"
        visible: view.model.kind === "full"
        // Its own width (its longest line): any width given to it lays the whole text out again.

        text: view.model.kind === "full" ? view.model.text : ""
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        color: Theme.ink
        font.family: "monospace"
        font.pixelSize: 11
    }

    AccessibleText {
        objectName: "workspace.diff.note"
        visible: view.model.note.length > 0
        text: view.model.note
        color: view.tone(view.model.noteTone)
        font.pixelSize: 11
    }

    FontMetrics {
        id: fontMetrics
        font.family: "monospace"
        font.pixelSize: 11
    }
}
