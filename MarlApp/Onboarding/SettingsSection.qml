import QtQuick
import Marl

// A titled settings card: the title, then a card of rows 8 points apart.
Column {
    id: section
    property string title
    default property alias content: rows.data
    spacing: 8

    AccessibleText {
        text: section.title
        textFormat: Text.PlainText
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: section.title
    }
    Card {
        width: parent.width
        padding: 18
        Column {
            id: rows
            width: parent.width
            spacing: 8
        }
    }
}
