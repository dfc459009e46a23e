import QtQuick
import Marl

// A centred placeholder: a symbol, a title and a short message.
Item {
    id: empty
    property string symbol
    property string title
    property string message

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 360)
        spacing: 10
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 30
            height: 30
            symbol: empty.symbol
            color: Theme.tertiary
        }
        AccessibleText {
            objectName: "emptyState.title"
            heading: true
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: empty.title
            textFormat: Text.PlainText
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        AccessibleText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: empty.message
            textFormat: Text.PlainText
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
}
