import QtQuick
import QtQuick.Layouts
import Marl

// The floating card that asks whether to record a call that was just detected.
Rectangle {
    id: card
    objectName: "meetings.prompt"
    // The event's title, else "Call in <application>": shown as given, as plain text.
    property string callName: ""
    signal recordRequested()
    signal dismissRequested()

    width: 338
    implicitWidth: 338
    implicitHeight: row.implicitHeight + 32
    radius: 15
    color: Theme.raised
    border.width: 1
    border.color: Theme.line
    Accessible.role: Accessible.Dialog
    Accessible.name: "Marl meeting reminder"

    RowLayout {
        id: row
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 10
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
            Accessible.ignored: true
            MarlMarkView {
                anchors.centerIn: parent
                size: 23
                color: Theme.ink
                animated: false
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 5

            AccessibleText {
                objectName: "meetings.prompt.title"
                text: "Record this call?"
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            AccessibleText {
                objectName: "meetings.prompt.name"
                Layout.fillWidth: true
                text: card.callName
                textFormat: Text.PlainText
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AccessibleText {
                text: "Let others know before recording."
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.topMargin: 6
                spacing: 8
                PrimaryButton {
                    objectName: "meetings.prompt.record"
                    text: "Record call"
                    onClicked: card.recordRequested()
                }
                QuietButton {
                    objectName: "meetings.prompt.dismiss"
                    text: "Not now"
                    onClicked: card.dismissRequested()
                }
            }
        }
    }
}
