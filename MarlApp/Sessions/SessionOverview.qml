pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic

// The Sessions page's main area while no session is open: counts, the decision inbox, and one
// card of rows per kind of session; or why nothing is listed.
ScrollView {
    id: overview
    objectName: "sessions.liveOverview"
    KeyboardScroll.enabled: true
    required property SessionsPageModel page

    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    readonly property var sectionColors: ({ "accent": Theme.accent, "success": Theme.success, "secondary": Theme.secondary })

    Column {
        id: column
        x: 28
        width: Math.min(overview.availableWidth - 56, 940)
        topPadding: 26
        bottomPadding: 26
        spacing: 18

        Item {
            width: parent.width
            height: Math.max(titles.implicitHeight, openProjects.implicitHeight)
            Column {
                id: titles
                spacing: 4
                AccessibleText {
                    objectName: "sessions.overviewTitle"
                    text: overview.page.overviewTitle
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 28
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.8
                    Accessible.role: Accessible.Heading
                }
                AccessibleText {
                    objectName: "sessions.overviewSubtitle"
                    visible: text !== ""
                    text: overview.page.overviewSubtitle
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
            SecondaryButton {
                id: openProjects
                objectName: "sessions.openProjects"
                anchors.right: parent.right
                text: "Open projects"
                onClicked: overview.page.openProjects()
            }
        }

        Card {
            objectName: "sessions.overviewInbox"
            visible: overview.page.inbox.length > 0
            width: parent.width
            padding: 14
            ApprovalsInbox {
                width: parent.width
                entries: overview.page.inbox
                onReview: (id) => overview.page.review(id)
            }
        }

        Row {
            objectName: "sessions.refreshBanner"
            visible: overview.page.refreshBanner
            spacing: 6
            SymbolIcon {
                width: 13
                height: 13
                anchors.verticalCenter: parent.verticalCenter
                symbol: "exclamationmark.triangle.fill"
                color: Theme.warning
            }
            AccessibleText {
                text: "Refresh failed. Showing the last known session status."
                color: Theme.warning
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }

        Repeater {
            model: overview.page.sections
            delegate: Column {
                id: section
                required property var modelData
                objectName: "sessions.section"
                width: column.width
                spacing: 8

                Row {
                    spacing: 6
                    Item {
                        width: 13
                        height: 16
                        Rectangle {
                            visible: section.modelData.symbol === "circle.fill"
                            anchors.centerIn: parent
                            width: 7
                            height: 7
                            radius: 3.5
                            color: overview.sectionColors[section.modelData.color]
                        }
                        SymbolIcon {
                            visible: section.modelData.symbol !== "circle.fill"
                            anchors.centerIn: parent
                            width: 12
                            height: 12
                            symbol: section.modelData.symbol
                            color: overview.sectionColors[section.modelData.color]
                        }
                    }
                    AccessibleText {
                        objectName: "sessions.sectionTitle"
                        text: section.modelData.title
                        color: Theme.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                    }
                    AccessibleText {
                        anchors.baseline: parent.children[1].baseline
                        text: section.modelData.count
                        color: Theme.secondary
                        font.family: "monospace"
                        font.pixelSize: 12
                    }
                }

                Rectangle {
                    width: parent.width
                    height: rows.implicitHeight
                    radius: 12
                    color: Theme.raised
                    border.width: 1
                    border.color: Theme.line
                    Column {
                        id: rows
                        width: parent.width
                        Repeater {
                            model: section.modelData.rows
                            delegate: SessionOverviewRow {
                                required property var modelData
                                required property int index
                                width: rows.width
                                entry: modelData
                                divided: index > 0
                                onOpen: overview.page.openSession(modelData.key)
                            }
                        }
                    }
                }
            }
        }

        Item {
            id: emptyArea
            objectName: "sessions.emptyState"
            visible: overview.page.emptyState !== ""
            width: parent.width
            height: 260

            Column {
                visible: overview.page.emptyState === "loading"
                anchors.centerIn: parent
                spacing: 10
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                    width: 28
                    height: 28
                }
                AccessibleText {
                    text: "Loading sessions…"
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }

            EmptyState {
                id: placeholder
                visible: overview.page.emptyState !== "loading"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 190
                symbol: ({ "error": "exclamationmark.triangle.fill", "noMatches": "magnifyingglass",
                           "noSessions": "terminal" })[overview.page.emptyState] || ""
                title: ({ "error": "Sessions could not load", "noMatches": "No matching live sessions",
                          "noSessions": "No connected sessions" })[overview.page.emptyState] || ""
                message: overview.page.emptyState === "error" ? overview.page.snapshotError
                         : overview.page.emptyState === "noSessions"
                           ? "Open a project to start Claude or Codex. Its session will appear here." : ""
            }
            ClaudeSessionConnectControl {
                visible: overview.page.emptyState === "noSessions"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: placeholder.bottom
            }
            SecondaryButton {
                objectName: "sessions.emptyAction"
                visible: overview.page.emptyState === "error" || overview.page.emptyState === "noMatches"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: placeholder.bottom
                text: overview.page.emptyState === "error" ? "Try again" : "Clear filters"
                onClicked: overview.page.emptyState === "error" ? overview.page.refresh() : overview.page.clearFilters()
            }
        }
    }
}
