import QtQuick
import QtQuick.Controls.Basic
import Marl

// The workspace inspector's place beside the chat or in the header's popover: the inspected
// task's goal, status and error, and "Close workspace". The full inspector panel fills it.
Rectangle {
    id: panel
    objectName: "workspace.panel"
    required property ChatPageModel page
    readonly property var inspection: page.inspection
    color: Theme.panel

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12
        Text {
            text: panel.page.workspaceProject
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "workspace.panel.error"
            visible: panel.inspection.error !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: panel.inspection.error
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        BusyIndicatorSmall { visible: panel.inspection.loading }
        QuietButton {
            objectName: "workspace.panel.close"
            text: "Close workspace"
            onClicked: panel.page.showingWorkspace = false
        }
    }
}
