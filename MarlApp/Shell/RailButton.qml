import QtQuick
import Marl
import QtQuick.Controls.Basic

// One page button of the navigation rail: its glyph (solid when selected), its title, a badge
// with the count (9+ from 10), and a status dot while something runs for the page.
ActionButton {
    id: button
    property string page
    property string label
    property string helpText: ""
    property int badge: 0
    property bool active: false
    property color activeColor: Theme.success
    property string activeLabel: "On"
    readonly property bool selected: AppModel.page === page
    readonly property string tooltipText: (helpText !== "" ? helpText : label) + (active ? " · " + activeLabel : "")
    readonly property string accessibilityValue: page === "awake" ? (active ? "On" : "Off") : (active ? activeLabel : "")
    readonly property string badgeText: badge < 10 ? String(badge) : "9+"
    readonly property real badgeWidth: badgeMetrics.advanceWidth

    TextMetrics {
        id: badgeMetrics
        text: button.badgeText
        font.family: Theme.fontFamily
        font.pixelSize: 9
        font.bold: true
    }

    objectName: "navigation." + page
    hoverEnabled: true
    implicitWidth: 66
    implicitHeight: 54
    readonly property color foreground: selected || hovered ? Theme.ink : Theme.secondary
    onClicked: AppModel.page = page

    Accessible.role: Accessible.Button
    Accessible.name: badge >= 1 ? label + ", " + badge + " waiting" : (helpText !== "" ? helpText : label)
    Accessible.description: accessibilityValue
    Accessible.selectable: true
    Accessible.selected: selected

    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: tooltipText

    background: RailButtonBackground {
        selected: button.selected
        pressed: button.pressed
        hovering: button.hovered
        focused: button.visualFocus
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 3
            Item {
                width: 22
                height: 26
                anchors.horizontalCenter: parent.horizontalCenter
                RailGlyph {
                    objectName: button.objectName + ".glyph"
                    width: 22
                    height: 22
                    anchors.centerIn: parent
                    page: button.page
                    selected: button.selected
                    color: button.foreground
                    Rectangle {
                        objectName: button.objectName + ".dot"
                        visible: button.active
                        width: 5
                        height: 5
                        radius: 2.5
                        color: button.activeColor
                        x: parent.width - width + 4
                        y: parent.height - height + 1
                        Accessible.ignored: true
                    }
                    Rectangle {
                        objectName: button.objectName + ".badge"
                        visible: button.badge >= 1
                        height: 15
                        width: Math.max(15, button.badgeWidth + 8)
                        radius: height / 2
                        color: Theme.accent
                        x: parent.width - width + 10
                        y: -3
                        Accessible.ignored: true
                        Text {
                            objectName: button.objectName + ".badgeText"
                            anchors.centerIn: parent
                            text: button.badgeText
                            textFormat: Text.PlainText
                            color: Theme.onPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 9
                            font.bold: true
                        }
                    }
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.label
                textFormat: Text.PlainText
                color: button.foreground
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: button.selected ? Font.DemiBold : Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
