import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Marl

// The transport of a meeting's recording: play or pause, the position, and its time.
Rectangle {
    id: bar
    objectName: "meetings.playback"
    required property MeetingPlayer player

    implicitHeight: 44
    implicitWidth: 420
    radius: 10
    color: Theme.raised
    border.width: 1
    border.color: Theme.line
    Accessible.role: Accessible.Grouping
    Accessible.name: "Meeting recording"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 12
        spacing: 10

        ActionButton {
            id: playButton
            objectName: "meetings.playback.play"
            FocusRing { cornerRadius: width / 2 }
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: bar.player && bar.player.playing ? "Pause" : "Play"
            onClicked: if (bar.player) bar.player.playing ? bar.player.pause() : bar.player.play()
            background: Rectangle {
                radius: width / 2
                color: playButton.pressed ? Theme.selection : (playButton.hovered ? Theme.hover : "transparent")
            }
            contentItem: Item {
                // Two bars while playing, a triangle otherwise.
                Row {
                    anchors.centerIn: parent
                    spacing: 4
                    visible: bar.player !== null && bar.player.playing
                    Rectangle { width: 4; height: 13; radius: 1; color: Theme.ink }
                    Rectangle { width: 4; height: 13; radius: 1; color: Theme.ink }
                }
                Canvas {
                    anchors.centerIn: parent
                    width: 12
                    height: 14
                    visible: bar.player === null || !bar.player.playing
                    property color fill: Theme.ink
                    onFillChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d");
                        ctx.reset();
                        ctx.fillStyle = fill;
                        ctx.beginPath();
                        ctx.moveTo(1, 0);
                        ctx.lineTo(12, 7);
                        ctx.lineTo(1, 14);
                        ctx.closePath();
                        ctx.fill();
                    }
                }
            }
        }

        AccessibleText {
            objectName: "meetings.playback.position"
            text: bar.player ? bar.player.clockText(bar.player.position) : ""
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        Slider {
            id: slider
            objectName: "meetings.playback.slider"
            Layout.fillWidth: true
            from: 0
            to: bar.player ? Math.max(bar.player.duration, 0.001) : 0.001
            value: pressed || !bar.player ? value : bar.player.position
            Accessible.name: "Position"
            onMoved: if (bar.player) bar.player.seek(value)
            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: slider.availableWidth
                height: 4
                radius: 2
                color: Theme.line
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: Theme.accent
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 12
                height: 12
                radius: 6
                color: Theme.raised
                border.width: 1
                border.color: Theme.strongLine
            }
        }

        AccessibleText {
            objectName: "meetings.playback.duration"
            text: bar.player ? bar.player.clockText(bar.player.duration) : ""
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
