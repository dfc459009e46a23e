import QtQuick
import QtQuick.Controls.Basic
import Marl

// The home page: this Mac's connection and lid-closed state above its overview.
Item {
    id: page
    objectName: "homePage"

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: content.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: content
            x: Math.max(32, (flick.width - width) / 2)
            y: 32
            width: Math.min(640, flick.width - 64)
            spacing: 24
            Row {
                spacing: 10
                ConnectionPill { }
                AwakeStatusIndicator { }
            }
            HomeMacOverview {
                width: parent.width
            }
        }
    }
}
