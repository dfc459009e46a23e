pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The nutrition of a food group: the calories of its settled items when it has several, then one
// block per item with its four figures, or a warning while its amount is not confirmed.
Column {
    id: values
    objectName: "timeline.foodValues"
    required property var row
    readonly property bool several: row.several === true

    PebbleSelectableText {
        objectName: "timeline.foodKcalTotal"
        visible: values.several
        width: parent.width
        plainText: values.row.kcalTotal ?? ""
        size: 16
        line: 22
        color: Quiet.secondary
        bottomPadding: 8 - extra / 2
    }
    Repeater {
        model: values.row.entries ?? []
        delegate: Item {
            id: block
            required property var modelData
            required property int index
            objectName: "timeline.foodEntry"
            width: values.width
            height: blockColumn.implicitHeight
            Rectangle {
                visible: block.index > 0
                width: parent.width
                height: 1
                color: Quiet.line
            }
            Column {
                id: blockColumn
                width: parent.width
                topPadding: block.index > 0 ? 10 : 0
                bottomPadding: 8
                spacing: 4
                PebbleText {
                    objectName: "timeline.foodEntryHeader"
                    visible: block.modelData.header !== "none"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: block.modelData.header === "name" ? block.modelData.name : "Nutrition"
                    size: block.modelData.header === "name" ? 16 : 13
                    weight: Pebble.Semibold
                    color: block.modelData.header === "name" ? Quiet.ink : Quiet.secondary
                }
                Row {
                    objectName: "timeline.foodFigures"
                    visible: block.modelData.settled
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: block.modelData.figures
                        delegate: Column {
                            id: metric
                            required property var modelData
                            objectName: "timeline.foodFigure"
                            width: (blockColumn.width - 3 * 8) / 4
                            spacing: 4
                            Accessible.role: Accessible.StaticText
                            Accessible.name: metric.modelData.value + (metric.modelData.unit ? " " + metric.modelData.unit : "") + ", " + metric.modelData.label
                            Row {
                                spacing: 0
                                TabularText {
                                    id: figure
                                    objectName: "timeline.foodFigureValue"
                                    text: metric.modelData.value
                                    size: metric.modelData.calories ? 17 : 15
                                    weight: metric.modelData.calories ? Pebble.Bold : Pebble.Semibold
                                    line: 23
                                    color: Quiet.ink
                                    Accessible.ignored: true
                                }
                                PebbleText {
                                    visible: metric.modelData.unit !== ""
                                    height: figure.height
                                    verticalAlignment: Text.AlignVCenter
                                    text: "\u00A0" + metric.modelData.unit
                                    size: 12
                                    color: Quiet.secondary
                                    Accessible.ignored: true
                                }
                            }
                            PebbleText {
                                text: metric.modelData.label
                                size: 12
                                color: Quiet.secondary
                                Accessible.ignored: true
                            }
                        }
                    }
                }
                PebbleText {
                    objectName: "timeline.foodEntryUnconfirmed"
                    visible: !block.modelData.settled
                    text: "Amount not confirmed"
                    size: 15
                    color: Quiet.warning
                }
            }
        }
    }
}
