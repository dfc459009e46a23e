pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The first-run flow: the header, the page of the step shown and the progress row. The position
// in the flow, the viewed events and completion are the flow object's.
Rectangle {
    id: view
    objectName: "onboarding"
    color: Theme.panel

    OnboardingFlow {
        id: flowState
        sceneActive: view.Window.active
    }
    readonly property alias flow: flowState

    // Behind the launch splash the view is disabled and no control could take the focus; once the
    // splash has gone the page shown takes it as if it had just appeared.
    onEnabledChanged: if (enabled) pageArea.refocus()

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.topMargin: 44
        height: brand.implicitHeight
        AccessibleText {
            id: brand
            text: "Marl for Linux"
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        AccessibleText {
            objectName: "onboarding.title"
            heading: true
            anchors.right: parent.right
            anchors.verticalCenter: brand.verticalCenter
            text: AppModel.previewMode ? "Interface preview" : flowState.title
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    Flickable {
        id: pageArea
        objectName: "onboarding.pageArea"
        KeyboardScroll.enabled: true
        anchors.top: header.bottom
        anchors.bottom: progress.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 32
        anchors.bottomMargin: 32
        contentWidth: width
        contentHeight: Math.max(height, page.height, welcome.height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Loader {
            id: welcome
            objectName: "onboarding.welcomeLoader"
            active: flowState.pageName === ""
            width: Math.min(flowState.columnWidth, pageArea.width - 80)
            x: (pageArea.width - width) / 2
            y: Math.max(0, (pageArea.height - height) / 2)
            source: "WelcomePage.qml"
            onLoaded: pageArea.focusLater(item)
        }
        // Each step's page is made anew whenever its step becomes the shown one.
        Loader {
            id: page
            objectName: "onboarding.page"
            active: flowState.pageName !== ""
            width: Math.min(flowState.columnWidth, pageArea.width - 80)
            x: (pageArea.width - width) / 2
            y: Math.max(0, (pageArea.height - height) / 2)
            source: active ? ViewCatalog.url(flowState.pageName) : ""
            onLoaded: pageArea.focusLater(item)
        }
        // The control that moved the flow on went with its page: the new page's first control takes
        // the focus, unless the page gave it to one of its own already.
        function focusLater(item) {
            WindowFocus.later(pageArea, () => {
                if (item && !WindowFocus.isWithin(item))
                    pageArea.focusEntry(item)
            })
        }
        function refocus() {
            WindowFocus.later(pageArea, () => {
                const item = page.item ? page.item : welcome.item
                if (item && !WindowFocus.isWithin(item) && WindowFocus.isLost(pageArea))
                    pageArea.focusEntry(item)
            })
        }
        // A step that names its primary control gives it the focus, never the skip beside it; while
        // it shows none, its heading holds the focus (a reader reads it, Return does nothing there,
        // Tab goes on to the step's controls), else the step itself, until it does.
        function focusEntry(item) {
            if (!("primaryControl" in item)) {
                WindowFocus.focusFirst(item)
                return
            }
            const primary = item.primaryControl
            pageArea.focusedPrimary = primary
            if (primary && primary.visible && primary.enabled)
                primary.forceActiveFocus(Qt.TabFocusReason)
            else if (item.heading)
                item.heading.forceActiveFocus(Qt.TabFocusReason)
            else
                item.forceActiveFocus(Qt.OtherFocusReason)
        }
        // The primary control the step entry or the last change gave the focus to.
        property Item focusedPrimary: null
        Connections {
            target: page.item
            ignoreUnknownSignals: true
            // Another control became the primary one (Continue once connected, once dictation is
            // on): the focus moves to it from the one before, or from a control that hid or dimmed.
            function onPrimaryControlChanged() {
                WindowFocus.later(pageArea, () => {
                    if (!page.item)
                        return
                    const at = WindowFocus.activeItem(pageArea)
                    if (WindowFocus.isLost(pageArea) || at === page.item || (at !== null && at === page.item.heading)
                            || (at !== null && at === pageArea.focusedPrimary))
                        pageArea.focusEntry(page.item)
                })
            }
        }
        Connections {
            target: page.item
            ignoreUnknownSignals: true
            function onNext() { flowState.next() }
            function onDone() { flowState.finish() }
        }
        Connections {
            target: welcome.item
            ignoreUnknownSignals: true
            function onGetStarted() { flowState.getStarted() }
        }
    }

    Row {
        id: progress
        objectName: "onboarding.progress"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        spacing: 6
        Accessible.role: Accessible.ProgressBar
        Accessible.name: flowState.progressLabel
        Repeater {
            model: flowState.stepCount
            Rectangle {
                required property int index
                width: 24
                height: 3
                radius: 1.5
                color: index <= flowState.currentStep ? Qt.alpha(Theme.ink, 0.7) : Theme.line
                Accessible.ignored: true
            }
        }
    }
}
