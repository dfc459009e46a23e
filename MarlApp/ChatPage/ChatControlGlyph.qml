import QtQuick
import QtQuick.Shapes
import Marl

// The stroked sidebar and magnifier drawings of the header's controls, on a 24 × 24 grid
// stretched to the frame.
Shape {
    id: glyph
    property string kind: "sidebar" // sidebar, search
    property color color: Theme.secondary
    Accessible.ignored: true
    transform: Scale { xScale: glyph.width / 24; yScale: glyph.height / 24 }

    ShapePath {
        strokeColor: glyph.color
        strokeWidth: 1.5 * 24 / Math.max(1, Math.min(glyph.width, glyph.height))
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        miterLimit: 10
        PathSvg {
            path: glyph.kind === "search"
                ? "M 16 9.75 A 6.25 6.25 0 1 1 3.5 9.75 A 6.25 6.25 0 1 1 16 9.75 Z M 14.5 14.5 L 20.5 20.5"
                : "M 6 4 L 18 4 Q 21 4 21 7 L 21 17 Q 21 20 18 20 L 6 20 Q 3 20 3 17 L 3 7 Q 3 4 6 4 Z M 9 4 L 9 20"
        }
    }
}
