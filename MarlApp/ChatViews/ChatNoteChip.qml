import QtQuick
import Marl

// A single saved note a reply refers to: its symbol, title and "Saved note" with the date label
// the caller gives. A click opens the note's preview.
ChatNoteButton {
    id: chip
    objectName: "chat.noteChip"
    readonly property string subtitle: ChatNoteTexts.subtitle(chip.dateLabel)
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 16

    background: ChatNoteChipStyle {
        objectName: "chat.noteChipStyle"
        hovered: chip.hovered
        pressed: chip.pressed
    }
    Item {
        anchors.fill: parent
        Row {
            id: label
            x: 8
            y: 8
            spacing: 9
            Item {
                width: 36
                height: 44
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 23
                    height: 23
                    symbol: "note.text"
                    color: Theme.secondary
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(220, Math.max(titleText.implicitWidth, subtitleText.implicitWidth))
                spacing: 3
                Text {
                    id: titleText
                    objectName: "chat.noteChipTitle"
                    width: parent.width
                    text: chip.note.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pointSize: 12.5 * 0.75
                    font.weight: Font.Medium
                }
                Text {
                    id: subtitleText
                    objectName: "chat.noteChipSubtitle"
                    width: parent.width
                    text: chip.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }
    }
}
