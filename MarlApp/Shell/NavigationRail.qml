import QtQuick
import QtQuick.Templates as T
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

    // The page a button of the rail chose last (by click, Space or Return), until the shell takes
    // it after the page changed: a page the rail chose keeps the focus on the rail.
    property string choice: ""
    // The button that was pressed last (by click, Space or Return), while it keeps the focus.
    property Item pressedButton: null
    // The focus is on one of the rail's buttons because the pointer pressed it, or on the button
    // the keys pressed: a page change after that is not the rail's to keep.
    function clickedLast() {
        const focus = rail.Window.activeFocusItem as T.Control
        if (focus === null || !WindowFocus.isWithin(rail))
            return false
        return focus.focusReason === Qt.MouseFocusReason || focus === pressedButton
    }
    Connections {
        target: rail.Window.window
        function onActiveFocusItemChanged() {
            if (rail.pressedButton !== null && rail.Window.activeFocusItem !== rail.pressedButton)
                rail.pressedButton = null
        }
    }
    function takeChoice() {
        const page = choice
        choice = ""
        return page
    }
    Component.onCompleted: {
        for (const column of [top, bottom]) {
            for (let i = 0; i < column.children.length; ++i) {
                const button = column.children[i]
                const page = button.objectName.replace(/^navigation\./, "")
                // A click on the shown page's button changes nothing: the next change, away from
                // it, takes that choice and finds it is not its own.
                button.clicked.connect(() => {
                    rail.choice = page
                    rail.pressedButton = button
                })
            }
        }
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
