import QtQuick
import Marl

// The workspace inspector's place beside the chat or in the header's popover, for the page's
// inspection, its expected scope and its close action. Its review sheet and inline patch are made
// by the panel's loaders, in the panel's context: components bound to this file's context could
// not be made there ("Cannot instantiate bound component outside its creation context"), so
// they reach this file's objects by id, which qmllint reads as unqualified.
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
    // qmllint disable unqualified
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
    // qmllint enable unqualified
}
