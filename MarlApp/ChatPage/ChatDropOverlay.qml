import QtQuick
import QtQuick.Shapes
import Marl

// The card over the chat column while a drag with files hovers over it.
Item {
    id: overlay
    objectName: "chat.dropOverlay"
    enabled: false // never takes the pointer

    Rectangle {
        anchors.fill: parent
        anchors.margins: 12
        radius: 18
        color: Qt.alpha(Theme.raised, 0.96)
    }
    Shape {
        id: frame
        anchors.fill: parent
        anchors.margins: 12
        readonly property real w: width - 1.5
        readonly property real h: height - 1.5
        readonly property real r: 18
        ShapePath {
            strokeColor: Theme.accent
            strokeWidth: 1.5
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [7 / 1.5, 5 / 1.5]
            startX: 0.75 + frame.r
            startY: 0.75
            PathLine { x: 0.75 + frame.w - frame.r; y: 0.75 }
            PathArc { x: 0.75 + frame.w; y: 0.75 + frame.r; radiusX: frame.r; radiusY: frame.r }
            PathLine { x: 0.75 + frame.w; y: 0.75 + frame.h - frame.r }
            PathArc { x: 0.75 + frame.w - frame.r; y: 0.75 + frame.h; radiusX: frame.r; radiusY: frame.r }
            PathLine { x: 0.75 + frame.r; y: 0.75 + frame.h }
            PathArc { x: 0.75; y: 0.75 + frame.h - frame.r; radiusX: frame.r; radiusY: frame.r }
            PathLine { x: 0.75; y: 0.75 + frame.r }
            PathArc { x: 0.75 + frame.r; y: 0.75; radiusX: frame.r; radiusY: frame.r }
        }
    }
    Column {
        anchors.centerIn: parent
        spacing: 12
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 34
            height: 34
            symbol: "tray.and.arrow.down"
            color: Theme.accent
            Accessible.ignored: true
        }
        AccessibleText {
            text: "Drop files to attach"
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }
}
