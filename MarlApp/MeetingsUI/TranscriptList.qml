pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The transcript as speaker turns with their times. With a player each time starts playback
// there; live, the list follows new lines to the end.
Item {
    id: root
    objectName: "meetings.transcript"
    required property MeetingDetailModel meeting
    property bool live: false
    property bool canPlay: false
    // The shell's setting; off until the shell reads the desktop's.
    property bool reduceMotion: false
    readonly property int lineCount: meeting.lineCount

    onLineCountChanged: {
        if (!live)
            return
        if (reduceMotion)
            list.positionViewAtEnd()
        else
            follow.restart()
    }

    AccessibleText {
        objectName: "meetings.transcript.empty"
        visible: list.count === 0
        x: 28
        y: 20
        text: root.meeting.emptyTranscript
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    ListView {
        id: list
        anchors.fill: parent
        clip: true
        spacing: 14
        topMargin: 20
        bottomMargin: 20
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: root.meeting.turns
        NumberAnimation {
            id: follow
            target: list
            property: "contentY"
            to: Math.max(list.originY, list.contentHeight + list.originY - list.height + list.bottomMargin)
            duration: 200
            easing.type: Easing.OutQuad
        }

        delegate: Column {
            id: turn
            required property var modelData
            x: 28
            width: Math.min(720, list.width - 56)
            spacing: 3
            Row {
                spacing: 6
                AccessibleText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: turn.modelData.speaker
                    textFormat: Text.PlainText
                    color: turn.modelData.me ? Theme.accent : Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                ActionButton {
                    id: playButton
                    objectName: "meetings.transcript.play"
                    visible: root.canPlay
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: playText.implicitWidth
                    implicitHeight: playText.implicitHeight
                    Accessible.name: turn.modelData.playLabel
                    onClicked: root.meeting.playFrom(turn.modelData.start)
                    AccessibleText {
                        id: playText
                        text: turn.modelData.clock
                        color: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.underline: playButton.hovered
                    }
                }
                AccessibleText {
                    visible: !root.canPlay
                    anchors.verticalCenter: parent.verticalCenter
                    text: turn.modelData.clock
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pointSize: 11.5 * 0.75
                }
            }
            TextEdit {
                width: parent.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: turn.modelData.text
                color: Theme.ink
                selectionColor: Theme.selection
                selectedTextColor: Theme.ink
                font.family: Theme.fontFamily
                font.pointSize: 13.5 * 0.75
            }
        }
    }
}
