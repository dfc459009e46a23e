import QtQuick
import Marl

// A timeline text the user can select and copy. `plainText` is shown as it is (escaped into the
// rich text that carries the line height); `prefix` is trusted markup put before it.
TextEdit {
    id: edit
    property string plainText
    property string prefix
    property real size: 15
    property int weight: Pebble.Regular
    property real line: 0
    readonly property real extra: Pebble.extra(size, weight, line)

    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.RichText
    color: Quiet.ink
    selectionColor: Quiet.accentSoft
    selectedTextColor: Quiet.ink
    font.family: Pebble.family
    font.pixelSize: Math.round(size)
    font.weight: [Font.Normal, Font.Medium, Font.DemiBold, Font.Bold][Math.max(0, Math.min(3, weight))]
    text: (extra > 0 ? "<div style=\"line-height:" + line + "px\">" : "<div>") + prefix + Pebble.escaped(plainText) + "</div>"
    topPadding: extra / 2
    bottomPadding: -extra / 2
    activeFocusOnPress: true
    Accessible.role: Accessible.StaticText
    Accessible.name: plainText
}
