import QtQuick
import QtQuick.Controls.Basic

// A small spinner for status lines.
BusyIndicator {
    implicitWidth: 14
    implicitHeight: 14
    running: visible
}
