import QtQuick
import QtQuick.Controls.Basic
import Marl

// A sheet, dialog or popover that works from the keyboard: it takes the focus when it opens (its
// first control, or `firstFocus`), keeps Tab inside, closes on Escape and gives the focus back to
// the control that had it. A screen reader hears `title` as the dialog's name.
Popup {
    id: popup
    property string title
    property Item firstFocus: null
    // Where the focus goes back to; taken when the popup opens.
    property Item opener: null

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    Component.onCompleted: WindowFocus.nameDialog(popup, contentItem.parent, title)
    onTitleChanged: WindowFocus.nameDialog(popup, contentItem.parent, title)
    onAboutToShow: opener = WindowFocus.activeItem(parent)
    // Once the opening has run its course: the bindings that opened it may still be evaluating.
    onOpened: WindowFocus.later(popup, popup.takeFocus)
    // A modal one keeps it: a menu that closed as it opened hands its focus back behind it, and
    // the control it went to is where it returns when the popup closes.
    onActiveFocusChanged: {
        if (activeFocus || !opened || !modal)
            return
        if (!WindowFocus.isLost(popup.parent) && !popup.focusInPopupOver())
            opener = WindowFocus.activeItem(popup.parent)
        WindowFocus.later(popup, popup.takeFocus)
    }
    // A popup opened from inside this one (its own confirmation) keeps the focus it took, and
    // gives it back when it closes.
    function focusInPopupOver() {
        return WindowFocus.isInPopupFrom(contentItem.parent)
    }
    function takeFocus() {
        if (!opened || (activeFocus && !WindowFocus.isWithin(contentItem.parent)) || focusInPopupOver())
            return
        if (firstFocus)
            firstFocus.forceActiveFocus(Qt.TabFocusReason)
        else if (!WindowFocus.focusFirst(contentItem))
            popup.forceActiveFocus()
    }
    onClosed: {
        const back = opener
        opener = null
        if (back && back.visible && back.enabled)
            back.forceActiveFocus(Qt.OtherFocusReason)
    }

    background: Rectangle {
        radius: 12
        color: Theme.raised
        border.width: 1
        border.color: Theme.line
    }
}
