pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The signed-in frame: the navigation rail and, beside it, the selected page in a rounded panel
// with the notice toast at its foot.
Item {
    id: shell
    objectName: "mainShell"

    readonly property var pageViews: ({
        "home": ["MarlChatPageView", "Chats"],
        "timeline": ["TimelinePage", "Timeline"],
        "meetings": ["MeetingsPage", "Meetings"],
        "sessions": ["SessionsPage", "Sessions"],
        "projects": ["ProjectsPage", "Projects"],
        "awake": ["AwakePage", "Lid closed"],
        "profile": ["ProfilePage", "Profile"]
    })

    readonly property var pageOrder: ["home", "timeline", "meetings", "sessions", "projects", "awake", "profile"]
    readonly property string page: AppModel.page
    // Set once the views are compiled and the window has idled after the start.
    property bool buildAhead: false
    onBuildAheadChanged: buildNext()
    // The loader of the shown page.
    function shownPage() {
        const index = pageOrder.indexOf(page)
        return index >= 0 ? pageViews.itemAt(index) : otherPage
    }
    // Makes the next page not yet made, in the background; the next one follows once it is done.
    function buildNext() {
        if (!buildAhead)
            return
        for (let i = 0; i < pageViews.count; ++i) {
            const view = pageViews.itemAt(i)
            if (view && view.status === Loader.Loading)
                return
        }
        for (let i = 0; i < pageViews.count; ++i) {
            const view = pageViews.itemAt(i)
            if (view && view.makeAhead())
                return
        }
    }
    // Not for the first page, whose own controls may take the focus as it shows.
    property bool pageMade: false
    onPageChanged: if (pageMade) pageFocus.restart()
    // Started after the new page's own timers, so a page that gives a control the focus as it
    // appears (the chat's field) has done so first.
    Timer {
        id: pageFocus
        interval: 0
        onTriggered: pageFocusAfterShown.restart()
    }
    // A kept page that shows again starts its own timers (the chat's field) as it shows, in the
    // same turn as the page's change: one more turn, so they have run first.
    Timer {
        id: pageFocusAfterShown
        interval: 0
        onTriggered: shell.focusPage()
    }
    // A shortcut or a control of the page that went changed the page: the new page's first
    // control (or the heading it names) takes the focus, else the page's rail button, so keys go
    // on from there. A rail button that a click, Space or Return left the focus on keeps it only
    // for the page it chose: a shortcut after that moves it on as well. A rail button only reached
    // with Tab keeps the focus.
    function focusPage() {
        const shown = shownPage()
        const chosen = rail.takeChoice() === page
        if ((WindowFocus.isLost(shown) || (rail.clickedLast() && !chosen)) && !WindowFocus.focusArrival(shown))
            rail.focusPage(page)
    }

    NavigationRail {
        id: rail
        width: 78
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 46
        anchors.bottomMargin: 14
    }

    Item {
        id: pageArea
        anchors.left: rail.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 10
        anchors.rightMargin: 10
        anchors.bottomMargin: 10

        Rectangle {
            id: panel
            objectName: "mainShell.panel"
            anchors.fill: parent
            radius: 14
            color: Theme.panel
            clip: true

            // A page once made stays made: leaving it hides it (it draws nothing, and Tab and a
            // reader reach only the shown page), and coming back finds it as it was. Pages not
            // yet visited are made ahead, one at a time and in slices, once the views are
            // compiled (buildAhead) while the window idles after the start.
            Repeater {
                id: pageViews
                model: shell.pageOrder
                delegate: Loader {
                    id: pageView
                    required property string modelData
                    required property int index
                    readonly property bool shown: modelData === shell.page
                    objectName: shown ? "mainShell.page" : "mainShell.page." + modelData
                    anchors.fill: parent
                    visible: shown
                    active: false
                    // A region of its own, so that a hidden page shows a reader nothing.
                    Accessible.role: Accessible.Pane
                    Component.onCompleted: {
                        EnabledAccessibility.hideWhileDisabled(pageView)
                        const entry = shell.pageViews[modelData]
                        const url = ViewCatalog.url(entry[0])
                        if (url !== "")
                            setSource(url)
                        else
                            setSource("PagePlaceholder.qml", { "title": entry[1] })
                        if (shown)
                            active = true
                    }
                    onShownChanged: if (shown) make()
                    // Asked for: made now, or an incubation under way completed now.
                    function make() {
                        asynchronous = false
                        active = true
                    }
                    function makeAhead() {
                        if (active)
                            return false
                        asynchronous = true
                        active = true
                        return true
                    }
                    onLoaded: {
                        shell.pageMade = true
                        // Its popups live in the window's overlay, and would stay there.
                        WindowFocus.closePopupsWhileHidden(pageView)
                    }
                    onStatusChanged: if (status !== Loader.Loading) shell.buildNext()
                }
            }
            // A page the shell has no view for.
            Loader {
                id: otherPage
                objectName: shown ? "mainShell.page" : "mainShell.page.other"
                readonly property bool shown: shell.pageOrder.indexOf(shell.page) < 0
                anchors.fill: parent
                active: shown
                visible: shown
                sourceComponent: PagePlaceholder { title: shell.page }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "transparent"
            border.width: 1
            border.color: Theme.line
        }

        Item {
            id: toastSlot
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: toast.height + 22
            clip: true

            NoticeToast {
                id: toast
                objectName: "noticeToast"
                anchors.horizontalCenter: parent.horizontalCenter
                noticeId: AppModel.noticeId
                tone: AppModel.noticeTone
                text: AppModel.noticeText
                readonly property bool shown: AppModel.hasNotice
                showing: shown
                y: shown ? toastSlot.height - height - 22 : toastSlot.height
                opacity: shown ? 1 : 0
                visible: opacity > 0
                onDismiss: {
                    // The close button goes with the toast: the page's first control has the keys.
                    const hadFocus = WindowFocus.isWithin(toast)
                    AppModel.dismissNotice()
                    if (hadFocus && !WindowFocus.focusFirst(shell.shownPage()))
                        rail.focusPage(shell.page)
                }
                Behavior on y { NumberAnimation { duration: 350 } }
                Behavior on opacity { NumberAnimation { duration: 350 } }
            }
        }
    }
}
