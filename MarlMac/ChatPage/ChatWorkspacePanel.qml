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

    WorkspacePanelModel {
        id: panelModel
        page: host.page
    }
}
