import QtQuick
import Marl

// Sharing an activity: its text on the clipboard, or an e-mail draft of it.
TimelineMenu {
    id: menu
    required property TimelinePageModel page
    required property string activityId
    title: "Share"

    TimelineMenuItem {
        objectName: "timeline.shareCopy"
        text: "Copy"
        onTriggered: menu.page.copyShare(menu.activityId)
    }
    TimelineMenuItem {
        objectName: "timeline.shareEmail"
        text: "Email\u2026"
        onTriggered: menu.page.emailShare(menu.activityId)
    }
}
