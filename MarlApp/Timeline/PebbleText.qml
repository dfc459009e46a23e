import QtQuick
import Marl

// A timeline text: the rounded face at a size and weight, and, when `line` is given, lines of
// exactly that height (the extra split above and below). Outside text stays plain text.
AccessibleText {
    id: label
    property real size: 15
    property int weight: Pebble.Regular
    property real line: 0
    readonly property real extra: Pebble.extra(size, weight, line)

    color: Quiet.ink
    textFormat: Text.PlainText
    font.family: Pebble.family
    font.pixelSize: Math.round(size)
    font.weight: [Font.Normal, Font.Medium, Font.DemiBold, Font.Bold][Math.max(0, Math.min(3, weight))]
    lineHeightMode: extra > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: extra > 0 ? line : 1.0
    // Qt puts a fixed line's extra below the glyphs; move half of it above.
    topPadding: extra / 2
    bottomPadding: -extra / 2
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
