pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// A saved note's card: its title and a details line (its day and where it came from), then by
// state a spinner, a notice (with "Try again" when a read failed) and the note's lines: text,
// headings, open and done to-dos. Links in the lines are web links only.
Column {
    id: card
    property var reference: ({})
    property string title
    property string details
    // "loading", "loaded", "stale", "unavailable" or "failed".
    property string previewState: "loading"
    property string notice
    property bool canRetry: false
    property string retryName: "Try again"
    property var lines: []
    signal retry()

    objectName: "chat.notePreview"
    readonly property bool showsNote: previewState === "loaded" || previewState === "stale"
    width: 380
    padding: 20
    spacing: 12
    Accessible.role: Accessible.Grouping
    Accessible.name: card.title

    Column {
        width: card.width - 40
        spacing: 4
        Text {
            objectName: "chat.notePreviewTitle"
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "chat.notePreviewDetails"
            visible: card.details !== ""
            width: parent.width
            text: card.details
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    BusyIndicatorSmall {
        objectName: "chat.notePreviewLoading"
        visible: card.previewState === "loading"
        Accessible.name: "Loading note"
    }

    Text {
        objectName: "chat.notePreviewNotice"
        visible: card.notice !== ""
        width: card.width - 40
        text: card.notice
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    SecondaryButton {
        objectName: "chat.notePreviewRetry"
        visible: card.canRetry
        text: "Try again"
        Accessible.name: card.retryName
        onClicked: card.retry()
    }

    Rectangle {
        objectName: "chat.notePreviewDivider"
        visible: card.showsNote && card.lines.length > 0
        width: card.width - 40
        height: 1
        color: Theme.line
    }

    Flickable {
        id: linesArea
        objectName: "chat.notePreviewLines"
        visible: card.showsNote && card.lines.length > 0
        width: card.width - 40
        height: Math.min(360, lineStack.implicitHeight)
        contentWidth: width
        contentHeight: lineStack.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar {
            policy: linesArea.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: lineStack
            width: linesArea.width - (linesArea.interactive ? 10 : 0)
            spacing: 8

            Repeater {
                model: card.lines
                delegate: Item {
                    id: line
                    required property var modelData
                    required property int index
                    readonly property string kind: modelData.kind
                    readonly property bool todo: kind === "open" || kind === "done"
                    objectName: "chat.noteLine"
                    width: lineStack.width
                    height: (kind === "heading" ? 4 : 0) + lineText.height
                    Accessible.role: line.todo ? Accessible.StaticText : Accessible.NoRole
                    Accessible.name: line.todo ? (line.kind === "done" ? "Done" : "To do") + ", " + lineText.getText(0, lineText.length) : ""

                    SymbolIcon {
                        id: mark
                        objectName: "chat.noteLineMark"
                        visible: line.todo
                        y: lineText.y + Math.max(0, (lineText.firstLineHeight - height) / 2)
                        width: 14
                        height: 14
                        symbol: line.kind === "done" ? "checkmark.circle.fill" : "circle"
                        color: line.kind === "done" ? Theme.success : Theme.tertiary
                        Accessible.name: line.kind === "done" ? "Done" : "To do"
                    }
                    TextEdit {
                        id: lineText
                        objectName: "chat.noteLineText"
                        readonly property real firstLineHeight: fontMetrics.height
                        x: line.todo ? mark.width + 8 : 0
                        y: line.kind === "heading" ? 4 : 0
                        width: line.width - x
                        text: line.modelData.text
                        textFormat: TextEdit.RichText
                        wrapMode: TextEdit.Wrap
                        readOnly: true
                        selectByMouse: true
                        color: Theme.ink
                        selectionColor: Theme.accent
                        selectedTextColor: Theme.onPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: line.kind === "heading" ? Font.DemiBold : Font.Normal
                        Accessible.role: line.kind === "heading" ? Accessible.Heading : Accessible.StaticText
                        onLinkActivated: (link) => AppModel.activateLink(link)
                        FontMetrics {
                            id: fontMetrics
                            font: lineText.font
                        }
                        HoverHandler {
                            cursorShape: lineText.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
                        }
                    }
                }
            }
        }
    }
}
