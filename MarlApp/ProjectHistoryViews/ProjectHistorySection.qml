pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Marl

// A project's imported conversations under its live sessions: a header with their count and one
// row each; choosing a row hands its entry to the project detail, which opens the reader.
Column {
    id: section
    objectName: "projectHistory"
    property alias path: history.path
    signal chosen(string id)

    visible: history.count > 0

    ProjectHistorySectionModel {
        id: history
    }

    Item {
        width: section.width
        height: headerTitle.implicitHeight + 18
        AccessibleText {
            id: headerTitle
            anchors.bottom: parent.bottom
            text: "Imported history"
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        AccessibleText {
            objectName: "projectHistory.count"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            text: String(history.count)
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    Repeater {
        model: history.entries
        delegate: ActionButton {
            id: entryRow
            required property var modelData
            objectName: "projectHistory.row"
            width: section.width
            padding: 8
            Accessible.role: Accessible.Button
            Accessible.name: modelData.title + ", " + modelData.date
            onClicked: section.chosen(modelData.id)
            background: Rectangle {
                radius: 8
                color: entryRow.pressed ? Theme.selection : "transparent"
            }
            contentItem: RowLayout {
                spacing: 10
                ProviderGlyph {
                    provider: entryRow.modelData.provider
                    size: 18
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    AccessibleText {
                        objectName: "projectHistory.title"
                        Layout.fillWidth: true
                        text: entryRow.modelData.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Theme.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                    AccessibleText {
                        objectName: "projectHistory.date"
                        text: entryRow.modelData.date
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                    }
                }
                SymbolIcon {
                    Layout.preferredWidth: 10
                    Layout.preferredHeight: 10
                    symbol: "chevron.right"
                    color: Theme.secondary
                }
            }
        }
    }
}
