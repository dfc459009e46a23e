pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The activity row's spinner: eight dots around a circle, the brightest one a step further each
// time the reply moves on (`advance()`: a piece of text reached its row, the activity changed)
// and, while nothing arrives, on its own every `idleStep` milliseconds. A reply that streams
// draws no frame for the spinner alone.
Item {
    id: spinner
    property int step: 0
    property int idleStep: 300
    implicitWidth: 14
    implicitHeight: 14
    // The activity text beside it says what is happening.
    Accessible.ignored: true

    function advance() {
        step = (step + 1) % 8
    }

    Repeater {
        model: 8
        Rectangle {
            required property int index
            width: 3
            height: 3
            radius: 1.5
            x: spinner.width / 2 - 1.5 + 5.5 * Math.sin(index * Math.PI / 4)
            y: spinner.height / 2 - 1.5 - 5.5 * Math.cos(index * Math.PI / 4)
            color: Theme.secondary
            // The dots behind the brightest fade away.
            opacity: 0.2 + 0.8 * ((index - spinner.step + 8) % 8) / 7
        }
    }

    ClockTimer {
        interval: spinner.idleStep
        running: spinner.visible
        key: String(spinner.step)
        onTriggered: spinner.advance()
    }
}
