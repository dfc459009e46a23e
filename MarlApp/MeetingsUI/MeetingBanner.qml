import QtQuick
import Marl

// A status line of the meetings views: an icon (or a spinner while working), the message in full,
// and up to two buttons at the far end.
Rectangle {
    id: banner
    property string text
    property bool warning: false
    property bool working: false
    property string actionTitle
    property string secondaryTitle
    signal action()
    signal secondary()

    readonly property color tone: warning ? Theme.warning : Theme.accent
    implicitHeight: Math.max(row.implicitHeight, 18) + 18
    radius: 10
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.1)
    // A warning is an alert, which a screen reader announces when it shows.
    Accessible.role: warning ? Accessible.AlertMessage : Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        x: 12
        width: parent.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            BusyIndicatorSmall {
                anchors.centerIn: parent
                visible: banner.working
            }
            SymbolIcon {
                anchors.fill: parent
                visible: !banner.working
                symbol: banner.warning ? "exclamationmark.triangle.fill" : "info.circle.fill"
                color: banner.tone
            }
        }
        AccessibleText {
            objectName: "meetingBanner.text"
            // The banner itself reads the message.
            Accessible.ignored: true
            width: row.width - 26 - buttons.width - (buttons.width > 0 ? 18 : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: banner.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pointSize: 12.5 * 0.75
        }
        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            QuietButton {
                visible: banner.secondaryTitle !== ""
                text: banner.secondaryTitle
                onClicked: banner.secondary()
            }
            SecondaryButton {
                objectName: "meetingBanner.action"
                visible: banner.actionTitle !== ""
                text: banner.actionTitle
                onClicked: banner.action()
            }
        }
    }
}
