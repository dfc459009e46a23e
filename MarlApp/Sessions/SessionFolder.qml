pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic

// One project folder of the sidebar: a heading that collapses it and, when expanded, its sessions.
Column {
    id: folder
    property var folder: ({})
    signal toggle()
    signal open(string key)
    // The sidebar is made anew on every change (the row that opened a session, the heading that
    // folded its folder): the control the focus was on ("folder:" id or "session:" key, from the
    // page) takes it back once it is made again, unless the focus went on meanwhile.
    property string lastFocus: ""
    signal focusTaken(string key, int reason)
    function keepFocus(control, key) {
        if (key === lastFocus)
            WindowFocus.later(control, () => {
                if (WindowFocus.isLost(control) && control.visible && control.enabled)
                    control.forceActiveFocus(folder.lastFocusReason)
            })
    }
    property int lastFocusReason: Qt.OtherFocusReason
    // Gives the focus to the row of the open session; false when it is not in this folder.
    function focusOpenRow() {
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row && row.modelData.selected && row.visible) {
                row.forceActiveFocus(Qt.TabFocusReason)
                return true
            }
        }
        return false
    }

    objectName: "sessions.folder"

    ActionButton {
        id: heading
        objectName: "sessions.folderHeading"
        FocusRing { cornerRadius: 6; inside: true }
        width: folder.width
        height: 28
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: folder.folder.accessibleLabel || ""
        Accessible.description: folder.folder.accessibleValue || ""
        readonly property bool accessibleExpanded: folder.folder.expanded === true
        readonly property string focusKey: "folder:" + (folder.folder.id || "")
        Component.onCompleted: {
            EnabledAccessibility.expose(heading)
            folder.keepFocus(heading, focusKey)
        }
        onActiveFocusChanged: if (activeFocus) folder.focusTaken(focusKey, focusReason)
        ToolTip.visible: hovered
        ToolTip.delay: 800
        ToolTip.text: folder.folder.tooltip || ""
        onClicked: folder.toggle()
        readonly property color labelColor: Theme.secondary
        background: SessionListButtonStyle {
            hovered: heading.hovered
            pressed: heading.pressed
        }
        Item {
            anchors.fill: parent
            SymbolIcon {
                id: chevron
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                symbol: folder.folder.expanded ? "chevron.down" : "chevron.right"
                color: heading.labelColor
            }
            SymbolIcon {
                id: folderIcon
                anchors.left: chevron.right
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                symbol: "folder"
                color: heading.labelColor
            }
            AccessibleText {
                objectName: "sessions.folderName"
                anchors.left: folderIcon.right
                anchors.leftMargin: 7
                anchors.right: trailing.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: folder.folder.name || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: heading.labelColor
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Row {
                id: trailing
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Rectangle {
                    objectName: "sessions.folderDot"
                    visible: folder.folder.dot === true
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: Theme.accent
                }
                AccessibleText {
                    text: folder.folder.count || 0
                    color: Theme.secondary
                    font.family: "monospace"
                    font.pixelSize: 12
                }
            }
        }
    }

    Repeater {
        id: rows
        model: folder.folder.sessions || []
        delegate: ActionButton {
            id: sessionRow
            required property var modelData
            objectName: "sessions.row"
            FocusRing { cornerRadius: 6; inside: true }
            width: folder.width
            implicitHeight: Math.max(title.implicitHeight, 18) + 12
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: modelData.accessibleLabel
            Accessible.selectable: true
            Accessible.selected: modelData.selected === true
            ToolTip.visible: hovered
            ToolTip.delay: 800
            ToolTip.text: modelData.tooltip
            onClicked: folder.open(modelData.key)
            readonly property string focusKey: "session:" + modelData.key
            Component.onCompleted: folder.keepFocus(sessionRow, focusKey)
            onActiveFocusChanged: if (activeFocus) folder.focusTaken(focusKey, focusReason)
            readonly property color labelColor: modelData.selected ? Theme.ink : Theme.secondary
            background: SessionListButtonStyle {
                selected: sessionRow.modelData.selected
                hovered: sessionRow.hovered
                pressed: sessionRow.pressed
            }
            Item {
                anchors.fill: parent
                ProviderGlyph {
                    id: glyph
                    x: 26
                    y: 7
                    provider: sessionRow.modelData.provider
                    size: 15
                    Accessible.ignored: true
                }
                AccessibleText {
                    id: title
                    anchors.left: glyph.right
                    anchors.leftMargin: 8
                    anchors.right: indicator.left
                    anchors.rightMargin: 6
                    y: 6
                    text: sessionRow.modelData.title
                    textFormat: Text.PlainText
                    color: sessionRow.labelColor
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Item {
                    id: indicator
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    y: 7
                    width: 14
                    height: 14
                    BusyIndicator {
                        objectName: "sessions.rowOpening"
                        anchors.fill: parent
                        visible: sessionRow.modelData.opening
                        running: visible
                        Accessible.name: "Opening session"
                    }
                    SymbolIcon {
                        objectName: "sessions.rowWorking"
                        anchors.fill: parent
                        visible: !sessionRow.modelData.opening && sessionRow.modelData.busy
                        symbol: "waveform"
                        color: Theme.accent
                    }
                }
            }
        }
    }
}
