pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The timeline's day picker, laid over the page below its header: the month with its step
// buttons, the weekday names, the month's days (a dot on each day with activity) and "Today".
// The month title opens the month picker over the card.
Item {
    id: picker
    objectName: "timeline.datePicker"
    required property TimelinePageModel page
    property real cardTop: 58
    property alias pickerModel: pickerState

    TimelineDatePickerModel {
        id: pickerState
        page: picker.page
    }
    Component.onCompleted: {
        pickerState.open()
        focusLater.restart()
    }
    // Hands the keys to the grid's stop once the days of the month in view stand.
    Timer {
        id: focusLater
        interval: 0
        onTriggered: {
            if (picker.keysInGrid())
                picker.focusDay(picker.tabKey)
        }
    }
    property bool opening: true
    function keysInGrid() {
        const at = picker.Window.activeFocusItem
        const wanted = picker.opening || at === dayScope || (at !== null && at.objectName === "timeline.day")
        picker.opening = false
        return wanted
    }

    // The day grid is one Tab stop, on the day last reached by the arrows, else the chosen day,
    // else the month's first; the arrows, Home and End move between days and into the next months.
    property string focusKey: ""
    readonly property string tabKey: {
        let first = "", chosen = "", kept = ""
        for (const week of pickerState.weeks) {
            for (const day of week) {
                if (!day.inMonth)
                    continue
                if (first === "")
                    first = day.key
                if (day.selected)
                    chosen = day.key
                if (day.key === picker.focusKey)
                    kept = day.key
            }
        }
        return kept || chosen || first
    }
    function focusDay(key) {
        for (let r = 0; r < weeks.children.length; ++r) {
            const cells = weeks.children[r].children
            for (let c = 0; c < cells.length; ++c) {
                if (cells[c].key === key) {
                    cells[c].forceActiveFocus(Qt.TabFocusReason)
                    return
                }
            }
        }
    }
    function moveFocus(fromKey, days) {
        const parts = fromKey.split("-").map(Number)
        const day = new Date(parts[0], parts[1] - 1, parts[2] + days, 12)
        const key = day.getFullYear() + "-" + String(day.getMonth() + 1).padStart(2, "0") + "-"
                    + String(day.getDate()).padStart(2, "0")
        picker.focusKey = key
        if (picker.tabKey !== key)
            pickerState.step(key < fromKey ? -1 : 1)
        focusLater.restart()
    }

    // An invisible backdrop over the page: a press or Escape closes the picker.
    ActionButton {
        id: backdrop
        objectName: "timeline.pickerBackdrop"
        anchors.fill: parent
        enabled: !pickerState.choosingMonth
        // Escape closes the picker from the keyboard; Tab skips the backdrop.
        focusPolicy: Qt.NoFocus
        background: Item {}
        // A press outside the card, not a control: a screen reader meets the card, not the window.
        Accessible.ignored: true
        onClicked: pickerState.close()
    }
    Shortcut {
        sequence: "Escape"
        enabled: !pickerState.choosingMonth
        onActivated: pickerState.close()
    }

    TimelineShadow {
        target: card
        cornerRadius: 24
        shadowRadius: 24
        offsetY: 8
    }
    Rectangle {
        id: card
        objectName: "timeline.pickerCard"
        y: picker.cardTop
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(380, picker.width - 40)
        height: cardColumn.implicitHeight + 24
        radius: 24
        // Not quite opaque, like the page's header: the software renderer mishandles opaque layers.
        color: Qt.rgba(Quiet.surface.r, Quiet.surface.g, Quiet.surface.b, 254 / 255)
        border.width: 0.5
        border.color: Quiet.cardEdge
        Accessible.role: Accessible.Dialog
        Accessible.name: "Day picker"

        // The card keeps presses from reaching the backdrop.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Column {
            id: cardColumn
            x: 12
            y: 12
            width: card.width - 24

            Row {
                width: parent.width
                QuietPressButton {
                    id: monthTitle
                    objectName: "timeline.monthTitle"
                    // The picker lies over the page, not in a popup: Tab goes round its own controls.
                    KeyNavigation.backtab: todayButton
                    width: parent.width - 88
                    implicitHeight: 44
                    Accessible.name: pickerState.titleAccessibleName
                    onClicked: pickerState.choosingMonth = true
                    Row {
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        PebbleText {
                            objectName: "timeline.monthTitleText"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, monthTitle.width - 6 - 6 - 13)
                            text: pickerState.title
                            size: 16
                            weight: Pebble.Semibold
                            color: Quiet.ink
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: Math.round(16 * 0.65)
                            elide: Text.ElideNone
                            maximumLineCount: 1
                            Accessible.ignored: true
                        }
                        QuietIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 13
                            height: 13
                            name: "down"
                            color: Quiet.ink
                        }
                    }
                }
                QuietPressButton {
                    objectName: "timeline.previousMonth"
                    width: 44
                    height: 44
                    Accessible.name: "Previous month"
                    onClicked: pickerState.step(-1)
                    QuietIcon {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        name: "back"
                        color: Quiet.ink
                    }
                }
                QuietPressButton {
                    objectName: "timeline.nextMonth"
                    width: 44
                    height: 44
                    Accessible.name: "Next month"
                    onClicked: pickerState.step(1)
                    QuietIcon {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        name: "arrow"
                        color: Quiet.ink
                    }
                }
            }

            Column {
                id: grid
                objectName: "timeline.monthGrid"
                width: parent.width
                topPadding: 12

                Row {
                    width: parent.width
                    bottomPadding: 10
                    Repeater {
                        model: pickerState.weekdays
                        delegate: PebbleText {
                            required property string modelData
                            width: grid.width / 7
                            horizontalAlignment: Text.AlignHCenter
                            text: modelData
                            size: 14
                            weight: Pebble.Medium
                            line: 24
                            color: Quiet.muted
                        }
                    }
                }

                // Keeps the keys when a rebuilt month replaces the focused day, to hand them on.
                FocusScope {
                    id: dayScope
                    width: parent.width
                    height: weeks.height
                    readonly property Item keysAt: Window.activeFocusItem
                    onKeysAtChanged: {
                        if (keysAt === dayScope)
                            focusLater.restart()
                    }
                    Column {
                        id: weeks
                        objectName: "timeline.weeks"
                        width: parent.width
                        // A new month replaces the whole block, fading in.
                        property string monthKey: pickerState.monthKey
                        onMonthKeyChanged: fadeIn.restart()
                        NumberAnimation {
                            id: fadeIn
                            target: weeks
                            property: "opacity"
                            from: 0
                            to: 1
                            duration: 280
                            easing.type: Easing.OutQuad
                        }
                        Repeater {
                            model: pickerState.weeks
                            delegate: Row {
                                id: week
                                required property var modelData
                                objectName: "timeline.week"
                                width: weeks.width
                                height: 52
                                Repeater {
                                    model: week.modelData
                                    delegate: QuietPressButton {
                                        id: dayButton
                                        required property var modelData
                                        required property int index
                                        objectName: "timeline.day"
                                        readonly property string key: modelData.key
                                        focusPolicy: key === picker.tabKey || activeFocus ? Qt.TabFocus : Qt.NoFocus
                                        onActiveFocusChanged: if (activeFocus) picker.focusKey = key
                                        Keys.onPressed: event => {
                                            const moves = {
                                                [Qt.Key_Left]: -1, [Qt.Key_Right]: 1, [Qt.Key_Up]: -7, [Qt.Key_Down]: 7,
                                                [Qt.Key_Home]: -dayButton.index, [Qt.Key_End]: 6 - dayButton.index
                                            }
                                            if (event.key in moves && event.modifiers === Qt.NoModifier) {
                                                picker.moveFocus(dayButton.key, moves[event.key])
                                                event.accepted = true
                                            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                                pickerState.choose(dayButton.key)
                                                event.accepted = true
                                            }
                                        }
                                        width: weeks.width / 7
                                        height: 52
                                        Accessible.name: modelData.accessibleName
                                        Accessible.selected: modelData.selected
                                        onClicked: pickerState.choose(modelData.key)
                                        Item {
                                            anchors.centerIn: parent
                                            width: 42
                                            height: 42
                                            Rectangle {
                                                anchors.fill: parent
                                                radius: 21
                                                color: dayButton.modelData.selected ? Quiet.accent : "transparent"
                                            }
                                            TabularText {
                                                objectName: "timeline.dayNumber"
                                                anchors.centerIn: parent
                                                text: dayButton.modelData.number
                                                size: 16
                                                weight: Pebble.Medium
                                                color: Quiet.colors[dayButton.modelData.textColor] ?? Quiet.ink
                                                Accessible.ignored: true
                                            }
                                            Rectangle {
                                                objectName: "timeline.dayDot"
                                                visible: dayButton.modelData.marked
                                                anchors.horizontalCenter: parent.horizontalCenter
                                                y: parent.height - 4 - height
                                                width: 3
                                                height: 3
                                                radius: 1.5
                                                color: Quiet.colors[dayButton.modelData.dotColor] ?? Quiet.quiet
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                DragHandler {
                    id: swipe
                    target: null
                    dragThreshold: 12
                    onActiveChanged: {
                        if (!active)
                            pickerState.dragEnded(translation.x, translation.y)
                    }
                }
            }

            QuietPressButton {
                id: todayButton
                objectName: "timeline.today"
                KeyNavigation.tab: monthTitle
                width: parent.width
                implicitHeight: 12 + 44
                Accessible.name: "Back to today"
                onClicked: pickerState.chooseToday()
                Rectangle {
                    y: 12
                    width: parent.width
                    height: parent.height - 12
                    radius: 24
                    color: Quiet.accentSoft
                    PebbleText {
                        anchors.centerIn: parent
                        text: "Today"
                        size: 16
                        weight: Pebble.Medium
                        color: Quiet.accent
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    Item {
        id: monthLayer
        objectName: "timeline.monthPickerLayer"
        anchors.fill: parent
        z: 1
        opacity: pickerState.choosingMonth ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                id: fade
                duration: 160
                easing.type: Easing.OutQuad
            }
        }
        Repeater {
            model: pickerState.choosingMonth || fade.running ? 1 : 0
            delegate: TimelineMonthPicker {
                width: monthLayer.width
                height: monthLayer.height
                value: pickerState.month
                // The keys go back to the month title the picker was opened from.
                onClose: {
                    pickerState.choosingMonth = false
                    monthTitle.forceActiveFocus(Qt.OtherFocusReason)
                }
                onConfirm: (date) => {
                    pickerState.confirmMonth(date)
                    monthTitle.forceActiveFocus(Qt.OtherFocusReason)
                }
            }
        }
    }
}
