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
        id: setup
        width: parent.width
        active: vm.setupShown
        visible: active
        sourceComponent: SetupCard { }
        // The card went with the control that had the focus: the next card's first control takes it.
        property bool heldFocus: false
        onActiveChanged: {
            if (active || !heldFocus)
                return
            heldFocus = false
            WindowFocus.later(overview, () => {
                if (WindowFocus.isLost(overview))
                    WindowFocus.focusFirst(overview)
            })
        }
    }
    // Where the keys were last, before the card took them away with it.
    Connections {
        target: overview.Window
        function onActiveFocusItemChanged() {
            if (!WindowFocus.isLost(overview))
                setup.heldFocus = setup.item !== null && WindowFocus.isWithin(setup.item)
        }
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
