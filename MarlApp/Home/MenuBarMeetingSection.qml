import QtQuick
import QtQuick.Controls.Basic
import Marl

// Meeting recording from the menu bar: a live clock and pause/stop while recording, the offer of
// a detected call, or a way to start recording.
Rectangle {
    id: card
    objectName: "menuBar.meeting"
    required property MenuBarPanelModel panel
    readonly property bool live: panel.meetingLive
    readonly property bool hot: panel.meetingHot

    implicitHeight: Math.max(titleButton.implicitHeight, controls.implicitHeight) + 20
    radius: 10
    color: hot ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.1) : Theme.hover
    // The title button's focus marks the whole card, which it stands for.
    FocusRing { control: titleButton; cornerRadius: card.radius; inside: true }

    SymbolIcon {
        id: icon
        objectName: "menuBar.meeting.icon"
        x: 10 + 2
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        symbol: card.live ? "record.circle.fill" : "waveform"
        color: card.hot ? Theme.danger : Theme.accent
        Accessible.ignored: true
    }
    ActionButton {
        id: titleButton
        objectName: "menuBar.meeting.open"
        anchors.left: parent.left
        anchors.leftMargin: 10 + 20 + 8
        anchors.right: controls.left
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        implicitHeight: texts.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: title.text
        onClicked: card.panel.showPage("meetings")
        Column {
            id: texts
            spacing: 3
            AccessibleText {
                id: title
                objectName: "menuBar.meeting.title"
                width: titleButton.width
                text: card.panel.meetingTitle
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            AccessibleText {
                objectName: "menuBar.meeting.status"
                text: card.panel.meetingStatus
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pointSize: 11.5 * 0.75
            }
        }
    }
    Row {
        id: controls
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        PanelButton {
            objectName: "menuBar.meeting.pause"
            visible: card.live
            symbol: card.panel.meetingPaused ? "play.fill" : "pause.fill"
            Accessible.name: card.panel.meetingPaused ? "Resume recording" : "Pause recording"
            enabled: card.panel.meetingPhase === "recording"
            onClicked: card.panel.toggleMeetingPause()
        }
        PanelButton {
            objectName: "menuBar.meeting.stop"
            visible: card.live
            text: "Stop"
            enabled: card.panel.meetingPhase === "recording"
            onClicked: card.panel.stopMeeting()
        }
        PanelButton {
            objectName: "menuBar.meeting.notNow"
            visible: !card.live && card.panel.meetingOffered
            text: "Not now"
            onClicked: card.panel.dismissMeetingOffer()
        }
        PanelButton {
            objectName: "menuBar.meeting.record"
            visible: !card.live
            text: "Record"
            enabled: card.panel.meetingOffered || !card.panel.recordDisabled
            onClicked: card.panel.meetingOffered ? card.panel.acceptMeetingOffer() : card.panel.recordMeeting()
        }
    }
}
