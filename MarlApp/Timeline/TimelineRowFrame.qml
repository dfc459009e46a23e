import QtQuick
import Marl

// The frame of a feed row: the rail down its left side (joining the rails of the rows above and
// below, ending at the marker on the first and last row) and the marker on a canvas disc.
Item {
    id: frame
    property bool first: false
    property bool last: false
    // The marker's place: a row puts its marker here (`parent: markerSlot`).
    readonly property Item markerSlot: markerDisc
    default property alias content: body.data

    implicitHeight: body.implicitHeight + 18
    height: implicitHeight

    Rectangle {
        objectName: "timeline.rail"
        x: 4
        y: frame.first ? 9 : 0
        width: 1
        height: Math.max(0, (frame.last ? 9 : frame.height) - y)
        visible: height > 0
        color: Quiet.line
        Accessible.ignored: true
    }

    Column {
        id: body
        x: 20
        width: frame.width - 20
    }

    Rectangle {
        id: markerDisc
        objectName: "timeline.marker"
        x: -7.5
        y: -3
        width: 24
        height: 24
        radius: 12
        color: Quiet.canvas
        Accessible.ignored: true
    }
}
