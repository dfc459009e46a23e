pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The feed row of a food or workout log group. A workout is a fixed summary; a food group opens,
// one at a time, to its nutrition figures, the running totals and a warning while an amount is
// not confirmed.
TimelineRowFrame {
    id: logRow
    objectName: "timeline.logRow"
    required property TimelinePageModel page
    required property var row
    required property bool expanded
    readonly property bool workout: row.kind === "workout"

    TimelineDot {
        parent: logRow.markerSlot
        anchors.centerIn: parent
        ring: Quiet.muted
    }

    Column {
        objectName: "timeline.workout"
        visible: logRow.workout
        width: parent.width
        Accessible.role: Accessible.StaticText
        Accessible.name: logRow.row.clock + ", " + logRow.row.title + (logRow.row.names ? ", " + logRow.row.namesText : "")
        Item {
            width: parent.width
            height: Math.max(44, workoutHead.implicitHeight) + 5
            Column {
                id: workoutHead
                width: parent.width
                spacing: 4
                RowClock {
                    text: logRow.row.clock
                }
                PebbleText {
                    objectName: "timeline.workoutTitle"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    text: Pebble.escaped(logRow.row.title)
                          + (logRow.row.titleSuffix ? "<font color=\"" + Quiet.muted + "\">" + Pebble.escaped(logRow.row.titleSuffix) + "</font>" : "")
                    size: 18
                    weight: Pebble.Medium
                    line: 25
                    color: Quiet.ink
                    Accessible.ignored: true
                }
            }
        }
        PebbleText {
            objectName: "timeline.workoutNames"
            visible: logRow.row.names === true
            width: parent.width
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            textFormat: Text.StyledText
            text: Pebble.escaped(logRow.row.namesText ?? "") + "<font color=\"" + Quiet.muted + "\">"
                  + Pebble.escaped(logRow.row.namesSuffix ?? "") + "</font>"
            size: 16
            line: 22
            color: Quiet.secondary
            bottomPadding: 8 - extra / 2
            Accessible.ignored: true
        }
    }

    QuietPressButton {
        id: foodHeader
        objectName: "timeline.foodButton"
        visible: !logRow.workout
        width: parent.width
        implicitHeight: Math.max(44, foodHead.implicitHeight) + 5
        Accessible.name: logRow.row.storedTitle + ", " + logRow.row.clock + ", " + (logRow.expanded ? "collapse" : "expand")
        readonly property bool accessibleExpanded: logRow.expanded
        Component.onCompleted: EnabledAccessibility.expose(foodHeader)
        onClicked: logRow.page.toggleLog(logRow.row.id)
        Column {
            id: foodHead
            width: parent.width
            spacing: 4
            RowClock {
                text: logRow.row.clock
            }
            RowTitle {
                objectName: "timeline.foodTitle"
                width: parent.width
                text: logRow.row.title
                expanded: true
            }
        }
    }

    Column {
        id: foodDetail
        objectName: "timeline.foodDetail"
        width: parent.width
        visible: opacity > 0
        opacity: !logRow.workout && logRow.expanded ? 1 : 0
        Behavior on opacity {
            TimelineContentAnimation {}
        }
        Repeater {
            model: foodDetail.visible ? 1 : 0
            delegate: FoodValueLines {
                width: foodDetail.width
                row: logRow.row
            }
        }
        PebbleSelectableText {
            objectName: "timeline.foodTotal"
            visible: (logRow.row.total ?? "") !== ""
            width: parent.width
            plainText: logRow.row.total ?? ""
            size: 13
            line: 19
            color: Quiet.muted
            bottomPadding: 8 - extra / 2
        }
        Item {
            objectName: "timeline.foodUnconfirmed"
            visible: logRow.row.open === true
            width: parent.width
            height: Math.max(44, unconfirmed.implicitHeight)
            PebbleText {
                id: unconfirmed
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                wrapMode: Text.Wrap
                text: "Amount not confirmed \u00B7 answer in the Marl app"
                size: 13
                weight: Pebble.Semibold
                color: Quiet.warning
            }
        }
    }
}
