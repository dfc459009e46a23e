pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The Notes tab: the meeting's notes, or why there are none yet with a button to write them.
ScrollView {
    id: view
    objectName: "meetings.notes"
    required property MeetingDetailModel meeting
    contentWidth: availableWidth
    clip: true

    component Body: TextEdit {
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: Theme.secondary
        selectionColor: Theme.selection
        selectedTextColor: Theme.ink
        font.family: Theme.fontFamily
        font.pointSize: 13.5 * 0.75
    }

    Column {
        x: 28
        y: 22
        width: Math.min(720, view.availableWidth - 56)
        spacing: 20
        bottomPadding: 44

        Body {
            objectName: "meetings.notes.text"
            visible: view.meeting.notesKind === "text" || view.meeting.notesKind === "message"
            width: parent.width
            text: view.meeting.notesText
        }
        SecondaryButton {
            objectName: "meetings.notes.button"
            visible: view.meeting.notesKind === "message" && view.meeting.notesButton
            text: view.meeting.notesButtonTitle
            onClicked: view.meeting.writeNotes()
        }
        Row {
            visible: view.meeting.notesKind === "writing"
            spacing: 10
            BusyIndicatorSmall {
                anchors.verticalCenter: parent.verticalCenter
            }
            AccessibleText {
                objectName: "meetings.notes.writing"
                anchors.verticalCenter: parent.verticalCenter
                text: view.meeting.notesText
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 13.5 * 0.75
            }
        }
        Body {
            objectName: "meetings.notes.summary"
            visible: view.meeting.notesKind === "content" && view.meeting.summary !== ""
            width: parent.width
            text: view.meeting.summary
            color: Theme.ink
            font.pointSize: 15 * 0.75
        }
        Repeater {
            model: view.meeting.notesKind === "content" ? view.meeting.sections : []
            delegate: Column {
                id: section
                required property var modelData
                width: parent ? parent.width : 0
                spacing: 7
                AccessibleText {
                    text: section.modelData.title
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Repeater {
                    model: section.modelData.items
                    delegate: Row {
                        id: item
                        required property string modelData
                        spacing: 8
                        AccessibleText {
                            text: "\u2022"
                            color: Theme.tertiary
                            font.family: Theme.fontFamily
                            font.pointSize: 13.5 * 0.75
                        }
                        Body {
                            width: section.width - 16
                            text: item.modelData
                            color: Theme.ink
                        }
                    }
                }
            }
        }
        AccessibleText {
            objectName: "meetings.notes.footer"
            visible: view.meeting.notesKind === "content"
            width: parent.width
            wrapMode: Text.Wrap
            text: view.meeting.notesFooter
            color: Theme.tertiary
            font.family: Theme.fontFamily
            font.pointSize: 11.5 * 0.75
        }
    }
}
