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
}
