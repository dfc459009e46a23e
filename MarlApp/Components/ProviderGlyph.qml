import QtQuick
import Marl

// A coding assistant's mark. The artwork pictures are supplied with the application; until they
// are, the frame keeps its size and label and shows the assistant's initial.
Item {
    id: glyph
    property string provider: "claude" // claude, codex, grok
    property real size: 18
    readonly property var names: ({ "claude": "Claude Code", "codex": "Codex", "grok": "Revudad" })

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: names[provider] || provider

    AccessibleText {
        anchors.centerIn: parent
        text: (glyph.names[glyph.provider] || "?").charAt(0)
        color: Theme.ink
        font.family: Theme.roundedFontFamily
        font.weight: Font.Bold
        font.pixelSize: glyph.size * 0.7
    }
}
