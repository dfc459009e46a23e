pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Marl

// The workspace side panel: header, the task's sections or what stands in their place, the error
// block, the session reader and the stop confirmation. Everything it shows is the model's, as
// plain text.
Rectangle {
    id: panel
    objectName: "chat.workspaceInspector"
    required property WorkspacePanelModel model
    // The review sheet and the inline patch view, set by their owners: the review component is
    // created while `model.reviewOpen` (it reads `model.review`), the patch component inside the
    // expanded file row (it reads `model.inlinePath`).
    property Component reviewSheet: null
    property Component inlinePatch: null
    // The changed file whose row had the focus last, and how it got it.
    property string focusedFile: ""
    property int focusedFileReason: Qt.OtherFocusReason

    color: Theme.panel
    Accessible.role: Accessible.Pane
    Accessible.name: "Workspace"

    component Heading: AccessibleText {
        textFormat: Text.PlainText
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
    }
    component Plain: AccessibleText {
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    component Caption: Plain {
        color: Theme.secondary
        font.pixelSize: 11
    }
    component Selectable: TextEdit {
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: Theme.ink
        selectionColor: Theme.selection
        selectedTextColor: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    component Divider: Rectangle {
        height: 1
        color: Theme.line
    }
    component IconLine: Item {
        id: iconLine
        property string symbol
        property color tint: Theme.secondary
        property alias text: label.text
        property bool mono: false
        property real textSize: 13
        implicitWidth: 19 + label.implicitWidth
        implicitHeight: Math.max(14, label.implicitHeight)
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            symbol: iconLine.symbol
            color: iconLine.tint
        }
        Plain {
            id: label
            x: 19
            anchors.verticalCenter: parent.verticalCenter
            width: iconLine.width - 19
            wrapMode: Text.NoWrap
            elide: Text.ElideMiddle
            color: iconLine.tint
            font.family: iconLine.mono ? "monospace" : Theme.fontFamily
            font.pixelSize: iconLine.textSize
        }
    }
    component LinkButton: ActionButton {
        id: link
        property real fontSize: 11
        FocusRing { cornerRadius: 4 }
        hoverEnabled: true
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + 4
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: Text {
            text: link.text
            textFormat: Text.PlainText
            color: link.enabled ? Theme.accent : Theme.tertiary
            font.family: Theme.fontFamily
            font.pixelSize: link.fontSize
            font.underline: link.hovered
        }
        background: null
    }
    component IconButton: ActionButton {
        id: iconButton
        property string symbol
        hoverEnabled: true
        implicitWidth: 26
        implicitHeight: 26
        Accessible.role: Accessible.Button
        Accessible.name: text
        ToolTip.visible: hovered
        ToolTip.text: text
        contentItem: Item {
            SymbolIcon {
                anchors.centerIn: parent
                width: 14
                height: 14
                symbol: iconButton.symbol
                color: iconButton.enabled ? Theme.secondary : Theme.tertiary
            }
        }
        background: Rectangle {
            radius: 6
            color: iconButton.pressed ? Theme.selection : (iconButton.hovered ? Theme.hover : "transparent")
        }
    }

    // ---- header ----
    Item {
        id: header
        width: parent.width
        height: 52
        Row {
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 15
                height: 15
                symbol: "sidebar.right"
                color: Theme.secondary
            }
            AccessibleText {
                heading: true
                anchors.verticalCenter: parent.verticalCenter
                text: "Workspace"
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            IconButton {
                objectName: "workspace.refresh"
                symbol: "arrow.clockwise"
                text: "Refresh workspace"
                enabled: panel.model.refreshEnabled
                onClicked: panel.model.refreshAll()
            }
            IconButton {
                objectName: "workspace.close"
                symbol: "xmark"
                text: "Close workspace"
                onClicked: panel.model.close()
            }
        }
    }
    Shortcut {
        sequence: "Escape"
        enabled: panel.visible && !reader.opened && !stopConfirmation.opened
        onActivated: panel.model.close()
    }
    Divider {
        anchors.top: header.bottom
        width: parent.width
    }

    ScrollView {
        id: scroller
        anchors.top: header.bottom
        anchors.topMargin: 1
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded
        // A control Tab or Shift+Tab reaches below the edge ("Stop task") is scrolled into view.
        KeyboardScroll.enabled: true

        Column {
            id: content
            x: 18
            y: 18
            width: scroller.availableWidth - 36
            spacing: 18
            bottomPadding: 36

            // ---- the task block ----
            Row {
                objectName: "workspace.loading"
                visible: panel.model.taskBlock === "loading"
                spacing: 8
                BusyIndicatorSmall { anchors.verticalCenter: parent.verticalCenter }
                Plain {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Loading workspace\u2026"
                    color: Theme.secondary
                }
            }
            IconLine {
                objectName: "workspace.unavailable"
                visible: panel.model.taskBlock === "unavailable"
                width: content.width
                symbol: "lock"
                text: "Workspace unavailable on this computer"
            }

            Column {
                id: sections
                objectName: "workspace.sections"
                visible: panel.model.taskBlock === "sections"
                width: content.width
                spacing: 18

                // ---- project ----
                Column {
                    objectName: "workspace.project"
                    width: parent.width
                    spacing: 10
                    Item {
                        width: parent.width
                        height: 20
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 15
                                height: 15
                                symbol: "laptopcomputer"
                                color: Theme.secondary
                            }
                            AccessibleText {
                                objectName: "workspace.deviceName"
                                anchors.verticalCenter: parent.verticalCenter
                                text: panel.model.deviceName
                                textFormat: Text.PlainText
                                color: Theme.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.Medium
                            }
                        }
                        StatusDot {
                            objectName: "workspace.deviceStatus"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            color: panel.model.deviceOnline ? Theme.success : Theme.tertiary
                            Accessible.name: panel.model.deviceOnline ? "Online" : "Offline"
                        }
                    }
                    Row {
                        width: parent.width
                        spacing: 6
                        ToolTip.visible: folderHover.hovered
                        ToolTip.text: panel.model.projectPath
                        HoverHandler { id: folderHover }
                        SymbolIcon {
                            y: 2
                            width: 13
                            height: 13
                            symbol: "folder"
                            color: Theme.secondary
                        }
                        Selectable {
                            objectName: "workspace.projectName"
                            width: parent.width - 19
                            text: panel.model.projectName
                        }
                    }
                    IconLine {
                        objectName: "workspace.stopPending"
                        visible: panel.model.stopPendingText !== ""
                        width: parent.width
                        symbol: "clock"
                        text: panel.model.stopPendingText
                    }
                    Row {
                        id: editorMenuRow
                        objectName: "workspace.openMenu"
                        visible: panel.model.editorMenuShown
                        enabled: panel.model.editorMenuEnabled
                        spacing: 1
                        SecondaryButton {
                            id: openPrimary
                            objectName: "workspace.openPrimary"
                            // The installed editors are looked up (their folders listed) only
                            // while the menu is offered.
                            text: panel.model.editorMenuShown ? panel.model.editorMenuLabel : ""
                            onClicked: panel.model.openPrimary()
                        }
                        SecondaryButton {
                            id: menuButton
                            objectName: "workspace.openMenuButton"
                            width: 28
                            text: "\u25BE"
                            Accessible.name: "More ways to open the worktree"
                            onClicked: {
                                panel.model.prepareEditorMenu()
                                editorMenu.open()
                            }
                            Menu {
                                id: editorMenu
                                objectName: "workspace.editorMenu"
                                y: menuButton.height + 4
                                width: 220
                                background: ShellMenuBackground { implicitWidth: 220; menuName: "More ways to open the worktree" }
                                Repeater {
                                    model: panel.model.editorMenuShown ? panel.model.editors : []
                                    delegate: ShellMenuItem {
                                        required property var modelData
                                        objectName: "workspace.editor." + modelData.id
                                        text: modelData.label
                                        onTriggered: panel.model.openInEditor(modelData.id)
                                    }
                                }
                                ShellMenuItem {
                                    objectName: "workspace.chooseEditor"
                                    text: "Choose another app\u2026"
                                    onTriggered: {
                                        panel.model.beginChoosing()
                                        applicationDialog.open()
                                    }
                                }
                                MenuSeparator {}
                                ShellMenuItem {
                                    objectName: "workspace.showInFiles"
                                    text: "Show in Files"
                                    onTriggered: panel.model.showInFiles()
                                }
                            }
                        }
                    }
                    Caption {
                        objectName: "workspace.editorError"
                        visible: text !== ""
                        width: parent.width
                        text: panel.model.editorError
                        color: Theme.warning
                    }
                }
                Divider { width: parent.width }

                // ---- source control ----
                Column {
                    id: gitSection
                    objectName: "workspace.sourceControlSection"
                    readonly property var git: panel.model.git
                    width: parent.width
                    spacing: 10
                    Heading {
                        objectName: "workspace.sourceControl"
                        text: "Source Control"
                    }
                    Column {
                        id: worktreeBox
                        objectName: "workspace.worktreeFolder"
                        visible: panel.model.worktreePath !== ""
                        width: parent.width
                        spacing: 4
                        property bool open: false
                        readonly property string folderName: panel.model.worktreePath.split("/").filter(p => p !== "").pop() ?? panel.model.worktreePath
                        ActionButton {
                            id: worktreeToggle
                            objectName: "workspace.worktreeToggle"
                            FocusRing { cornerRadius: 4; inside: true }
                            Accessible.name: "Worktree folder, " + worktreeBox.folderName
                            readonly property bool accessibleExpanded: worktreeBox.open
                            width: parent.width
                            height: 20
                            onClicked: worktreeBox.open = !worktreeBox.open
                            ToolTip.visible: hovered
                            ToolTip.text: panel.model.worktreePath
                            hoverEnabled: true
                            contentItem: Row {
                                spacing: 6
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 9
                                    height: 9
                                    symbol: worktreeBox.open ? "chevron.down" : "chevron.right"
                                    color: Theme.secondary
                                }
                                IconLine {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: worktreeToggle.width - 15
                                    symbol: "square.stack.3d.up"
                                    tint: Theme.ink
                                    text: worktreeBox.folderName
                                }
                            }
                            background: null
                        }
                        Selectable {
                            visible: worktreeBox.open
                            width: parent.width
                            text: panel.model.worktreePath
                            color: Theme.secondary
                            font.family: "monospace"
                            font.pixelSize: 11
                        }
                    }

                    // The status area.
                    Column {
                        objectName: "workspace.gitStatus"
                        visible: gitSection.git.hasStatus === true
                        width: parent.width
                        spacing: 8
                        IconLine {
                            objectName: "workspace.checkout"
                            visible: (gitSection.git.checkout ?? "") !== ""
                            width: parent.width
                            symbol: "arrow.triangle.branch"
                            tint: Theme.ink
                            text: gitSection.git.checkout ?? ""
                            mono: true
                            textSize: 12
                            ToolTip.visible: checkoutHover.hovered
                            ToolTip.text: gitSection.git.checkoutHelp ?? ""
                            HoverHandler { id: checkoutHover }
                        }
                        Caption {
                            visible: text !== ""
                            text: gitSection.git.checkoutMissing ?? ""
                        }
                        IconLine {
                            visible: gitSection.git.saved === true
                            width: parent.width
                            symbol: "archivebox"
                            text: "Saved worktree \u00B7 Read only"
                            textSize: 11
                        }
                        Caption {
                            objectName: "workspace.behind"
                            visible: text !== ""
                            width: parent.width
                            text: gitSection.git.behind ?? ""
                            color: Theme.warning
                        }
                        // No changes: a button that opens the review, or plain text on a saved worktree.
                        LinkButton {
                            objectName: "workspace.reviewChanges"
                            visible: (gitSection.git.noChanges ?? "") !== "" && gitSection.git.saved !== true
                            text: gitSection.git.noChanges ?? ""
                            ToolTip.visible: hovered
                            ToolTip.text: "Review the current worktree"
                            onClicked: panel.model.openReview("changes")
                        }
                        Caption {
                            visible: (gitSection.git.noChanges ?? "") !== "" && gitSection.git.saved === true
                            text: gitSection.git.noChanges ?? ""
                        }
                        Column {
                            objectName: "workspace.changes"
                            visible: (gitSection.git.changesTitle ?? "") !== ""
                            width: parent.width
                            spacing: 6
                            Item {
                                width: parent.width
                                height: 18
                                Caption {
                                    objectName: "workspace.changesTitle"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: gitSection.git.changesTitle ?? ""
                                    font.weight: Font.Medium
                                    color: Theme.ink
                                }
                                LinkButton {
                                    objectName: "workspace.fullReview"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Full review"
                                    Accessible.name: "Review " + (gitSection.git.changesTitle ?? "")
                                    onClicked: panel.model.openReview("changes")
                                }
                            }
                            Column {
                                id: fileList
                                width: parent.width
                                spacing: 2
                                Repeater {
                                    model: gitSection.git.files ?? []
                                    delegate: Rectangle {
                                        id: fileRow
                                        required property var modelData
                                        objectName: "workspace.file." + modelData.path
                                        width: fileList.width
                                        height: fileColumn.height
                                        radius: 6
                                        color: modelData.expanded ? Theme.sunken : "transparent"
                                        Column {
                                            id: fileColumn
                                            width: parent.width
                                            spacing: 4
                                            ActionButton {
                                                id: fileButton
                                                objectName: "workspace.fileToggle." + fileRow.modelData.path
                                                FocusRing { cornerRadius: 6; inside: true }
                                                width: parent.width
                                                height: 24
                                                enabled: fileRow.modelData.enabled
                                                hoverEnabled: true
                                                Accessible.role: Accessible.Button
                                                Accessible.name: fileRow.modelData.accessibleName
                                                readonly property bool accessibleExpanded: fileRow.modelData.expanded === true
                                                ToolTip.visible: hovered
                                                ToolTip.text: fileRow.modelData.help
                                                onClicked: panel.model.toggleFile(fileRow.modelData.path)
                                                onActiveFocusChanged: {
                                                    if (activeFocus) {
                                                        panel.focusedFile = fileRow.modelData.path
                                                        panel.focusedFileReason = focusReason
                                                    }
                                                }
                                                // The rows are made anew on every change (the toggle
                                                // that opened the diff among them): the row the
                                                // focus was on takes it back, unless it went on.
                                                Component.onCompleted: {
                                                    if (fileRow.modelData.path === panel.focusedFile)
                                                        WindowFocus.later(fileButton, fileButton.takeBackFocus)
                                                }
                                                function takeBackFocus() {
                                                    if (WindowFocus.isLost(fileButton) && fileButton.visible && fileButton.enabled)
                                                        fileButton.forceActiveFocus(panel.focusedFileReason)
                                                }
                                                background: null
                                                contentItem: null
                                                Item {
                                                    anchors.fill: parent
                                                    SymbolIcon {
                                                        id: fileChevron
                                                        x: 6
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        width: 10
                                                        height: 9
                                                        symbol: fileRow.modelData.expanded ? "chevron.down" : "chevron.right"
                                                        color: Theme.secondary
                                                    }
                                                    AccessibleText {
                                                        anchors.left: fileChevron.right
                                                        anchors.leftMargin: 6
                                                        anchors.right: counts.left
                                                        anchors.rightMargin: 2
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        text: fileRow.modelData.path
                                                        textFormat: Text.PlainText
                                                        elide: Text.ElideMiddle
                                                        color: fileButton.enabled ? Theme.ink : Theme.tertiary
                                                        font.family: "monospace"
                                                        font.pixelSize: 11
                                                    }
                                                    Row {
                                                        id: counts
                                                        anchors.right: parent.right
                                                        anchors.rightMargin: 6
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        spacing: 4
                                                        AccessibleText {
                                                            visible: text !== ""
                                                            text: fileRow.modelData.additions
                                                            textFormat: Text.PlainText
                                                            color: Theme.success
                                                            font.family: "monospace"
                                                            font.pixelSize: 11
                                                        }
                                                        AccessibleText {
                                                            visible: text !== ""
                                                            text: fileRow.modelData.deletions
                                                            textFormat: Text.PlainText
                                                            color: Theme.danger
                                                            font.family: "monospace"
                                                            font.pixelSize: 11
                                                        }
                                                    }
                                                }
                                            }
                                            // The inline diff's place.
                                            Loader {
                                                objectName: "workspace.inlineDiff"
                                                x: 8
                                                width: parent.width - 16
                                                active: fileRow.modelData.expanded && panel.inlinePatch !== null
                                                visible: active
                                                sourceComponent: panel.inlinePatch
                                            }
                                            Item {
                                                width: 1
                                                height: fileRow.modelData.expanded ? 4 : 0
                                            }
                                        }
                                    }
                                }
                            }
                            LinkButton {
                                objectName: "workspace.moreFiles"
                                visible: (gitSection.git.more ?? "") !== ""
                                leftPadding: 6
                                rightPadding: 6
                                text: gitSection.git.more ?? ""
                                onClicked: panel.model.openReview("changes")
                            }
                            Caption {
                                visible: text !== ""
                                width: parent.width
                                text: gitSection.git.truncated ?? ""
                            }
                            Caption {
                                objectName: "workspace.remaining"
                                visible: text !== ""
                                width: parent.width
                                text: gitSection.git.remaining ?? ""
                            }
                            QuietButton {
                                objectName: "workspace.commit"
                                visible: gitSection.git.saved !== true
                                enabled: gitSection.git.commitEnabled === true
                                text: "Commit selected changes\u2026"
                                ToolTip.visible: hovered
                                ToolTip.text: gitSection.git.commitHelp ?? ""
                                onClicked: panel.model.openReview("changes")
                            }
                        }
                        ActionButton {
                            id: localCommit
                            objectName: "workspace.reviewLocalCommit"
                            readonly property var commit: gitSection.git.lastCommit ?? null
                            visible: commit !== null
                            enabled: commit !== null && commit.enabled
                            width: parent.width
                            height: 22
                            hoverEnabled: true
                            Accessible.role: Accessible.Button
                            Accessible.name: commit ? commit.accessibleName : ""
                            ToolTip.visible: hovered
                            ToolTip.text: commit ? commit.help : ""
                            onClicked: panel.model.openReview("lastCommit")
                            background: null
                            contentItem: Item {
                                opacity: localCommit.enabled ? 1 : 0.5
                                IconLine {
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: "checkmark.circle"
                                    tint: Theme.success
                                    text: localCommit.commit ? localCommit.commit.label : ""
                                }
                                Row {
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 6
                                    Caption {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: localCommit.commit ? localCommit.commit.files : ""
                                    }
                                    SymbolIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 9
                                        height: 9
                                        symbol: "chevron.right"
                                        color: Theme.tertiary
                                    }
                                }
                            }
                        }
                    }
                    // Otherwise one line.
                    Row {
                        objectName: "workspace.gitLine"
                        visible: gitSection.git.hasStatus !== true
                        width: parent.width
                        spacing: 8
                        BusyIndicatorSmall {
                            visible: gitSection.git.reading === true
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Caption {
                            objectName: "workspace.gitLineText"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - (gitSection.git.reading === true ? 30 : 0)
                            text: gitSection.git.reading === true ? "Reading worktree\u2026" : (gitSection.git.line ?? "")
                        }
                    }
                    Caption {
                        visible: text !== ""
                        width: parent.width
                        text: gitSection.git.checksHeader ?? ""
                    }
                    Repeater {
                        model: gitSection.git.checks ?? []
                        delegate: IconLine {
                            required property var modelData
                            width: gitSection.width
                            symbol: modelData.passed ? "checkmark.circle" : "exclamationmark.circle"
                            tint: modelData.passed ? Theme.success : Theme.warning
                            text: modelData.text
                            textSize: 11
                            ToolTip.visible: checkHover.hovered
                            ToolTip.text: modelData.help
                            HoverHandler { id: checkHover }
                        }
                    }
                    Caption {
                        objectName: "workspace.projectTests"
                        visible: text !== ""
                        width: parent.width
                        text: gitSection.git.projectTests ?? ""
                    }
                }
                Divider { width: parent.width }

                // ---- agents ----
                Column {
                    id: agentsColumn
                    objectName: "workspace.agents"
                    width: parent.width
                    spacing: 10
                    Item {
                        width: parent.width
                        height: 16
                        Heading { text: "Agents" }
                        Caption {
                            objectName: "workspace.agentCount"
                            anchors.right: parent.right
                            text: panel.model.agents.length
                        }
                    }
                    Repeater {
                        model: panel.model.agents
                        delegate: Column {
                            id: agentRow
                            required property var modelData
                            objectName: "workspace.agent." + modelData.key
                            width: agentsColumn.width
                            spacing: 6
                            ActionButton {
                                objectName: "workspace.agentToggle." + agentRow.modelData.key
                                width: parent.width
                                Accessible.role: Accessible.Button
                                Accessible.name: agentRow.modelData.title
                                Accessible.description: agentRow.modelData.expanded ? "Expanded" : "Collapsed"
                                onClicked: panel.model.toggleExpanded(agentRow.modelData.key)
                                background: null
                                contentItem: Row {
                                    spacing: 8
                                    SymbolIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 9
                                        height: 9
                                        symbol: agentRow.modelData.expanded ? "chevron.down" : "chevron.right"
                                        color: Theme.secondary
                                    }
                                    ProviderGlyph {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: agentRow.modelData.known
                                        provider: agentRow.modelData.provider
                                        size: 17
                                        Accessible.ignored: true
                                    }
                                    SymbolIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: !agentRow.modelData.known
                                        width: 17
                                        height: 17
                                        symbol: "terminal"
                                        color: Theme.secondary
                                    }
                                    Column {
                                        spacing: 3
                                        width: agentRow.width - 50
                                        Plain {
                                            width: parent.width
                                            text: agentRow.modelData.title
                                            wrapMode: Text.NoWrap
                                            elide: Text.ElideRight
                                            font.weight: Font.Medium
                                        }
                                        Caption {
                                            width: parent.width
                                            text: agentRow.modelData.caption
                                        }
                                    }
                                }
                            }
                            Column {
                                id: agentDetails
                                visible: agentRow.modelData.expanded
                                x: 6
                                width: parent.width - 6
                                topPadding: 6
                                bottomPadding: 6
                                spacing: 9
                                Repeater {
                                    model: agentRow.modelData.sessions
                                    delegate: ActionButton {
                                        id: sessionButton
                                        required property var modelData
                                        objectName: "workspace.session." + agentRow.modelData.key + "." + modelData.worker
                                        width: agentDetails.width
                                        height: 20
                                        enabled: modelData.enabled
                                        hoverEnabled: true
                                        Accessible.role: Accessible.Button
                                        Accessible.name: modelData.title
                                        ToolTip.visible: hovered
                                        ToolTip.text: modelData.help
                                        onClicked: panel.model.openSession(agentRow.modelData.key, modelData.worker)
                                        background: null
                                        contentItem: null
                                        Item {
                                            anchors.fill: parent
                                            opacity: sessionButton.enabled ? 1 : 0.5
                                            IconLine {
                                                id: sessionTitle
                                                anchors.verticalCenter: parent.verticalCenter
                                                symbol: "eye"
                                                tint: Theme.ink
                                                text: sessionButton.modelData.title
                                            }
                                            Caption {
                                                anchors.left: sessionTitle.right
                                                anchors.leftMargin: 8
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: sessionButton.modelData.short
                                                font.family: "monospace"
                                            }
                                            SymbolIcon {
                                                anchors.right: parent.right
                                                anchors.verticalCenter: parent.verticalCenter
                                                width: 11
                                                height: 11
                                                symbol: "arrow.up.right"
                                                color: Theme.secondary
                                            }
                                        }
                                    }
                                }
                                Repeater {
                                    model: agentRow.modelData.steps
                                    delegate: Column {
                                        id: stepRow
                                        required property var modelData
                                        objectName: "workspace.step." + modelData.id
                                        width: agentDetails.width
                                        spacing: 4
                                        Item {
                                            width: parent.width
                                            height: Math.max(stepTitle.height, stopButton.visible ? stopButton.height : 0)
                                            Caption {
                                                id: stepTitle
                                                anchors.verticalCenter: parent.verticalCenter
                                                width: parent.width - (stopButton.visible ? stopButton.width + 8 : 0)
                                                text: stepRow.modelData.title
                                                color: Theme.ink
                                                font.weight: Font.Medium
                                            }
                                            LinkButton {
                                                id: stopButton
                                                objectName: "workspace.stopStep." + stepRow.modelData.id
                                                anchors.right: parent.right
                                                anchors.verticalCenter: parent.verticalCenter
                                                visible: stepRow.modelData.stopOffered
                                                enabled: stepRow.modelData.stopEnabled
                                                text: "Stop"
                                                onClicked: panel.model.requestStop(stepRow.modelData.id)
                                            }
                                        }
                                        Caption {
                                            width: parent.width
                                            text: stepRow.modelData.state
                                        }
                                        Selectable {
                                            visible: text !== ""
                                            width: parent.width
                                            text: stepRow.modelData.result
                                            font.pixelSize: 11
                                        }
                                        Selectable {
                                            visible: text !== ""
                                            width: parent.width
                                            text: stepRow.modelData.answer
                                            font.pixelSize: 11
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // ---- agent conversation ----
                Divider {
                    visible: panel.model.peerMessages.length > 0
                    width: parent.width
                }
                Column {
                    id: peersColumn
                    objectName: "workspace.peerMessages"
                    visible: panel.model.peerMessages.length > 0
                    width: parent.width
                    spacing: 8
                    Heading { text: "Agent conversation" }
                    Repeater {
                        model: panel.model.peerMessages
                        delegate: Column {
                            id: peer
                            required property var modelData
                            width: peersColumn.width
                            spacing: 2
                            Caption {
                                width: parent.width
                                text: peer.modelData.ends
                                font.weight: Font.Medium
                            }
                            Selectable {
                                width: parent.width
                                text: peer.modelData.text
                            }
                        }
                    }
                }

                // ---- controls ----
                Divider {
                    visible: panel.model.controlsShown || panel.model.completedText !== ""
                    width: parent.width
                }
                Column {
                    id: controls
                    objectName: "workspace.controls"
                    readonly property var c: panel.model.controls
                    visible: panel.model.controlsShown
                    enabled: panel.model.canAct
                    width: parent.width
                    spacing: 9
                    Item {
                        width: parent.width
                        height: 16
                        Heading {
                            objectName: "workspace.controlHeading"
                            text: controls.c.heading ?? ""
                        }
                        Caption {
                            objectName: "workspace.controlCaption"
                            anchors.right: parent.right
                            text: controls.c.caption ?? ""
                        }
                    }
                    Column {
                        objectName: "workspace.decision"
                        visible: controls.c.prompt !== undefined
                        width: parent.width
                        spacing: 8
                        Selectable {
                            objectName: "workspace.decisionPrompt"
                            width: parent.width
                            text: controls.c.prompt ?? ""
                        }
                        Rectangle {
                            visible: controls.c.answerField === true
                            width: parent.width
                            height: Math.min(Math.max(answerField.contentHeight, 16), 16 * 5) + 12
                            radius: 6
                            color: Theme.raised
                            border.width: 1
                            border.color: answerField.activeFocus ? Theme.accent : Theme.line
                            TextArea {
                                id: answerField
                                objectName: "workspace.answer"
                                anchors.fill: parent
                                padding: 6
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                placeholderText: "Your answer"
                                TabMovesOn.enabled: true
                                placeholderTextColor: Theme.tertiary
                                color: Theme.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                background: null
                                text: panel.model.answer
                                onTextChanged: if (text !== panel.model.answer) panel.model.answer = text
                            }
                        }
                        Flow {
                            width: parent.width
                            spacing: 6
                            SecondaryButton {
                                objectName: "workspace.approve"
                                visible: (controls.c.approve ?? "") !== ""
                                text: controls.c.approve ?? ""
                                onClicked: panel.model.act("approve")
                            }
                            SecondaryButton {
                                objectName: "workspace.sendAnswer"
                                visible: controls.c.answerField === true
                                enabled: panel.model.sendEnabled
                                text: "Send answer"
                                onClicked: panel.model.act("answer")
                            }
                            SecondaryButton {
                                objectName: "workspace.deny"
                                visible: controls.c.deny === true
                                text: "Deny"
                                onClicked: panel.model.act("deny")
                            }
                        }
                    }
                    Item {
                        width: parent.width
                        height: Math.max(controlRow.height, stopTask.visible ? stopTask.implicitHeight : 0)
                        Flow {
                            id: controlRow
                            width: parent.width - (stopTask.visible ? stopTask.width + 8 : 0)
                            spacing: 6
                            SecondaryButton {
                                objectName: "workspace.takeOver"
                                visible: controls.c.takeOver === true
                                text: "Take over"
                                onClicked: panel.model.act("take_over")
                            }
                            SecondaryButton {
                                objectName: "workspace.returnControl"
                                visible: controls.c.returnControl === true
                                text: "Return to Marl"
                                onClicked: panel.model.act("return_control")
                            }
                            SecondaryButton {
                                objectName: "workspace.advance"
                                visible: controls.c.advance === true
                                text: "Continue"
                                onClicked: panel.model.act("advance")
                            }
                        }
                        LinkButton {
                            id: stopTask
                            objectName: "workspace.stopTask"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            fontSize: 12
                            visible: controls.c.stopTask === true
                            text: "Stop task"
                            onClicked: panel.model.requestStop("")
                        }
                    }
                }
                IconLine {
                    objectName: "workspace.completed"
                    visible: panel.model.completedText !== ""
                    width: parent.width
                    symbol: "checkmark.circle"
                    tint: Theme.ink
                    text: panel.model.completedText
                }
            }

            // ---- the error block ----
            Column {
                objectName: "workspace.errorBlock"
                visible: panel.model.errorShown
                width: content.width
                spacing: 8
                Plain {
                    objectName: "workspace.error"
                    width: parent.width
                    text: panel.model.errorText
                    color: Theme.warning
                }
                Caption {
                    objectName: "workspace.verified"
                    visible: text !== ""
                    width: parent.width
                    text: panel.model.verifiedText
                }
                SecondaryButton {
                    objectName: "workspace.recover"
                    text: panel.model.errorButton
                    onClicked: panel.model.recover()
                }
            }
        }
    }

    // "Choose another app…": an application's desktop entry.
    FileChooser {
        id: applicationDialog
        objectName: "workspace.applicationDialog"
        title: "Choose an application"
        acceptLabel: "Open Project"
        fileMode: FileChooser.OpenFile
        currentFolder: panel.model.applicationsFolder
        nameFilters: ["Applications (*.desktop)"]
        onAccepted: panel.model.chosenApplication(selectedFile)
    }

    // The session reader: "Done" and Escape close it even when its session is gone.
    Popup {
        id: reader
        objectName: "workspace.reader"
        parent: T.Overlay.overlay
        anchors.centerIn: T.Overlay.overlay
        width: Math.max(520, Math.min(670, (parent ? parent.width : 670) - 40))
        height: Math.max(380, Math.min(500, (parent ? parent.height : 500) - 40))
        visible: panel.model.readerOpen
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: panel.model.closeReader()
        background: Rectangle {
            radius: 12
            color: Theme.raised
            border.width: 1
            border.color: Theme.line
        }
        Item {
            anchors.fill: parent
            Item {
                id: readerHeader
                width: parent.width
                height: 64
                Column {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 120
                    spacing: 2
                    Plain {
                        objectName: "workspace.readerTitle"
                        width: parent.width
                        text: panel.model.readerTitle
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Caption {
                        text: panel.model.readerAssistant
                    }
                }
                SecondaryButton {
                    objectName: "workspace.readerDone"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Done"
                    onClicked: reader.close()
                }
            }
            Divider {
                id: readerDivider
                anchors.top: readerHeader.bottom
                width: parent.width
            }
            SessionReadView {
                objectName: "workspace.readerContent"
                anchors.top: readerDivider.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: reader.opened && panel.model.readerHasContent
                conversationKey: panel.model.readerConversationKey
                allowsControl: false
            }
        }
    }

    // The stop confirmation, modal to the window.
    Popup {
        id: stopConfirmation
        objectName: "workspace.stopConfirmation"
        parent: T.Overlay.overlay
        anchors.centerIn: T.Overlay.overlay
        visible: panel.model.stopping
        modal: true
        focus: true
        width: Math.min(320, (parent ? parent.width : 320) - 24)
        padding: 20
        closePolicy: Popup.CloseOnEscape
        onClosed: panel.model.dismissStop()
        background: Rectangle {
            radius: 12
            color: Theme.raised
            border.width: 1
            border.color: Theme.line
        }
        Column {
            width: stopConfirmation.availableWidth
            spacing: 14
            Plain {
                width: parent.width
                text: "Stop this work?"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                SecondaryButton {
                    objectName: "workspace.keepWorking"
                    text: "Keep working"
                    onClicked: stopConfirmation.close()
                }
                PrimaryButton {
                    objectName: "workspace.confirmStop"
                    text: panel.model.stopLabel
                    onClicked: panel.model.confirmStop()
                }
            }
        }
    }

    // The git review sheet's place: created while a review is selected.
    Loader {
        objectName: "workspace.reviewSheet"
        active: panel.model.reviewOpen && panel.reviewSheet !== null
        sourceComponent: panel.reviewSheet
    }
}
