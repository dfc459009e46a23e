pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// Jumps the date picker to any month: a month wheel and a year wheel over a selection band, with
// "Cancel" (Escape, or a tap on the scrim) and "Confirm" (Return).
Item {
    id: monthPicker
    objectName: "timeline.monthPicker"
    property alias value: chosen.value
    property alias chooser: chosen
    signal close()
    signal confirm(date date)

    TimelineMonthPickerModel {
        id: chosen
    }

    function confirmChoice() {
        monthPicker.confirm(chosen.confirmed())
    }
    // The keys come over with the picker (they stayed on a day under it, whose Return chose that
    // day), to its Confirm button: Return confirms there as well.
    Component.onCompleted: confirmButton.forceActiveFocus(Qt.OtherFocusReason)

    Shortcut {
        sequence: "Escape"
        onActivated: monthPicker.close()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: monthPicker.confirmChoice()
    }

    ActionButton {
        objectName: "timeline.monthScrim"
        anchors.fill: parent
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            color: Quiet.scrim
        }
        Accessible.role: Accessible.Button
        Accessible.name: "Cancel month selection"
        Accessible.onPressAction: monthPicker.close()
        onClicked: monthPicker.close()
    }

    Item {
        anchors.centerIn: parent
        width: Math.min(332, monthPicker.width - 40)
        height: card.height

        TimelineShadow {
            target: card
            cornerRadius: 30
            shadowRadius: 30
            offsetY: 10
        }
        Rectangle {
            id: card
            objectName: "timeline.monthCard"
            width: parent.width
            height: cardColumn.implicitHeight + 32
            radius: 30
            color: Quiet.headerWash
            MouseArea {
                anchors.fill: parent
            }

            Column {
                id: cardColumn
                x: 16
                y: 16
                width: card.width - 32
                spacing: 12

                Item {
                    width: parent.width
                    height: 220
                    clip: true
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 44
                        radius: 24
                        color: Quiet.inset
                    }
                    Row {
                        anchors.fill: parent
                        TimelineMonthWheel {
                            objectName: "timeline.monthWheel"
                            width: parent.width * 1.55 / 2.55
                            height: parent.height
                            items: chosen.months
                            selection: chosen.month
                            onChosen: (index) => chosen.month = index
                        }
                        TimelineMonthWheel {
                            objectName: "timeline.yearWheel"
                            width: parent.width / 2.55
                            height: parent.height
                            items: chosen.years
                            selection: chosen.yearIndex
                            onChosen: (index) => chosen.yearIndex = index
                        }
                    }
                    Column {
                        anchors.fill: parent
                        Rectangle {
                            width: parent.width
                            height: 62
                            gradient: Gradient {
                                GradientStop { position: 0; color: Quiet.canvas }
                                GradientStop { position: 1; color: Qt.rgba(Quiet.canvas.r, Quiet.canvas.g, Quiet.canvas.b, 0) }
                            }
                        }
                        Item {
                            width: parent.width
                            height: parent.height - 124
                        }
                        Rectangle {
                            width: parent.width
                            height: 62
                            gradient: Gradient {
                                GradientStop { position: 0; color: Qt.rgba(Quiet.canvas.r, Quiet.canvas.g, Quiet.canvas.b, 0) }
                                GradientStop { position: 1; color: Quiet.canvas }
                            }
                        }
                    }
                }

                Row {
                    width: parent.width
                    spacing: 12
                    QuietPressButton {
                        objectName: "timeline.monthCancel"
                        width: (parent.width - 12) / 2
                        implicitHeight: 46
                        Accessible.name: "Cancel"
                        onClicked: monthPicker.close()
                        Rectangle {
                            anchors.fill: parent
                            radius: 24
                            color: Quiet.inset
                        }
                        PebbleText {
                            anchors.centerIn: parent
                            text: "Cancel"
                            size: 16
                            weight: Pebble.Medium
                            color: Quiet.ink
                            Accessible.ignored: true
                        }
                    }
                    QuietPressButton {
                        id: confirmButton
                        objectName: "timeline.monthConfirm"
                        width: (parent.width - 12) / 2
                        implicitHeight: 46
                        Accessible.name: chosen.confirmAccessibleName
                        onClicked: monthPicker.confirmChoice()
                        Rectangle {
                            anchors.fill: parent
                            radius: 24
                            color: Quiet.accent
                        }
                        PebbleText {
                            anchors.centerIn: parent
                            text: "Confirm"
                            size: 16
                            weight: Pebble.Medium
                            color: Quiet.onAccent
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
