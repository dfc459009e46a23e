pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import QtQuick.Controls.Basic
import Marl

// The lid-closed mode page: what it is, one status card with the phase, its actions and the mode
// chooser, the steps after turning it on, and the safety and automatic limits. Everything it shows
// comes from its model; every button asks the model.
Item {
    id: page
    objectName: "awakePage"

    AwakePageModel {
        id: pageState
    }
    // For tests.
    property alias pageModel: pageState
    readonly property color statusColor: Theme[pageState.statusColor]

    function tint(color: color, alpha: real): color {
        return Qt.rgba(color.r, color.g, color.b, color.a * alpha)
    }

    component Label13: AccessibleText {
        textFormat: Text.PlainText
        color: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    component Reading: Column {
        property alias title: readingTitle.text
        property alias value: readingValue.text
        spacing: 5
        AccessibleText {
            id: readingTitle
            textFormat: Text.PlainText
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        AccessibleText {
            id: readingValue
            textFormat: Text.PlainText
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }

    component Step: Column {
        id: stepRoot
        property string number
        property string title
        property string detail
        spacing: 7
        Accessible.role: Accessible.StaticText
        Accessible.name: number + ". " + title + ". " + detail
        Row {
            spacing: 7
            Rectangle {
                width: 20
                height: 20
                radius: 10
                color: Theme.hover
                anchors.verticalCenter: parent.verticalCenter
                AccessibleText {
                    anchors.centerIn: parent
                    text: stepRoot.number
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: stepRoot.title
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
        AccessibleText {
            width: stepRoot.width
            text: stepRoot.detail
            wrapMode: Text.WordWrap
            lineHeight: 1.15
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    component Note: Row {
        property alias symbol: noteIcon.symbol
        property alias text: noteText.text
        spacing: 7
        SymbolIcon {
            id: noteIcon
            y: 1
            width: 13
            height: 13
            color: Theme.secondary
        }
        AccessibleText {
            id: noteText
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.panel
    }

    Flickable {
        id: scroll
        objectName: "awake.scroll"
        KeyboardScroll.enabled: true
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 36 + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: scroll.contentHeight > scroll.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        Column {
            id: column
            width: Math.min(796, scroll.width - 64)
            x: (scroll.width - width) / 2
            y: 36
            spacing: 28

            // ---- introduction ----
            Column {
                width: parent.width
                spacing: 12
                Row {
                    spacing: 6
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        symbol: "macbook"
                        color: Theme.secondary
                    }
                    AccessibleText {
                        heading: true
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Lid-closed mode"
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
                AccessibleText {
                    objectName: "awake.headline"
                    width: parent.width
                    text: "Close the lid.\nKeep Claude and Codex working."
                    wrapMode: Text.WordWrap
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 30
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.6
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                AccessibleText {
                    width: parent.width
                    text: "Your tasks keep running on this computer. Check progress and reply from Marl on your phone."
                    wrapMode: Text.WordWrap
                    lineHeight: 1.2
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }

            // ---- status card ----
            Rectangle {
                id: card
                objectName: "awake.card"
                width: parent.width
                height: upper.height + lower.height
                radius: 20
                color: Theme.raised
                clip: true

                Item {
                    id: upper
                    width: parent.width
                    height: upperColumn.height + 48
                    Shape {
                        anchors.fill: parent
                        ShapePath {
                            strokeWidth: -1
                            fillGradient: RadialGradient {
                                centerX: upper.width
                                centerY: upper.height / 2
                                centerRadius: 330
                                focalX: upper.width
                                focalY: upper.height / 2
                                GradientStop { position: 0; color: page.tint(page.statusColor, 0.1) }
                                GradientStop { position: 1; color: "transparent" }
                            }
                            // The card's own rounded top corners.
                            startX: 0
                            startY: card.radius
                            PathArc { x: card.radius; y: 0; radiusX: card.radius; radiusY: card.radius }
                            PathLine { x: upper.width - card.radius; y: 0 }
                            PathArc { x: upper.width; y: card.radius; radiusX: card.radius; radiusY: card.radius }
                            PathLine { x: upper.width; y: upper.height }
                            PathLine { x: 0; y: upper.height }
                            PathLine { x: 0; y: card.radius }
                        }
                    }
                    Column {
                        id: upperColumn
                        x: 24
                        y: 24
                        width: parent.width - 48
                        spacing: 18

                        Item {
                            width: parent.width
                            height: Math.max(chip.height, actionColumn.height)
                            Rectangle {
                                id: chip
                                objectName: "awake.chip"
                                width: chipRow.width + 20
                                height: chipRow.height + 12
                                radius: height / 2
                                color: page.tint(page.statusColor, 0.09)
                                Row {
                                    id: chipRow
                                    anchors.centerIn: parent
                                    spacing: 5
                                    SymbolIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 12
                                        height: 12
                                        symbol: pageState.statusSymbol
                                        color: page.statusColor
                                    }
                                    AccessibleText {
                                        objectName: "awake.chip.label"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: pageState.statusLabel
                                        color: page.statusColor
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 12
                                        font.weight: Font.Medium
                                    }
                                }
                            }
                            Column {
                                id: actionColumn
                                objectName: "awake.actions"
                                anchors.right: parent.right
                                spacing: 5
                                Repeater {
                                    model: pageState.actions
                                    delegate: Item {
                                        id: actionSlot
                                        required property var modelData
                                        readonly property string style: modelData.style
                                        readonly property string actionName: "awake.action." + modelData.name
                                        anchors.right: parent ? parent.right : undefined
                                        width: style === "primary" ? primaryAction.implicitWidth
                                               : style === "secondary" ? secondaryAction.implicitWidth : quietAction.implicitWidth
                                        height: style === "primary" ? primaryAction.implicitHeight
                                                : style === "secondary" ? secondaryAction.implicitHeight : quietAction.implicitHeight
                                        PrimaryButton {
                                            id: primaryAction
                                            objectName: actionSlot.style === "primary" ? actionSlot.actionName : ""
                                            visible: actionSlot.style === "primary"
                                            anchors.fill: parent
                                            text: actionSlot.modelData.title
                                            enabled: actionSlot.modelData.enabled
                                            onClicked: pageState.act(actionSlot.modelData.name)
                                        }
                                        SecondaryButton {
                                            id: secondaryAction
                                            objectName: actionSlot.style === "secondary" ? actionSlot.actionName : ""
                                            visible: actionSlot.style === "secondary"
                                            anchors.fill: parent
                                            text: actionSlot.modelData.title
                                            enabled: actionSlot.modelData.enabled
                                            onClicked: pageState.act(actionSlot.modelData.name)
                                        }
                                        QuietButton {
                                            id: quietAction
                                            objectName: actionSlot.style === "quiet" ? actionSlot.actionName : ""
                                            visible: actionSlot.style === "quiet"
                                            anchors.fill: parent
                                            text: actionSlot.modelData.title
                                            enabled: actionSlot.modelData.enabled
                                            onClicked: pageState.act(actionSlot.modelData.name)
                                        }
                                    }
                                }
                                Item {
                                    id: progress
                                    objectName: "awake.progress"
                                    visible: pageState.showsProgress
                                    anchors.right: parent.right
                                    width: 16
                                    height: 16
                                    Accessible.role: Accessible.ProgressBar
                                    Accessible.name: "Turning off"
                                    Shape {
                                        anchors.fill: parent
                                        ShapePath {
                                            strokeColor: Theme.secondary
                                            strokeWidth: 2
                                            fillColor: "transparent"
                                            capStyle: ShapePath.RoundCap
                                            PathAngleArc {
                                                centerX: 8
                                                centerY: 8
                                                radiusX: 6
                                                radiusY: 6
                                                startAngle: 0
                                                sweepAngle: 270
                                            }
                                        }
                                        RotationAnimator on rotation {
                                            from: 0
                                            to: 360
                                            duration: 900
                                            loops: Animation.Infinite
                                            running: progress.visible
                                        }
                                    }
                                }
                            }
                        }

                        Item {
                            width: parent.width
                            height: Math.max(statusTexts.height, artwork.height)
                            Column {
                                id: statusTexts
                                width: parent.width - artwork.width - 24 - 4
                                spacing: 8
                                AccessibleText {
                                    objectName: "awake.status"
                                    width: parent.width
                                    text: pageState.statusTitle
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    color: Theme.ink
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 24
                                    font.weight: Font.DemiBold
                                    font.letterSpacing: -0.4
                                }
                                AccessibleText {
                                    objectName: "awake.detail"
                                    width: parent.width
                                    text: pageState.statusDetail
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    lineHeight: 1.2
                                    color: Theme.secondary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13
                                }
                            }
                            Item {
                                id: artwork
                                objectName: "awake.artwork"
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                width: 100
                                height: 74
                                Accessible.ignored: true
                                SymbolIcon {
                                    anchors.fill: parent
                                    symbol: "macbook"
                                    color: page.tint(Theme.secondary, 0.7)
                                }
                                Rectangle {
                                    objectName: "awake.badge"
                                    width: 28
                                    height: 28
                                    radius: 14
                                    x: parent.width - width + 3
                                    y: parent.height - height - 3
                                    color: Theme.raised
                                    border.width: 1
                                    border.color: page.tint(page.statusColor, 0.25)
                                    SymbolIcon {
                                        anchors.centerIn: parent
                                        width: 13
                                        height: 13
                                        symbol: pageState.statusSymbol
                                        color: page.statusColor
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    id: lower
                    y: upper.height
                    width: parent.width
                    height: lowerColumn.height + 48
                    // Rounded at the card's foot; square at the top, where the upper panel meets it.
                    radius: card.radius
                    color: Qt.tint(Theme.raised, page.tint(Theme.sunken, 0.55))
                    Rectangle {
                        width: parent.width
                        height: card.radius
                        color: lower.color
                    }
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Theme.line
                    }
                    Column {
                        id: lowerColumn
                        x: 24
                        y: 24
                        width: parent.width - 48
                        spacing: 16

                        // ---- modes ----
                        Column {
                            width: parent.width
                            spacing: 12
                            AccessibleText {
                                heading: true
                                text: "Keep awake"
                                color: Theme.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.Medium
                            }
                            Row {
                                id: modeRow
                                objectName: "awake.mode"
                                width: parent.width
                                spacing: 8
                                enabled: pageState.modesEnabled
                                opacity: pageState.modesEnabled ? 1 : 0.45
                                Accessible.role: Accessible.Grouping
                                Accessible.name: "When to keep awake"
                                Repeater {
                                    model: pageState.modeCards
                                    delegate: AwakeModeOption {
                                        required property var modelData
                                        objectName: "awake.mode." + modelData.mode
                                        width: (modeRow.width - 16) / 3
                                        text: modelData.title
                                        symbol: modelData.symbol
                                        selected: modelData.selected
                                        onClicked: pageState.chooseMode(modelData.mode)
                                    }
                                }
                            }
                            AccessibleText {
                                objectName: "awake.modeExplanation"
                                width: parent.width
                                text: pageState.modeExplanation
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                lineHeight: 1.15
                                color: Theme.secondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                            Item {
                                objectName: "awake.durationRow"
                                visible: pageState.showsDuration
                                width: parent.width
                                height: 32
                                AccessibleText {
                                    heading: true
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Duration"
                                    color: Theme.ink
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                }
                                Row {
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 12
                                    QuietButton {
                                        objectName: "awake.addHour"
                                        visible: pageState.showsAddHour
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Add 1 hour"
                                        onClicked: pageState.addHour()
                                    }
                                    ComboBox {
                                        id: durationMenu
                                        objectName: "awake.duration"
                                        width: 190
                                        height: 30
                                        model: pageState.durationChoices
                                        textRole: "label"
                                        valueRole: "seconds"
                                        currentIndex: pageState.durationIndex
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 13
                                        Accessible.name: "Duration"
                                        Component.onCompleted: EnabledAccessibility.expose(durationMenu)
                                        background: Rectangle {
                                            radius: 8
                                            color: durationMenu.pressed ? Theme.selection : Theme.raised
                                            border.width: durationMenu.activeFocus ? 2 : 1
                                            border.color: durationMenu.activeFocus ? Theme.accent : Theme.strongLine
                                        }
                                        contentItem: Text {
                                            leftPadding: 10
                                            text: durationMenu.displayText
                                            textFormat: Text.PlainText
                                            color: Theme.ink
                                            font: durationMenu.font
                                            verticalAlignment: Text.AlignVCenter
                                            elide: Text.ElideRight
                                        }
                                        indicator: SymbolIcon {
                                            x: durationMenu.width - width - 10
                                            y: (durationMenu.height - height) / 2
                                            width: 12
                                            height: 12
                                            symbol: "chevron.down"
                                            color: Theme.secondary
                                        }
                                        delegate: ItemDelegate {
                                            id: entry
                                            required property var modelData
                                            required property int index
                                            width: durationMenu.width
                                            Accessible.name: entry.modelData.label
                                            highlighted: durationMenu.highlightedIndex === index
                                            contentItem: Text {
                                                text: entry.modelData.label
                                                textFormat: Text.PlainText
                                                color: Theme.ink
                                                font: durationMenu.font
                                                verticalAlignment: Text.AlignVCenter
                                            }
                                            background: Rectangle {
                                                color: entry.highlighted ? Theme.hover : "transparent"
                                            }
                                        }
                                        popup.background: Rectangle {
                                            radius: 8
                                            color: Theme.raised
                                            border.width: 1
                                            border.color: Theme.line
                                        }
                                        onActivated: index => pageState.chooseDuration(pageState.durationChoices[index].seconds)
                                    }
                                }
                            }
                        }

                        Row {
                            objectName: "awake.firstUseHint"
                            visible: pageState.showsFirstUseHint
                            spacing: 6
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 12
                                height: 12
                                symbol: "lock.shield"
                                color: Theme.secondary
                            }
                            AccessibleText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "On first use, your system asks you to allow the Marl helper."
                                color: Theme.secondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    radius: card.radius
                    color: "transparent"
                    border.width: 1
                    border.color: page.tint(page.statusColor, 0.18)
                }
            }

            // ---- after turning it on ----
            Column {
                x: 2
                width: parent.width - 4
                spacing: 18
                AccessibleText {
                    heading: true
                    text: "After you turn it on"
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Row {
                    id: steps
                    width: parent.width
                    spacing: 24
                    Step {
                        width: (steps.width - 48) / 3
                        number: "1"
                        title: "Start a task"
                        detail: "Use Claude or Codex on this computer."
                    }
                    Step {
                        width: (steps.width - 48) / 3
                        number: "2"
                        title: "Close the lid"
                        detail: "Wait for Marl to show it is on."
                    }
                    Step {
                        width: (steps.width - 48) / 3
                        number: "3"
                        title: "Continue on your phone"
                        detail: "Open Marl to check progress and reply."
                    }
                }
                Column {
                    spacing: 8
                    Note {
                        symbol: "wifi"
                        text: "Keep this computer connected to the internet."
                    }
                    Note {
                        symbol: "wind"
                        text: "Keep it on a hard, open surface. Never leave it running in a bag."
                    }
                }
            }

            // ---- computer unlock, where that part of Marl provides it ----
            Loader {
                objectName: "awake.unlock"
                width: parent.width
                active: ViewCatalog.has("MacUnlockSection")
                visible: active
                source: active ? ViewCatalog.url("MacUnlockSection") : ""
            }

            // ---- safety and automatic limits ----
            Column {
                width: parent.width
                spacing: 16
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.line
                }
                ActionButton {
                    id: limitsToggle
                    objectName: "awake.limits"
                    FocusRing { cornerRadius: 6 }
                    width: parent.width
                    height: limitsLabel.height
                    // A disclosure, not a check box: a button that is expanded or collapsed.
                    onClicked: pageState.expandedSettings = !pageState.expandedSettings
                    readonly property bool accessibleExpanded: pageState.expandedSettings
                    Component.onCompleted: EnabledAccessibility.expose(limitsToggle)
                    Accessible.role: Accessible.Button
                    Accessible.name: "Safety & automatic limits"
                    contentItem: Item {}
                    background: Item {}
                    Row {
                        id: limitsLabel
                        spacing: 8
                        SymbolIcon {
                            y: 2
                            width: 13
                            height: 13
                            symbol: pageState.expandedSettings ? "chevron.down" : "chevron.right"
                            color: Theme.secondary
                        }
                        Column {
                            spacing: 5
                            AccessibleText {
                                text: "Safety & automatic limits"
                                color: Theme.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.Medium
                            }
                            AccessibleText {
                                objectName: "awake.limits.summary"
                                text: pageState.limitsSummary
                                color: Theme.secondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                }
                Column {
                    objectName: "awake.limits.content"
                    visible: pageState.expandedSettings
                    width: parent.width
                    topPadding: 4
                    spacing: 20

                    Row {
                        id: readings
                        width: parent.width
                        spacing: 24
                        Reading {
                            objectName: "awake.reading.battery"
                            width: (readings.width - 48) / 3
                            title: "Battery"
                            value: pageState.batteryText
                        }
                        Reading {
                            objectName: "awake.reading.temperature"
                            width: (readings.width - 48) / 3
                            title: "Temperature"
                            value: pageState.temperatureText
                        }
                        Reading {
                            objectName: "awake.reading.assistants"
                            width: (readings.width - 48) / 3
                            title: "Assistants"
                            value: pageState.assistantsText
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Theme.line
                    }
                    Column {
                        width: parent.width
                        spacing: 6
                        Item {
                            width: parent.width
                            height: floorText.height
                            Label13 {
                                text: "Stop below"
                            }
                            Label13 {
                                id: floorText
                                objectName: "awake.floor"
                                anchors.right: parent.right
                                text: pageState.batteryFloorText
                                color: Theme.secondary
                            }
                        }
                        Slider {
                            id: floorSlider
                            objectName: "awake.floorSlider"
                            width: parent.width
                            from: 10
                            to: 50
                            stepSize: 5
                            snapMode: Slider.SnapAlways
                            value: pageState.batteryFloor
                            Accessible.name: "Stop below battery percentage"
                            onMoved: pageState.setBatteryFloor(value)
                            background: Rectangle {
                                x: floorSlider.leftPadding
                                y: floorSlider.topPadding + floorSlider.availableHeight / 2 - height / 2
                                width: floorSlider.availableWidth
                                height: 4
                                radius: 2
                                color: Theme.strongLine
                                Rectangle {
                                    width: floorSlider.visualPosition * parent.width
                                    height: parent.height
                                    radius: 2
                                    color: Theme.accent
                                }
                            }
                            handle: Rectangle {
                                x: floorSlider.leftPadding + floorSlider.visualPosition * (floorSlider.availableWidth - width)
                                y: floorSlider.topPadding + floorSlider.availableHeight / 2 - height / 2
                                implicitWidth: 18
                                implicitHeight: 18
                                radius: 9
                                color: Theme.raised
                                border.width: floorSlider.activeFocus ? 2 : 1
                                border.color: floorSlider.activeFocus ? Theme.accent : Theme.strongLine
                            }
                        }
                    }
                    SettingToggle {
                        objectName: "awake.onlyOnPower"
                        width: parent.width
                        title: "Only while charging"
                        isOn: pageState.onlyOnPower
                        onIsOnChanged: if (isOn !== pageState.onlyOnPower) pageState.setOnlyOnPower(isOn)
                    }
                    Column {
                        width: parent.width
                        spacing: 4
                        SettingToggle {
                            objectName: "awake.darkenDisplay"
                            width: parent.width
                            title: "Turn the display off when the lid closes"
                            isOn: pageState.darkenDisplay
                            onIsOnChanged: if (isOn !== pageState.darkenDisplay) pageState.setDarkenDisplay(isOn)
                        }
                        AccessibleText {
                            objectName: "awake.darkenNote"
                            visible: text !== ""
                            text: pageState.darkenNote
                            color: Theme.secondary
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                    Item {
                        width: parent.width
                        height: grace.height
                        Label13 {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Stay awake after tasks finish"
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Label13 {
                                objectName: "awake.graceText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: pageState.graceText
                                color: Theme.secondary
                            }
                            Row {
                                id: grace
                                objectName: "awake.grace"
                                anchors.verticalCenter: parent.verticalCenter
                                Accessible.role: Accessible.SpinBox
                                Accessible.name: "Minutes after tasks finish"
                                QuietButton {
                                    objectName: "awake.grace.down"
                                    width: 28
                                    text: "−"
                                    enabled: pageState.taskGraceMinutes > 0
                                    opacity: enabled ? 1 : 0.4
                                    Accessible.name: "Fewer minutes"
                                    onClicked: pageState.stepGrace(-1)
                                }
                                QuietButton {
                                    objectName: "awake.grace.up"
                                    width: 28
                                    text: "+"
                                    enabled: pageState.taskGraceMinutes < 60
                                    opacity: enabled ? 1 : 0.4
                                    Accessible.name: "More minutes"
                                    onClicked: pageState.stepGrace(1)
                                }
                            }
                        }
                    }
                    AccessibleText {
                        width: parent.width
                        text: "Normal sleep resumes at critical temperature, at the battery limit, after a restart, or if Marl stops responding for five minutes."
                        wrapMode: Text.WordWrap
                        lineHeight: 1.15
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
            }
        }
    }

    SafetySheet {
        id: safety
        parent: page
        visible: pageState.showingSafety
        onConfirm: pageState.confirmSafety()
        onCancel: pageState.cancelSafety()
    }
}
