import QtQuick
import QtQuick.Window
import Marl

Window {
    width: 1220
    height: 800
    visible: true
    title: AppBundle.name
}
