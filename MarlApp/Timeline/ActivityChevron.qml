import QtQuick
import Marl

// The disclosure chevron: down while closed, turned up while open.
QuietIcon {
    property bool expanded: false
    width: 14
    height: 14
    name: "down"
    rotation: expanded ? -180 : 0
    Accessible.ignored: true
    Behavior on rotation {
        TimelineContentAnimation {}
    }
}
