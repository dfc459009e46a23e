pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic

// The decisions waiting for the user; each entry opens its session.
Column {
    id: inbox
    property var entries: [] // { id, title, provider }
    signal review(string decisionId)

    spacing: 6

    Row {
        spacing: 6
        SymbolIcon {
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            symbol: "shield"
            color: Theme.warning
        }
        AccessibleText {
            heading: true
            text: "Waiting for you"
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }

    Repeater {
        model: inbox.entries
        delegate: ActionButton {
            id: entry
            required property var modelData
            objectName: "approvalsInbox.entry"
            FocusRing { cornerRadius: 8; inside: true }
            width: inbox.width
            implicitHeight: 34
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: modelData.title
            onClicked: inbox.review(modelData.id)
            Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
            Keys.onReturnPressed: entry.clicked()
            Keys.onEnterPressed: entry.clicked()
            background: Rectangle {
                radius: 8
                color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, entry.hovered ? 0.14 : 0.08)
            }
            contentItem: Row {
                spacing: 8
                leftPadding: 8
                rightPadding: 8
                ProviderGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    provider: entry.modelData.provider
                    size: 18
                }
                AccessibleText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: entry.width - 18 - 12 - 8 * 4
                    text: entry.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    symbol: "chevron.right"
                    color: Theme.tertiary
                }
            }
        }
    }
}
