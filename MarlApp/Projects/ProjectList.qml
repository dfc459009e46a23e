pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The list column of the projects page: the folder search, the running and other folders, and
// the count of what is listed.
Item {
    id: column
    property ProjectsPageModel pageModel

    // Moves the choice with the arrow keys.
    function step(by: int) {
        column.pageModel.step(by)
    }

    Rectangle {
        id: searchBar
        x: 20
        y: 18
        width: parent.width - 40
        height: searchField.implicitHeight + 22
        radius: 9
        color: Theme.hover
        SymbolIcon {
            id: searchIcon
            x: 11
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            symbol: "magnifyingglass"
            color: Theme.secondary
        }
        TextField {
            id: searchField
            objectName: "projects.search"
            anchors.left: searchIcon.right
            anchors.leftMargin: 8
            anchors.right: clearSearch.visible ? clearSearch.left : parent.right
            anchors.rightMargin: clearSearch.visible ? 8 : 11
            anchors.verticalCenter: parent.verticalCenter
            padding: 0
            placeholderText: "Find a folder"
            placeholderTextColor: Theme.tertiary
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
            background: null
            text: column.pageModel.query
            onTextEdited: column.pageModel.query = text
            Accessible.name: "Find a folder"
            Keys.onDownPressed: column.step(1)
            Keys.onUpPressed: column.step(-1)
        }
        ActionButton {
            id: clearSearch
            objectName: "projects.clearSearch"
            visible: column.pageModel.query !== ""
            anchors.right: parent.right
            anchors.rightMargin: 11
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            Accessible.role: Accessible.Button
            Accessible.name: "Clear folder search"
            onClicked: column.pageModel.query = ""
            contentItem: SymbolIcon {
                symbol: "xmark.circle.fill"
                color: Theme.secondary
            }
        }
    }

    EmptyState {
        objectName: "projects.noMatches"
        visible: column.pageModel.noMatches
        anchors.top: searchBar.bottom
        anchors.bottom: footer.top
        width: parent.width
        symbol: "magnifyingglass"
        title: "No matching folders"
        message: "Try another folder name or path."
    }

    ScrollView {
        id: scroller
        objectName: "projects.list"
        KeyboardScroll.enabled: true
        visible: !column.pageModel.noMatches
        anchors.top: searchBar.bottom
        anchors.topMargin: 18
        anchors.bottom: footer.top
        width: parent.width
        contentWidth: availableWidth
        clip: true
        focusPolicy: Qt.StrongFocus
        Keys.onDownPressed: column.step(1)
        Keys.onUpPressed: column.step(-1)
        // The list's own stop, where the arrows move the selection: read as the list it is.
        Accessible.role: Accessible.List
        readonly property int accessibleRole: Accessible.List
        Accessible.name: "Folders"
        // Focused to a reader only while no row of it is: then the selected row is.
        readonly property bool accessibleFocused: activeFocus && column.pageModel.selectedProject === ""
        Component.onCompleted: EnabledAccessibility.expose(scroller)

        Column {
            width: scroller.availableWidth
            AccessibleText {
                objectName: "projects.runningHeader"
                visible: column.pageModel.runningRows.length > 0
                x: 20
                bottomPadding: 4
                text: column.pageModel.runningHeader
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Repeater {
                model: column.pageModel.runningRows
                delegate: ProjectListRow {
                    required property var modelData
                    width: scroller.availableWidth
                    row: modelData
                    selected: modelData.path === column.pageModel.selectedProject
                    listFocused: scroller.activeFocus
                    onClicked: {
                        scroller.forceActiveFocus()
                        column.pageModel.choose(modelData.path)
                    }
                }
            }
            AccessibleText {
                objectName: "projects.otherHeader"
                visible: column.pageModel.otherRows.length > 0
                x: 20
                topPadding: column.pageModel.runningRows.length > 0 ? 14 : 0
                bottomPadding: 4
                text: column.pageModel.otherHeader
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Repeater {
                model: column.pageModel.otherRows
                delegate: ProjectListRow {
                    required property var modelData
                    width: scroller.availableWidth
                    row: modelData
                    selected: modelData.path === column.pageModel.selectedProject
                    listFocused: scroller.activeFocus
                    onClicked: {
                        scroller.forceActiveFocus()
                        column.pageModel.choose(modelData.path)
                    }
                }
            }
        }
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: footerCount.implicitHeight + 32
        AccessibleText {
            id: footerCount
            objectName: "projects.footer"
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: column.pageModel.footer
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        AccessibleText {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "This computer"
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
