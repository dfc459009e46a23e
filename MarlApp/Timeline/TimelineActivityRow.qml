pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The feed row of one activity: its time, its headline and a chevron, its to-do lines, and while
// expanded what was written about it. Right click or the menu key shares or archives it.
TimelineRowFrame {
    id: activityRow
    objectName: "timeline.activityRow"
    required property TimelinePageModel page
    required property var row
    required property bool expanded
    required property bool writing

    TimelineGlyph {
        objectName: "timeline.rowGlyph"
        parent: activityRow.markerSlot
        anchors.centerIn: parent
        symbol: activityRow.row.icon
        size: 16
        color: activityRow.last ? Quiet.ink : Quiet.secondary
    }

    QuietPressButton {
        id: rowButton
        objectName: "timeline.activityButton"
        width: parent.width
        implicitHeight: Math.max(44, label.implicitHeight)
        Accessible.name: activityRow.row.accessibleName
        Accessible.description: activityRow.expanded ? "Hides the note" : "Shows the note"
        readonly property bool accessibleExpanded: activityRow.expanded
        Component.onCompleted: EnabledAccessibility.expose(rowButton)
        onClicked: activityRow.page.toggleActivity(activityRow.row.id)
        Keys.onMenuPressed: contextMenu.popup(rowButton, 0, rowButton.height)

        Column {
            id: label
            width: parent.width
            spacing: 4
            RowClock {
                objectName: "timeline.activityClock"
                text: activityRow.row.clock
            }
            Row {
                width: parent.width
                spacing: 8
                RowTitle {
                    objectName: "timeline.activityTitle"
                    width: parent.width - chevron.width - 8
                    text: activityRow.row.title
                    expanded: activityRow.expanded
                }
                ActivityChevron {
                    id: chevron
                    y: 4 + (25 - 14) / 2
                    expanded: activityRow.expanded
                    color: Quiet.muted
                    opacity: 0.6
                }
            }
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => contextMenu.popup(rowButton, point.position.x, point.position.y)
        }
    }

    ActivityNoteView {
        width: parent.width
        page: activityRow.page
        row: activityRow.row
        expanded: activityRow.expanded
        writing: activityRow.writing
    }

    TimelineMenu {
        id: contextMenu
        objectName: "timeline.activityMenu"
        TimelineMenuItem {
            objectName: "timeline.contextShare"
            text: "Share"
            symbol: "square.and.arrow.up"
            // The service wrote no note for a small activity: nothing to share.
            visible: activityRow.row.note !== "tooSmall"
            height: visible ? implicitHeight : 0
            onTriggered: shareMenu.popup(rowButton, 0, rowButton.height)
        }
        TimelineMenuItem {
            objectName: "timeline.archive"
            text: "Archive"
            symbol: "archivebox"
            onTriggered: activityRow.page.archive(activityRow.row.id)
        }
    }
    TimelineShareMenu {
        id: shareMenu
        objectName: "timeline.contextShareMenu"
        page: activityRow.page
        activityId: activityRow.row.id
    }
}
