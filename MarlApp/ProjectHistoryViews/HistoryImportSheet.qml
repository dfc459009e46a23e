pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Marl

// Finds the folders with recent Claude and Codex conversations, lets the user tick them and
// imports them. It cannot be closed while an import runs.
Popup {
    id: sheet
    objectName: "historyImportSheet"
    signal dismissed()

    function present(owner: string) {
        sheetModel.owner = owner
        open()
        if (owner !== "")
            sheetModel.scan()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: T.Overlay.overlay
    width: 500
    height: 470
    modal: true
    focus: true
    padding: 24
    closePolicy: sheetModel.importing ? Popup.NoAutoClose : Popup.CloseOnEscape
    onClosed: dismissed()
    // The sheet is a dialog named by its title (the popup's own item carries what is read).
    Component.onCompleted: {
        const box = sheet.contentItem.parent
        box.Accessible.role = Accessible.Dialog
        box.Accessible.name = sheetTitle.text
    }

    HistoryImportSheetModel {
        id: sheetModel
        onFinished: sheet.close()
    }
    // For tests.
    property alias sheetModel: sheetModel

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened && sheetModel.importEnabled
        onActivated: sheetModel.startImport()
    }

    background: Rectangle {
        radius: 12
        color: Theme.raised
        border.width: 1
        border.color: Theme.line
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 16
        visible: sheetModel.owner !== ""

        Text {
            id: sheetTitle
            objectName: "historyImport.title"
            text: "Import session history"
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        AccessibleText {
            objectName: "historyImport.intro"
            Layout.fillWidth: true
            text: "Choose projects with Claude or Codex conversations from the past 30 days. Imported messages stay on this computer."
            wrapMode: Text.Wrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        // The folders found, or what stands in their place.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollView {
                id: folderScroll
                objectName: "historyImport.folders"
                anchors.fill: parent
                visible: sheetModel.phase === "choosing"
                enabled: !sheetModel.importing
                contentWidth: availableWidth
                clip: true
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                Column {
                    width: folderScroll.availableWidth - 4
                    Repeater {
                        model: sheetModel.folders
                        delegate: Column {
                            id: folderRow
                            required property var modelData
                            width: parent.width
                            CheckBox {
                                id: tick
                                objectName: "historyImport.folder"
                                readonly property string path: folderRow.modelData.path
                                width: parent.width
                                topPadding: 8
                                bottomPadding: 8
                                // The style centres the box of a check box without text, over the path; with
                                // its text (drawn by the content below) the box leads the row.
                                text: folderRow.modelData.name
                                checked: sheetModel.selectedPaths.indexOf(folderRow.modelData.path) >= 0
                                onToggled: sheetModel.setChecked(folderRow.modelData.path, checked)
                                Accessible.name: folderRow.modelData.name + ", " + folderRow.modelData.displayPath
                                Accessible.description: folderRow.modelData.count + (folderRow.modelData.count === "1" ? " conversation" : " conversations")
                                contentItem: RowLayout {
                                    spacing: 12
                                    ColumnLayout {
                                        Layout.leftMargin: tick.indicator.width + 8
                                        Layout.fillWidth: true
                                        spacing: 3
                                        Text {
                                            Layout.fillWidth: true
                                            text: folderRow.modelData.name
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: Theme.ink
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 13
                                            font.weight: Font.Medium
                                        }
                                        Text {
                                            objectName: "historyImport.folderPath"
                                            Layout.fillWidth: true
                                            text: folderRow.modelData.displayPath
                                            textFormat: Text.PlainText
                                            elide: Text.ElideMiddle
                                            color: Theme.secondary
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 11
                                        }
                                    }
                                    Text {
                                        objectName: "historyImport.folderCount"
                                        text: folderRow.modelData.count
                                        textFormat: Text.PlainText
                                        color: Theme.secondary
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 13
                                    }
                                }
                            }
                            Rectangle {
                                width: parent.width
                                height: 1
                                color: Theme.line
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "historyImport.nothing"
                visible: sheetModel.phase === "empty"
                anchors.centerIn: parent
                text: "No recent conversations found on this computer."
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Row {
                objectName: "historyImport.scanning"
                visible: sheetModel.phase === "scanning"
                anchors.centerIn: parent
                spacing: 8
                BusyIndicatorSmall {
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Looking for local conversations…"
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }

        Text {
            objectName: "historyImport.issue"
            visible: sheetModel.issue !== ""
            Layout.fillWidth: true
            text: sheetModel.issue
            // Heard as it appears.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Text {
            objectName: "historyImport.note"
            visible: sheetModel.issue === "" && sheetModel.note !== ""
            Layout.fillWidth: true
            text: sheetModel.note
            textFormat: Text.PlainText
            // Files left out of the import: told as it shows, not only found by reading on.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            wrapMode: Text.Wrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.line
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SecondaryButton {
                objectName: "historyImport.cancel"
                text: "Cancel"
                enabled: !sheetModel.importing
                onClicked: sheet.close()
            }
            SecondaryButton {
                objectName: "historyImport.retry"
                visible: sheetModel.retryShown
                text: "Try again"
                onClicked: sheetModel.retry()
            }
            Item {
                Layout.fillWidth: true
            }
            BusyIndicatorSmall {
                visible: sheetModel.importing
            }
            PrimaryButton {
                objectName: "historyImport.import"
                text: sheetModel.importing ? "Importing…" : "Import selected projects"
                enabled: sheetModel.importEnabled
                onClicked: sheetModel.startImport()
            }
        }
    }
}
