import QtQuick
import QtQuick.Controls.Basic

// A small spinner for status lines.
BusyIndicator {
    implicitWidth: 14
    implicitHeight: 14
    // The style's padding would leave almost nothing of the spinner at this size.
    padding: 0
    running: visible
}
