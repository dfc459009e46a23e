pragma ComponentBehavior: Bound
import QtQuick
import Marl

// A soft shadow under a rounded card, made of layered translucent outlines (the software renderer
// has no blur).
Item {
    id: shadow
    required property Item target
    property real cornerRadius: 24
    property real shadowRadius: 24
    property real offsetY: 8
    readonly property int layers: 8
    x: target.x
    y: target.y + offsetY
    width: target.width
    height: target.height
    Repeater {
        model: shadow.layers
        delegate: Rectangle {
            required property int index
            readonly property real spread: shadow.shadowRadius * (index + 1) / shadow.layers / 2
            x: -spread
            y: -spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.cornerRadius + spread
            color: Qt.rgba(Quiet.shadow.r, Quiet.shadow.g, Quiet.shadow.b, Quiet.shadow.a * 2 / shadow.layers * (1 - index / shadow.layers))
        }
    }
}
