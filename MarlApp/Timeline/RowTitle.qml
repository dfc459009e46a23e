import QtQuick
import Marl

// The title line of a feed row: one line cut at its end while collapsed, all of it when expanded.
PebbleText {
    property bool expanded: false
    size: 18
    weight: Pebble.Medium
    line: 25
    color: Quiet.ink
    wrapMode: expanded ? Text.Wrap : Text.NoWrap
    elide: expanded ? Text.ElideNone : Text.ElideRight
    maximumLineCount: expanded ? 1000 : 1
}
