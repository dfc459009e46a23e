import QtQuick
import Marl

// Stands in for a page whose view this build does not have yet.
Item {
    id: placeholder
    property string title
    objectName: "page.placeholder"

    EmptyState {
        anchors.fill: parent
        symbol: "folder"
        title: placeholder.title
        message: "This page is not available in this build yet."
    }
}
