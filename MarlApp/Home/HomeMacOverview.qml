import QtQuick
import Marl

// This Mac at a glance: the set-up card while it needs linking, the approvals, the assistant
// tools and the live sessions.
Column {
    id: overview
    objectName: "homeMacOverview"
    HomeOverviewModel { id: vm }
    spacing: 24

    Loader {
        width: parent.width
        active: vm.setupShown
        visible: active
        sourceComponent: SetupCard { }
    }
    HomeApprovalsCard {
        width: parent.width
    }
    Loader {
        // The assistant tools card comes with the assistant tools' own views.
        width: parent.width
        active: ViewCatalog.has("AssistantToolsCard")
        visible: active
        source: active ? ViewCatalog.url("AssistantToolsCard") : ""
    }
    RecentSessions {
        width: parent.width
    }
}
