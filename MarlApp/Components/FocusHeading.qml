import QtQuick
import Marl

// A heading that can hold the keyboard focus without being a Tab stop: where a view appears and its
// first control would act on a stray Return, or a step has no control yet, the focus lands here,
// the reader reads the heading, and Tab goes on to the controls after it.
AccessibleText {
    id: focusHeading
    heading: true
    // Where the focus is held on purpose, not lost (WindowFocus.isLost).
    readonly property bool holdsFocus: true
    Accessible.focusable: true
    // Qt Quick moves on from a Tab stop only: from here, Tab and Shift+Tab go on from the heading's
    // place, not from the top of the window.
    Keys.onTabPressed: focusHeading.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onBacktabPressed: focusHeading.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)

    FocusRing {
        control: focusHeading
        anyFocus: true
        cornerRadius: 4
    }
}
