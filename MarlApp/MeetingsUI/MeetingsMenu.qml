import QtQuick
import QtQuick.Controls.Basic
import Marl

// The meetings page's settings and import menu. Its controls read and write the recorder's
// settings directly; the import runs the one open panel of the page.
ActionButton {
    id: menuButton
    objectName: "meetings.settings"
    required property MeetingsPageModel page
    readonly property var recorder: AppModel.meetings
    implicitWidth: 28
    implicitHeight: 28
    Accessible.name: "Meeting settings and import"
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: "Meeting settings and import"

    // The page runs the one import panel.
    signal importRequested()

    background: Rectangle {
        radius: 6
        color: menuButton.hovered || menu.visible ? Theme.hover : "transparent"
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: 16
            height: 16
            symbol: "slider.horizontal.3"
            color: Theme.secondary
        }
    }
    onClicked: menu.open()

    component CheckItem: ShellMenuItem {
        property string title
        property bool on: false
        text: (on ? "\u2713  " : "     ") + title
        // The mark is drawn text; a screen reader hears the title and the checked state instead, as
        // a check box: Qt's bridge reports no menu item checkable, so an unchecked one read as plain.
        Accessible.name: title
        readonly property bool accessibleChecked: on
        readonly property int accessibleRole: Accessible.CheckBox
    }

    Menu {
        id: menu
        objectName: "meetings.settings.menu"
        y: menuButton.height + 4
        x: menuButton.width - width
        background: ShellMenuBackground { menuName: menuButton.Accessible.name }
        // The item that opens "Call reminders" is one of the kit's, read as opening a submenu.
        delegate: ShellMenuItem { }

        ShellMenuItem {
            objectName: "meetings.menu.import"
            text: "Import audio file\u2026"
            enabled: menuButton.page.signedIn
            onTriggered: menuButton.importRequested()
        }
        MenuSeparator {}
        Menu {
            objectName: "meetings.menu.reminders"
            title: "Call reminders"
            background: ShellMenuBackground { menuName: "Call reminders" }
            CheckItem {
                objectName: "meetings.menu.reminder.popup"
                title: "Floating pop-up"
                on: menuButton.recorder && menuButton.recorder.callReminder === "popup"
                onTriggered: menuButton.recorder.callReminder = "popup"
            }
            CheckItem {
                objectName: "meetings.menu.reminder.notification"
                title: "Desktop notification"
                on: menuButton.recorder && menuButton.recorder.callReminder === "notification"
                onTriggered: menuButton.recorder.callReminder = "notification"
            }
            CheckItem {
                objectName: "meetings.menu.reminder.off"
                title: "Off"
                on: menuButton.recorder && menuButton.recorder.callReminder === "off"
                onTriggered: menuButton.recorder.callReminder = "off"
            }
        }
        CheckItem {
            objectName: "meetings.menu.stopWhenCallEnds"
            title: "Stop when the call ends"
            on: menuButton.recorder && menuButton.recorder.stopWhenCallEnds
            onTriggered: menuButton.recorder.stopWhenCallEnds = !menuButton.recorder.stopWhenCallEnds
        }
        CheckItem {
            objectName: "meetings.menu.keepRecordings"
            title: "Keep audio for new recordings"
            on: menuButton.recorder && menuButton.recorder.keepRecordings
            onTriggered: menuButton.recorder.keepRecordings = !menuButton.recorder.keepRecordings
        }
        CheckItem {
            objectName: "meetings.menu.syncMeetings"
            title: "Sync new meetings to Marl"
            on: menuButton.recorder && menuButton.recorder.syncMeetings
            onTriggered: menuButton.recorder.syncMeetings = !menuButton.recorder.syncMeetings
        }
        ShellMenuItem {
            objectName: "meetings.menu.calendar"
            visible: menuButton.page.calendarLine !== ""
            height: visible ? implicitHeight : 0
            enabled: false
            text: menuButton.page.calendarLine
        }
    }
}
