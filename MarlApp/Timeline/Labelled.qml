import QtQuick
import Marl

// One labelled line of a note: the label in the ink colour and a heavier weight, two spaces, then
// the text; long text wraps under the label.
PebbleSelectableText {
    property string label
    size: 15
    line: 23
    color: Quiet.secondary
    prefix: "<span style=\"font-weight:600; color:" + Quiet.ink + "\">" + Pebble.escaped(label) + "</span>&nbsp;&nbsp;"
    Accessible.name: label + "  " + plainText
}
