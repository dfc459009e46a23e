import QtQuick
import QtQuick.Layouts
import Marl

// "Import history" in the projects page's header: opens the import sheet for the signed-in user.
QuietButton {
    id: button
    objectName: "projects.importHistory"
    property bool presented: false

    HistoryImportModel {
        id: importer
    }

    text: "Import history"
    enabled: importer.available
    opacity: enabled ? 1 : 0.45
    implicitHeight: 32
    leftPadding: 12
    rightPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    onClicked: presented = true
    contentItem: RowLayout {
        spacing: 6
        SymbolIcon {
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            symbol: "clock.arrow.circlepath"
            color: Theme.ink
        }
        AccessibleText {
            text: button.text
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }

    // One sheet per showing and per user: a new user scans afresh with nothing ticked.
    Loader {
        id: sheetLoader
        objectName: "projects.importSheet"
        readonly property string key: button.presented ? "shown\n" + importer.owner : ""
        onKeyChanged: {
            source = ""
            if (key !== "")
                source = "HistoryImportSheet.qml"
        }
        onLoaded: (sheetLoader.item as HistoryImportSheet).present(importer.owner)
    }
    Connections {
        target: sheetLoader.item as HistoryImportSheet
        function onDismissed() {
            button.presented = false
        }
    }
}
