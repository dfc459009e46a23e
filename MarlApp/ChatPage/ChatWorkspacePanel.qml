pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The workspace inspector's place beside the chat or in the header's popover, for the page's
// inspection, its expected scope and its close action.
WorkspacePanel {
    id: host
    objectName: "workspace.panel"
    required property ChatPageModel page
    readonly property var inspection: page.inspection
    model: panelModel
    reviewSheet: reviewComponent
    inlinePatch: patchComponent

    WorkspacePanelModel {
        id: panelModel
        page: host.page
    }
    WorkspaceReviewHost {
        id: reviewHost
        panel: panelModel
    }
    Component {
        id: reviewComponent
        WorkspaceGitReviewSheet {
            model: reviewHost.review
            autoOpen: true
            onClosed: panelModel.closeReview()
        }
    }
    Component {
        id: patchComponent
        WorkspacePatchView {
            model: reviewHost.inlinePatch
        }
    }
}
