import QtQuick
import Marl

// The whole content of the main window: the blocking update screen, the loading mark, the
// first-run flow or the shell, with the launch splash over it while the application starts.
Item {
    id: root
    objectName: "rootView"

    readonly property bool updateBlock: AppModel.updates.started && AppModel.updates.blocksWork
    readonly property bool splashShowing: !AppModel.launchSplashFinished && !updateBlock
    readonly property bool accountLoading: AppModel.account === "loading"
    readonly property string content: updateBlock ? "update"
        : accountLoading ? "loading"
        : AppModel.needsOnboarding ? "onboarding"
        : "shell"
    readonly property bool sceneActive: Window.active
    readonly property string visibleScreen: {
        if (!sceneActive || updateBlock || !AppModel.launchSplashFinished || accountLoading)
            return ""
        if (AppModel.needsOnboarding)
            return "onboarding"
        if (AppModel.showingChatSearch)
            return "chat_search"
        return AppModel.page
    }
    property string lastUserId: AppModel.userId
    readonly property bool shellAhead: content === "onboarding" && AppModel.hasUser
        && preparation.prepared >= preparation.views.length
    property string recordedScreen: ""

    // Several model fields change together (an account change, for one); record the screen once
    // they have settled, and only when it differs from the one recorded last.
    onVisibleScreenChanged: screenTimer.restart()
    Component.onCompleted: recordScreen()
    function recordScreen() {
        if (visibleScreen === recordedScreen)
            return
        recordedScreen = visibleScreen
        if (visibleScreen !== "")
            AppModel.screenViewed(visibleScreen)
    }
    Timer {
        id: screenTimer
        interval: 0
        onTriggered: root.recordScreen()
    }
    // Signing out, in or into another account closes the chat search.
    onLastUserIdChanged: {
        if (AppModel.showingChatSearch)
            AppModel.showingChatSearch = false
    }

    VisualEffectBackground {
        anchors.fill: parent
    }

    Item {
        id: contentLayer
        objectName: "rootView.content"
        anchors.fill: parent
        enabled: !root.splashShowing
        Accessible.ignored: root.splashShowing

        Loader {
            objectName: "rootView.update"
            anchors.fill: parent
            active: root.content === "update"
            source: "RequiredUpdateView.qml"
        }
        MarlMarkView {
            objectName: "rootView.loading"
            anchors.centerIn: parent
            visible: root.content === "loading"
            size: 44
            color: Theme.ink
            animated: visible
        }
        // Behind the splash a page is built a slice at a time between its frames, so the
        // animation never stops for it; a build still under way when the splash ends is finished
        // at once.
        Loader {
            objectName: "rootView.onboarding"
            anchors.fill: parent
            active: root.content === "onboarding"
            asynchronous: root.splashShowing
            Component.onCompleted: showView()
            onActiveChanged: showView()
            function showView() {
                const url = ViewCatalog.url("OnboardingView")
                if (url !== "")
                    setSource(url)
                else
                    setSource("PagePlaceholder.qml", { "title": "Welcome to Marl" })
            }
        }
        Loader {
            id: shellLoader
            objectName: "rootView.shell"
            anchors.fill: parent
            // Made ahead, hidden and in slices, while a signed-in first-run flow idles, so its
            // end shows the shell at once; a build under way then is finished at once.
            active: root.content === "shell" || root.shellAhead
            asynchronous: root.splashShowing || root.content !== "shell"
            visible: root.content === "shell"
            enabled: !AppModel.showingChatSearch
            // Behind the search palette the page is dimmed and out of the accessibility tree.
            Accessible.role: Accessible.Pane
            Accessible.name: AppBundle.name
            Component.onCompleted: EnabledAccessibility.hideWhileDisabled(shellLoader)
            source: "MainShell.qml"
        }
        Loader {
            objectName: "rootView.chatSearch"
            anchors.fill: parent
            active: root.content === "shell" && AppModel.showingChatSearch && ViewCatalog.has("ChatSearchOverlay")
            source: ViewCatalog.url("ChatSearchOverlay")
        }
    }

    Loader {
        id: splash
        objectName: "rootView.splash"
        anchors.fill: parent
        z: 10
        active: root.splashShowing
        source: "LaunchSplashView.qml"
    }
    Binding {
        target: splash.item
        property: "ready"
        value: !root.accountLoading
        when: splash.item !== null
    }
    Connections {
        target: splash.item
        ignoreUnknownSignals: true
        function onFinished() { AppModel.launchSplashFinished = true }
    }

    // While the first-run flow or the shell idles after the start, the shell and its pages are
    // compiled, so the end of the flow and each page's first visit find their types ready.
    ViewPreparation {
        id: preparation
        delay: 1500
        running: !root.splashShowing && (root.content === "onboarding" || root.content === "shell")
        views: ["MainShell", "MarlChatPageView", "TimelinePage", "SessionsPage", "ProjectsPage", "AwakePage",
            "MeetingsPage", "ProfilePage", "ChatSearchOverlay"]
    }
    // Then the shell makes the pages not yet visited, one at a time in the background.
    Binding {
        target: shellLoader.item
        property: "buildAhead"
        value: preparation.prepared >= preparation.views.length
        when: shellLoader.item !== null
    }

    UpdateCheckSheet {}

    // The shell's control that last had the focus gets it back when the search palette closes,
    // unless where the palette led took it.
    property Item shellFocus: null
    readonly property Item windowFocus: Window.activeFocusItem
    onWindowFocusChanged: {
        if (windowFocus && WindowFocus.isWithin(shellLoader))
            shellFocus = windowFocus
    }
    Connections {
        target: AppModel
        function onShowingChatSearchChanged() {
            if (!AppModel.showingChatSearch)
                WindowFocus.later(root, root.restoreShellFocus)
        }
    }
    function restoreShellFocus() {
        if (shellFocus && shellFocus.visible && WindowFocus.isLost(root))
            shellFocus.forceActiveFocus(Qt.OtherFocusReason)
    }
}
