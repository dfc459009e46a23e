import QtQuick
import QtQuick.Controls.Basic
import Marl

// The meeting's editable title: kept as it is typed (a quit or a crash loses nothing), renamed
// on Return or on leaving the field; a blank title puts the earlier one back. While focused,
// outside renames leave the user's text alone.
TextField {
    id: field
    objectName: "meetings.title"
    required property MeetingDetailModel meeting
    readonly property string stored: meeting.title

    placeholderText: "Meeting title"
    placeholderTextColor: Theme.tertiary
    color: Theme.ink
    font.family: Theme.fontFamily
    font.pixelSize: 22
    font.weight: Font.DemiBold
    leftPadding: 0
    rightPadding: 0
    topPadding: 0
    bottomPadding: 0
    background: Item {}
    selectByMouse: true
    Accessible.name: "Meeting title"

    Component.onCompleted: text = stored
    onStoredChanged: if (!activeFocus) text = stored
    onTextEdited: meeting.keepTitle(text)
    onAccepted: text = meeting.saveTitle(text)
    onActiveFocusChanged: if (!activeFocus) text = meeting.saveTitle(text)
}
