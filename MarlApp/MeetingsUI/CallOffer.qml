import QtQuick
import Marl

// The detected call offered for recording, with "Record call" and "Not now".
Rectangle {
    id: offer
    objectName: "meetings.callOffer"
    required property MeetingsPageModel page
    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08)

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8
        Row {
            width: parent.width
            spacing: 7
            SymbolIcon {
                y: 1
                width: 14
                height: 14
                symbol: "phone"
                color: Theme.ink
            }
            AccessibleText {
                objectName: "meetings.callOffer.title"
                width: parent.width - 21
                text: offer.page.offerTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
        Row {
            spacing: 6
            PrimaryButton {
                objectName: "meetings.acceptOffer"
                text: "Record call"
                onClicked: offer.page.acceptOffer()
            }
            QuietButton {
                objectName: "meetings.dismissOffer"
                text: "Not now"
                onClicked: offer.page.dismissOffer()
            }
        }
    }
}
