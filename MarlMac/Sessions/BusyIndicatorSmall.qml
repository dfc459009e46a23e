import QtQuick
import QtQuick.Controls.Basic

// A small spinner for status lines.
BusyIndicator {
    implicitWidth: 14
    implicitHeight: 14
    // The style's inset would leave almost nothing of the ring at this size.
    padding: 0
    running: visible
}
