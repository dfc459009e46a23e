pragma ComponentBehavior: Bound
import QtQuick
import Marl

// A timeline text with tabular digits: every digit sits in a cell as wide as the face's widest
// digit, so figures and ticking clocks keep their width. With `wrap`, words flow onto new lines.
Item {
    id: tabular
    property string text
    property real size: 12
    property int weight: Pebble.Regular
    property real line: 0
    property color color: Quiet.ink
    property bool wrap: false
    readonly property real cell: Pebble.digitWidth(size, weight)

    implicitWidth: flow.implicitWidth
    implicitHeight: flow.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Flow {
        id: flow
        width: tabular.wrap ? tabular.width : undefined
        Repeater {
            model: Pebble.tabularWords(tabular.text)
            delegate: Row {
                id: word
                required property var modelData
                Repeater {
                    model: word.modelData
                    delegate: PebbleText {
                        required property var modelData
                        text: modelData.text
                        width: modelData.digit ? tabular.cell : implicitWidth
                        horizontalAlignment: Text.AlignHCenter
                        size: tabular.size
                        weight: tabular.weight
                        line: tabular.line
                        color: tabular.color
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
