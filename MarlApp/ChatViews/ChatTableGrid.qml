pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Marl

// A table of a message body: a grid in a rounded box as wide as the grid, scrolling sideways
// only when it is wider than the space it has.
Item {
    id: tableArea
    property var columns: []
    property var cells: []
    signal linkClicked(string link)

    objectName: "chat.table"
    readonly property bool scrolls: tableBox.width > width
    implicitHeight: tableBox.height
    baselineOffset: tableBox.y + grid.y + grid.firstBaseline

    Flickable {
        id: tableScroll
        objectName: "chat.tableScroll"
        width: Math.min(tableArea.width, tableBox.width)
        height: tableBox.height
        contentWidth: tableBox.width
        contentHeight: tableBox.height
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: tableArea.scrolls
        ScrollBar.horizontal: ScrollBar {
            Accessible.name: "Table"
            Accessible.ignored: !visible
            policy: tableArea.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Rectangle {
            id: tableBox
            objectName: "chat.tableBox"
            width: grid.implicitWidth + 20
            height: grid.implicitHeight + 20
            color: Theme.sunken
            radius: 8

            GridLayout {
                id: grid
                property real firstBaseline: 0
                x: 10
                y: 10
                columns: Math.max(1, tableArea.columns.length)
                columnSpacing: 16
                rowSpacing: 6

                Repeater {
                    model: tableArea.cells
                    delegate: Item {
                        id: cell
                        required property var modelData
                        required property int index
                        readonly property bool divider: modelData.kind === "divider"
                        readonly property string alignment: modelData.alignment || "left"
                        objectName: divider ? "chat.tableDivider" : "chat.tableCell"
                        Layout.columnSpan: divider ? grid.columns : 1
                        Layout.fillWidth: divider
                        Layout.preferredWidth: divider ? 0 : Math.min(300, cellText.implicitWidth)
                        Layout.maximumWidth: divider ? 100000 : 300
                        Layout.preferredHeight: divider ? 1 : cellText.height
                        Layout.alignment: Qt.AlignTop | (alignment === "right" ? Qt.AlignRight
                            : alignment === "center" ? Qt.AlignHCenter : Qt.AlignLeft)
                        Component.onCompleted: {
                            if (index === 0)
                                grid.firstBaseline = Qt.binding(() => cellText.baselineOffset)
                        }

                        Rectangle {
                            visible: cell.divider
                            anchors.fill: parent
                            color: Theme.strongLine
                        }

                        ChatBlockText {
                            id: cellText
                            objectName: "chat.tableCellText"
                            visible: !cell.divider
                            width: cell.width
                            text: cell.divider ? "" : cell.modelData.text
                            semibold: cell.modelData.header === true
                            onLinkClicked: (link) => tableArea.linkClicked(link)
                        }
                    }
                }
            }
        }
    }
}
