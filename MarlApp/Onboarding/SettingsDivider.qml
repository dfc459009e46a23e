import QtQuick
import Marl

Rectangle {
    width: parent ? parent.width : 0
    height: 1
    color: Theme.line
}
