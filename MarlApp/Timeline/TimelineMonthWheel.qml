pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// One scrolling column of rows; the chosen row is centred on the band. Scrolling by hand
// changes nothing: only pressing a row chooses it.
ListView {
    id: wheel
    property var items: []
    property int selection: 0
    signal chosen(int index)
    clip: false
    model: items
    currentIndex: selection
    boundsBehavior: Flickable.StopAtBounds
    // Two rows of room above the first and below the last, so that each can reach the band.
    topMargin: 88
    bottomMargin: 88
    Accessible.role: Accessible.List
    readonly property real centred: selection * 44 - (height - 44) / 2
    property bool placed: false
    onSelectionChanged: {
        if (placed)
            settle.restart()
    }
    Component.onCompleted: {
        contentY = originY + centred
        placed = true
    }
    NumberAnimation {
        id: settle
        target: wheel
        property: "contentY"
        to: wheel.originY + wheel.centred
        duration: 200
        easing.type: Easing.OutQuad
    }
    delegate: ActionButton {
        id: wheelRow
        required property string modelData
        required property int index
        objectName: "timeline.wheelRow"
        width: wheel.width
        height: 44
        // A click chooses without taking the keys: Return then confirms the picker's choice.
        focusPolicy: Qt.TabFocus
        background: Item {}
        Accessible.name: modelData
        Accessible.selected: ListView.isCurrentItem
        onClicked: wheel.chosen(index)
        contentItem: PebbleText {
            text: wheelRow.modelData
            size: 22
            color: wheelRow.ListView.isCurrentItem ? Quiet.ink : Quiet.quiet
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(22 * 0.85)
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
