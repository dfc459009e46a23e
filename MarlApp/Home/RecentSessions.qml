import QtQuick
import Marl

// Up to six live sessions of this Mac, working ones first.
Column {
    id: list
    objectName: "home.recentSessions"
    HomeOverviewModel { id: vm }
    spacing: 10

    Item {
        width: parent.width
        height: Math.max(heading.implicitHeight, seeAll.implicitHeight)
        AccessibleText {
            id: heading
            heading: true
            anchors.verticalCenter: parent.verticalCenter
            text: "Sessions on this computer"
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        QuietButton {
            id: seeAll
            objectName: "home.recentSessions.seeAll"
            visible: vm.sessions.length > 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "See All"
            onClicked: vm.showPage("sessions")
        }
    }
    Column {
        visible: vm.sessions.length > 0
        width: parent.width
        spacing: 2
        Repeater {
            model: vm.sessions
            delegate: SessionRow {
                required property var modelData
                width: parent.width
                session: modelData
                onOpened: key => vm.openSession(key)
            }
        }
    }
    AccessibleText {
        objectName: "home.recentSessions.empty"
        visible: vm.sessions.length === 0
        width: parent.width
        wrapMode: Text.WordWrap
        text: vm.noSessionsText
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
}
