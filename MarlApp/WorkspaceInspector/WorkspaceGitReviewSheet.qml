pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Marl

// The review sheet over the main window: modal, closed with Done or Escape, never while a commit
// request runs. Closing it does not cancel that request. Its first control takes the focus when
// it opens, and the control that opened it has it back when it closes.
FocusPopup {
    id: popup
    objectName: "workspace.review.sheet"
    required property WorkspaceGitReviewModel model
    // Opens itself once it sits in the window (made by a Loader that does not open it).
    property bool autoOpen: false

    parent: T.Overlay.overlay
    anchors.centerIn: T.Overlay.overlay
    width: Math.max(610, Math.min(780, (parent ? parent.width : 780) - 40))
    height: Math.max(395, Math.min(520, (parent ? parent.height : 520) - 40))
    padding: 0
    closePolicy: popup.model.saving ? Popup.NoAutoClose : Popup.CloseOnEscape

    background: Rectangle {
        radius: 12
        color: Theme.panel
        border.width: 1
        border.color: Theme.line
    }

    // A reader hears the sheet as a dialog named by its title.
    title: popup.model.title

    Timer {
        interval: 0
        running: popup.autoOpen
        onTriggered: popup.open()
    }

    contentItem: WorkspaceGitReview {
        model: popup.model
        radius: 12
        onDone: {
            if (!popup.model.saving)
                popup.close()
        }
    }
}
