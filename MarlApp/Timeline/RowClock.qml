import QtQuick
import Marl

// The time line of a feed row.
TabularText {
    size: 12
    weight: Pebble.Medium
    line: 18
    color: Quiet.muted
}
