import QtQuick
import Marl

// One feature row of the welcome page: a symbol (or assistant marks) beside a title and detail.
Item {
    id: feature
    property string symbol
    property var providers: []
    property string title
    property string detail
    implicitHeight: Math.max(28, texts.implicitHeight)

    Item {
        id: icon
        width: 40
        height: 28
        SymbolIcon {
            visible: feature.symbol !== ""
            width: 20
            height: 20
            anchors.centerIn: parent
            symbol: feature.symbol
            color: Theme.secondary
        }
        Row {
            visible: feature.providers.length > 0
            anchors.centerIn: parent
            spacing: 3
            Repeater {
                model: feature.providers
                ProviderGlyph {
                    required property string modelData
                    provider: modelData
                    size: 18
                }
            }
        }
    }
    Column {
        id: texts
        anchors.left: icon.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        spacing: 5
        AccessibleText {
            width: parent.width
            text: feature.title
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            wrapMode: Text.WordWrap
        }
        AccessibleText {
            width: parent.width
            text: feature.detail
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
    }
}
