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

            // A new view each time its page is selected, so leaving a page drops its view state.
            Loader {
                id: pageLoader
                objectName: "mainShell.page"
                anchors.fill: parent
                readonly property string page: AppModel.page
                onPageChanged: {
                    // Not for the first page, whose own controls may take the focus as it shows.
                    const first = item === null
                    show()
                    if (!first)
                        pageFocus.restart()
                }
                // Started after the new page's own timers, so a page that gives a control the focus
                // as it appears (the chat's field) has done so first.
                Timer {
                    id: pageFocus
                    interval: 0
                    onTriggered: pageLoader.focusPage()
                }
                Component.onCompleted: show()

                function show() {
                    const entry = shell.pageViews[page] || ["", page]
                    const url = ViewCatalog.url(entry[0])
                    if (url !== "")
                        setSource(url)
                    else
                        setSource("PagePlaceholder.qml", { "title": entry[1] })
                }
                // A shortcut or a control of the page that went changed the page: the new page's first
                // control (or the heading it names) takes the focus, else the page's rail button, so
                // keys go on from there. A rail button that a click left the focus on keeps it only
                // for the page it chose: a shortcut after the click moves it on as well. A control
                // reached with the keyboard keeps the focus.
                function focusPage() {
                    const chosen = rail.takeChoice() === page
                    if ((WindowFocus.isLost(pageLoader) || (rail.clickedLast() && !chosen)) && !WindowFocus.focusArrival(pageLoader))
                        rail.focusPage(page)
                }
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
                    if (hadFocus && !WindowFocus.focusFirst(pageLoader))
                        rail.focusPage(pageLoader.page)
                }
                Behavior on y { NumberAnimation { duration: 350 } }
                Behavior on opacity { NumberAnimation { duration: 350 } }
            }
        }
    }
}
