import QtQuick
import Marl
import QtQuick.Window

Window {
    id: window
    objectName: "main"
    width: 1220
    height: 800
    minimumWidth: 980
    minimumHeight: 640
    visible: true
    title: "Marl"
    color: Theme.sidebar

    RootView {
        anchors.fill: parent
    }
}
