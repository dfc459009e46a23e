import QtQuick
import Marl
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
<<<<<<< HEAD
    title: "Marl"
    color: Theme.sidebar

    RootView {
        anchors.fill: parent
    }
=======
    title: AppBundle.name
>>>>>>> main
}
