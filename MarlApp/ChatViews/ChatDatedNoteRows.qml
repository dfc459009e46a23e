pragma ComponentBehavior: Bound
import QtQuick
import Marl

// Several saved notes a reply lists, as one framed list of rows: each row the note's title, its
// time (fuller where two listed notes of the same title would read alike) and a chevron; a click
// opens the note's preview. `notes` takes the chat store's form of note references.
Rectangle {
    id: list
    property var notes: []

    objectName: "chat.datedNoteRows"
    implicitWidth: 348
    implicitHeight: rows.implicitHeight + 2
    color: Theme.panel
    radius: 11
    border.width: 1
    border.color: Theme.line

    ChatDatedNoteRowsModel {
        id: rowModel
        notes: list.notes
    }

    Column {
        id: rows
        x: 1
        y: 1
        width: list.width - 2

        Repeater {
            model: rowModel
            delegate: Column {
                id: entry
                required property var note
                required property string timeLabel
                required property bool divider
                required property int index
                width: rows.width

                Rectangle {
                    objectName: "chat.noteRowDivider"
                    visible: entry.divider
                    width: parent.width
                    height: 1
                    color: Theme.line
                }

                ChatNoteButton {
                    id: row
                    objectName: "chat.noteResultRow"
                    width: parent.width
                    note: entry.note
                    dateLabel: entry.timeLabel
                    implicitHeight: Math.max(48, rowLabel.implicitHeight + 18)

                    background: ChatDatedNoteRowStyle {
                        hovered: row.hovered
                        pressed: row.pressed
                        first: entry.index === 0
                        last: entry.index === rowModel.count - 1
                    }
                    Item {
                        anchors.fill: parent
                        Row {
                            id: rowLabel
                            x: 12
                            width: parent.width - 24
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Text {
                                objectName: "chat.noteRowTitle"
                                anchors.verticalCenter: parent.verticalCenter
                                width: rowLabel.width - (timeText.visible ? timeText.width + rowLabel.spacing : 0)
                                       - chevron.width - rowLabel.spacing
                                text: entry.note.title || ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.ink
                                font.family: Theme.fontFamily
                                font.pointSize: 13.5 * 0.75
                                font.weight: Font.Medium
                            }
                            Text {
                                id: timeText
                                objectName: "chat.noteRowTime"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: entry.timeLabel !== ""
                                text: entry.timeLabel
                                textFormat: Text.PlainText
                                color: Theme.secondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                            SymbolIcon {
                                id: chevron
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                symbol: "chevron.right"
                                color: Theme.secondary
                            }
                        }
                    }
                }
            }
        }
    }
}
