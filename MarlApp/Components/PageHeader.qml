import QtQuick
import Marl

// A page's title, optional subtitle and trailing controls on one baseline.
Item {
    id: header
    property string title
    property string subtitle
    default property alias trailing: trailingSlot.data

    implicitHeight: Math.max(titles.implicitHeight, trailingSlot.implicitHeight)

    Column {
        id: titles
        anchors.left: parent.left
        spacing: 4
        AccessibleText {
            id: titleText
            heading: true
            text: header.title
            textFormat: Text.PlainText
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        AccessibleText {
            visible: header.subtitle !== ""
            text: header.subtitle
            textFormat: Text.PlainText
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }
    Row {
        id: trailingSlot
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 8
    }
}
