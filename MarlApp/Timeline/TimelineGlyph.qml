import QtQuick
import Marl

// A symbol at a fixed square size, hidden from assistive technology. The icon set has no solid
// forms: the filled check circle is drawn as a disc with the check cut out in the canvas colour.
Item {
    id: glyph
    property string symbol
    property color color: Quiet.ink
    property real size: 16
    readonly property bool filledCheck: symbol === "checkmark.circle.fill"
    width: size
    height: size
    Accessible.ignored: true

    SymbolIcon {
        anchors.fill: parent
        visible: !glyph.filledCheck
        symbol: glyph.symbol
        color: glyph.color
    }
    Rectangle {
        visible: glyph.filledCheck
        anchors.centerIn: parent
        width: glyph.size * 20 / 24
        height: width
        radius: width / 2
        color: glyph.color
        SymbolIcon {
            anchors.centerIn: parent
            width: glyph.size * 0.55
            height: width
            symbol: "checkmark"
            color: Quiet.canvas
        }
    }
}
