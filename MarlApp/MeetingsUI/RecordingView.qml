pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The meeting being recorded: title, state and clock, the microphone, pause and stop controls,
// one meter per track, the call-ended question, the recorder's warning and the live transcript.
Item {
    id: view
    objectName: "meetings.recordingView"
    required property MeetingsPageModel page
    required property string meetingId

    MeetingDetailModel {
        id: content
        meetingId: view.meetingId
        live: true
    }

    component IconButton: SecondaryButton {
        id: iconButton
        property string symbol
        implicitWidth: 40
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: Accessible.name
        contentItem: Item {
            SymbolIcon {
                anchors.centerIn: parent
                width: 16
                height: 16
                symbol: iconButton.symbol
                color: Theme.ink
            }
        }
    }

    Column {
        id: header
        width: parent.width
        topPadding: 26
        bottomPadding: 16
        spacing: 14

        Row {
            x: 28
            width: parent.width - 56
            spacing: 12
            Column {
                width: parent.width - controls.width - 12
                spacing: 4
                MeetingTitleField {
                    width: parent.width
                    meeting: content
                }
                Row {
                    spacing: 6
                    StatusDot {
                        objectName: "meetings.recording.dot"
                        anchors.verticalCenter: parent.verticalCenter
                        color: view.page.paused ? Theme.tertiary : Theme.danger
                        pulsing: view.page.pulsing
                    }
                    AccessibleText {
                        objectName: "meetings.recording.status"
                        text: view.page.statusText
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                    AccessibleText {
                        objectName: "meetings.recording.clock"
                        text: view.page.clockText
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
            }
            Row {
                id: controls
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                IconButton {
                    objectName: "meetings.mic"
                    symbol: view.page.micMuted ? "mic.slash" : "mic"
                    Accessible.name: view.page.micMuted ? "Unmute microphone" : "Mute microphone"
                    enabled: view.page.recording
                    onClicked: view.page.toggleMic()
                }
                IconButton {
                    objectName: "meetings.pause"
                    symbol: view.page.paused ? "play.fill" : "pause.fill"
                    Accessible.name: view.page.paused ? "Resume recording" : "Pause recording"
                    enabled: view.page.recording
                    onClicked: view.page.togglePause()
                }
                PrimaryButton {
                    id: stopButton
                    objectName: "meetings.stopRecording"
                    large: true
                    text: "Stop"
                    implicitWidth: 96
                    Accessible.name: "Stop recording"
                    enabled: view.page.recording
                    onClicked: view.page.stop()
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 7
                            Rectangle {
                                width: 9
                                height: 9
                                radius: 2
                                anchors.verticalCenter: parent.verticalCenter
                                color: Theme.onPrimary
                            }
                            AccessibleText {
                                text: "Stop"
                                color: Theme.onPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: 15
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }
        }
        Row {
            x: 28
            spacing: 18
            Repeater {
                model: view.page.meters
                delegate: LevelMeter {
                    required property var modelData
                    required property int index
                    objectName: index === 0 ? "meetings.meter.you" : "meetings.meter.call"
                    label: modelData.label
                    fraction: modelData.fraction
                    off: modelData.off
                    accessibleName: modelData.accessibleName
                }
            }
        }
        MeetingBanner {
            objectName: "meetings.callEnded"
            visible: view.page.callEnded
            x: 28
            width: parent.width - 56
            text: "The call ended. Stop recording?"
            actionTitle: "Stop"
            secondaryTitle: "Keep recording"
            onAction: view.page.stop()
            onSecondary: view.page.keepRecording()
        }
        MeetingBanner {
            objectName: "meetings.recording.warning"
            visible: view.page.warning !== ""
            x: 28
            width: parent.width - 56
            warning: true
            text: view.page.warning
        }
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: Theme.line
    }
    AccessibleText {
        id: sectionTitle
        anchors.top: divider.bottom
        anchors.topMargin: 18
        x: 28
        text: "Live transcript"
        color: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    TranscriptList {
        anchors.top: sectionTitle.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        meeting: content
        live: true
    }
}
