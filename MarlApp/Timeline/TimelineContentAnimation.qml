import QtQuick

// How the timeline's content opens and closes: 0.22 s on the curve (0.25, 0.46) (0.45, 0.94).
NumberAnimation {
    duration: 220
    easing.type: Easing.BezierSpline
    easing.bezierCurve: [0.25, 0.46, 0.45, 0.94, 1, 1]
}
