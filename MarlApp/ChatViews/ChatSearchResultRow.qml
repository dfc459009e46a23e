import QtQuick
import QtQuick.Controls.Basic
import Marl

// A chat of the search palette's list: its title, and for a search result the passage that
// matched; a recent chat carries "Marl". The highlighted row shows the Return symbol.
ActionButton {
    id: row
    property string title
    property string excerpt
    property bool recent: false
    property bool selected: false

    objectName: "chat.searchResult"
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitHeight: texts.implicitHeight + 18
    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.description: row.excerpt
    Accessible.selected: row.selected
    Accessible.onPressAction: row.clicked()

    background: ChatSearchRowStyle {
        selected: row.selected
        pressed: row.pressed
        hovered: row.hovered
    }
    Item {
        anchors.fill: parent
        SymbolIcon {
            id: glyph
            x: 10 + (18 - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            symbol: "bubble.left"
            color: Theme.secondary
        }
        Column {
            id: texts
            x: 38
            y: 9
            width: parent.width - x - trailing.width - 18
            spacing: 4
            Text {
                objectName: "chat.searchResultTitle"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Text {
                objectName: "chat.searchResultExcerpt"
                visible: !row.recent && row.excerpt !== ""
                width: parent.width
                text: row.excerpt
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text {
                objectName: "chat.searchResultMarl"
                visible: row.recent
                text: "Marl"
                textFormat: Text.PlainText
                color: Theme.tertiary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            SymbolIcon {
                objectName: "chat.searchResultReturn"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.selected
                width: 11
                height: 11
                symbol: "return"
                color: Theme.secondary
            }
        }
    }
}
