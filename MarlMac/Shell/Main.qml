import QtQuick
import QtQuick.Window
import Marl

Window {
    id: window
    objectName: "main"
    width: 1220
    height: 800
    minimumWidth: 980
    minimumHeight: 640
    visible: true
    title: AppBundle.name
    color: Theme.sidebar

    RootView {
        anchors.fill: parent
    }
}
