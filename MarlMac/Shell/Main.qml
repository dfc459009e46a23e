import QtQuick
import QtQuick.Window

Window {
    width: 1220
    height: 800
    visible: true
    title: "Marl"
}
