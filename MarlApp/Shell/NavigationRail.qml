import QtQuick
import Marl

// The column of page buttons: five pages, a gap, lid-closed mode and the profile button.
Item {
    id: rail
    objectName: "navigationRail"

    Column {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        spacing: 4
        RailButton { width: parent.width; page: "home"; label: "Chats" }
        RailButton { width: parent.width; page: "timeline"; label: "Timeline" }
        RailButton {
            width: parent.width
            page: "meetings"
            label: "Meetings"
            active: AppModel.meetingsRecording
            activeColor: Theme.danger
            activeLabel: "Recording"
        }
        RailButton { width: parent.width; page: "sessions"; label: "Sessions"; badge: AppModel.pendingDecisionCount }
        RailButton { width: parent.width; page: "projects"; label: "Projects" }
    }

    Column {
        id: bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        spacing: 4
        RailButton {
            width: parent.width
            page: "awake"
            label: "Lid closed"
            helpText: "Lid-closed mode"
            active: AppModel.awakeActive
        }
        ProfileRailButton { width: parent.width }
    }

    // Gives the focus to the page's button (for a page that has no control of its own).
    function focusPage(page) {
        const name = "navigation." + page
        for (const column of [top, bottom]) {
            for (let i = 0; i < column.children.length; ++i) {
                if (column.children[i].objectName === name) {
                    column.children[i].forceActiveFocus(Qt.TabFocusReason)
                    return
                }
            }
        }
    }
}
