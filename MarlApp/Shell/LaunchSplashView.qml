import QtQuick
import Marl

// The launch animation over the window; a click or Escape skips it.
Item {
    id: splash
    objectName: "launchSplash"
    property bool ready: false
    property bool reduceMotion: false
    property alias frozenElapsed: canvas.frozenElapsed
    signal finished()

    focus: true
    Accessible.role: Accessible.Button
    Accessible.name: "Opening Marl"
    Accessible.description: "Press Escape to skip the animation."
    Accessible.onPressAction: splash.finished()
    Keys.onEscapePressed: splash.finished()
    Component.onCompleted: forceActiveFocus()

    LaunchSplashCanvas {
        id: canvas
        anchors.fill: parent
        ready: splash.ready
        reduceMotion: splash.reduceMotion
        onFinished: splash.finished()
    }
    MouseArea {
        objectName: "launchSplash.skip"
        anchors.fill: parent
        onClicked: splash.finished()
    }
}
