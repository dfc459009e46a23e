pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic

// The assistants card of the home page: Claude Code and Codex, whether their tools are set up and
// their sessions live, the one action that fixes a row, and each one's usage limits.
Card {
    id: card
    objectName: "assistantToolsCard"
    padding: 18
    visible: cardModel.providers.length > 0
    height: visible ? implicitHeight : 0

    AssistantToolsCardModel { id: cardModel }
    readonly property alias cardModel: cardModel

    Row {
        spacing: 8
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 15
            height: 15
            symbol: "puzzlepiece.extension"
            color: Theme.secondary
        }
        AccessibleText {
            heading: true
            text: "AI apps"
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
    AccessibleText {
        width: parent.width
        bottomPadding: 6
        text: "Live connections to your assistants on this computer."
        wrapMode: Text.WordWrap
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    Repeater {
        model: cardModel.providers
        Column {
            id: row
            required property string modelData
            required property int index
            // The row's values, read again whenever the card's rows change; the view itself stays.
            property var values: cardModel.row(modelData)
            Connections {
                target: cardModel
                function onRowsChanged() { row.values = cardModel.row(row.modelData) }
            }
            width: parent.width
            Rectangle { visible: row.index > 0; width: parent.width; height: 1; color: Theme.line }
            Item {
                id: rowItem
                objectName: "assistantRow." + row.modelData
                width: parent.width
                implicitHeight: Math.max(texts.implicitHeight, 28) + 18
                Accessible.role: Accessible.Grouping
                Accessible.name: row.values.accessibleName
                Accessible.description: row.values.detail
                // The row holds the focus while its action runs and once the action is gone (the
                // terminal connected), read with its new state; it is no Tab stop of its own.
                readonly property bool holdsFocus: true
                Accessible.focusable: true
                Keys.onTabPressed: rowItem.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: rowItem.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                FocusRing {
                    control: rowItem
                    anyFocus: true
                    cornerRadius: 6
                }

                ProviderGlyph {
                    id: glyph
                    y: 9
                    provider: row.modelData
                    size: 22
                }
                Column {
                    id: texts
                    y: 9
                    anchors.left: glyph.right
                    anchors.leftMargin: 12
                    anchors.right: trailing.left
                    anchors.rightMargin: 12
                    spacing: 3
                    Row {
                        spacing: 4
                        AccessibleText {
                            text: row.values.appName
                            color: Theme.ink
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                        AccessibleText {
                            visible: row.values.bundledIn !== ""
                            text: "from " + row.values.bundledIn
                            textFormat: Text.PlainText
                            color: Theme.tertiary
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                        }
                    }
                    AccessibleText {
                        objectName: "assistantRow." + row.modelData + ".detail"
                        width: parent.width
                        text: row.values.detail
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: Theme[row.values.detailColor]
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                    Loader {
                        width: parent.width
                        active: row.values.claude && ViewCatalog.has("ClaudeSessionConnectControl")
                        visible: active
                        source: active ? ViewCatalog.url("ClaudeSessionConnectControl") : ""
                    }
                    Loader {
                        // Made anew for another user (and another program), so it starts closed and empty.
                        id: usageLoader
                        width: parent.width
                        readonly property string executable: row.values.usageExecutable || ""
                        readonly property string key: cardModel.identity + "\n" + executable
                        visible: item !== null
                        function reload() {
                            if (executable === "")
                                source = ""
                            else
                                setSource("AgentUsageSection.qml", { provider: row.modelData, executable: executable })
                        }
                        onKeyChanged: reload()
                        Component.onCompleted: reload()
                    }
                }
                Row {
                    id: trailing
                    y: 9
                    anchors.right: parent.right
                    spacing: 10
                    Rectangle {
                        objectName: "assistantRow." + row.modelData + ".pill"
                        anchors.verticalCenter: parent.verticalCenter
                        height: 22
                        width: pillRow.implicitWidth + 16
                        radius: height / 2
                        color: Theme.hover
                        Row {
                            id: pillRow
                            anchors.centerIn: parent
                            spacing: 6
                            StatusDot {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                color: Theme[row.values.color]
                                pulsing: row.values.pulses
                            }
                            AccessibleText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.values.label
                                color: Theme.secondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                                font.weight: Font.Medium
                            }
                        }
                    }
                    Item {
                        visible: row.values.action !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        width: row.values.busy ? 32 : actionButton.implicitWidth
                        height: actionButton.implicitHeight
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: row.values.busy
                            running: visible
                            width: 16
                            height: 16
                        }
                        SecondaryButton {
                            id: actionButton
                            objectName: "assistantRow." + row.modelData + ".action"
                            readonly property bool shown: !row.values.busy && row.values.action !== ""
                            visible: !row.values.busy
                            text: row.values.action
                            onClicked: cardModel.act(row.modelData)
                            // Hidden while it runs and gone once it did its work: the row keeps the
                            // focus meanwhile, and the button has it back when it shows again (a
                            // failure to try again).
                            onShownChanged: {
                                if (!shown && activeFocus)
                                    rowItem.forceActiveFocus(focusReason)
                                else if (shown && rowItem.activeFocus)
                                    actionButton.forceActiveFocus(Qt.TabFocusReason)
                            }
                        }
                    }
                }
            }
        }
    }
}
