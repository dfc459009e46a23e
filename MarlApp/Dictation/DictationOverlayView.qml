pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The overlay's content: the dark pill (waveform, spinner or notice) at the bottom centre, or
// the recovery card with Insert and Dismiss.
Item {
    id: overlay
    objectName: "dictation.overlay"
    required property var controller
    readonly property string kind: controller ? controller.overlayKind : "hidden"
    width: 460
    height: kind === "recovery" ? card.implicitHeight : 64

    // Announcements reach screen readers through an alert that is never drawn.
    Item {
        id: alert
        objectName: "dictation.announcement"
        property string text
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        Connections {
            target: overlay.controller
            function onAnnounce(text) { alert.text = text }
        }
    }

    Rectangle {
        id: pill
        objectName: "dictation.pill"
        visible: overlay.kind !== "hidden" && overlay.kind !== "recovery"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        height: 34
        width: content.implicitWidth + 28
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.86)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)
        Row {
            id: content
            anchors.centerIn: parent
            spacing: overlay.kind === "listening" ? 10 : 8
            Row {
                objectName: "dictation.waveform"
                visible: overlay.kind === "listening"
                anchors.verticalCenter: parent.verticalCenter
                height: 22
                spacing: 2
                Accessible.ignored: true
                Repeater {
                    model: overlay.controller ? overlay.controller.levels : []
                    delegate: Rectangle {
                        required property real modelData
                        anchors.verticalCenter: parent.verticalCenter
                        width: 2.5
                        height: 3 + 17 * modelData
                        radius: width / 2
                        color: "white"
                        Behavior on height { NumberAnimation { duration: 50 } }
                    }
                }
            }
            BusyIndicator {
                visible: overlay.kind === "starting" || overlay.kind === "transcribing"
                running: visible
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                palette.dark: "white"
            }
            AccessibleText {
                objectName: "dictation.overlayText"
                visible: text !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: overlay.controller ? overlay.controller.overlayText : ""
                textFormat: Text.PlainText
                color: overlay.kind === "listening" ? Qt.rgba(1, 1, 1, 0.72) : "white"
                font.family: Theme.fontFamily
                font.pointSize: 9.5
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
        }
    }

    Rectangle {
        id: card
        objectName: "dictation.recovery"
        visible: overlay.kind === "recovery"
        anchors.horizontalCenter: parent.horizontalCenter
        width: cardRow.implicitWidth + 28
        implicitHeight: cardRow.implicitHeight + 16
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.86)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)
        Row {
            id: cardRow
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                AccessibleText {
                    text: overlay.controller ? overlay.controller.recoveryTitle : ""
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                AccessibleText {
                    objectName: "dictation.recoveryPreview"
                    width: 264
                    // One line: every run of whitespace shows as one space.
                    text: (overlay.controller ? overlay.controller.overlayText : "").replace(/\s+/g, " ").trim()
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    Accessible.name: "Recovered words"
                    Accessible.description: overlay.controller ? overlay.controller.overlayText : ""
                }
                AccessibleText {
                    text: "Focus a text field, then choose Insert."
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            Button {
                objectName: "dictation.insert"
                anchors.verticalCenter: parent.verticalCenter
                // Return works the button as Space does (the overlay's own look, not the kit's).
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                text: "Insert"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                palette.button: Theme.accent
                palette.buttonText: "white"
                onClicked: if (overlay.controller) overlay.controller.insertRecovery()
            }
            Button {
                objectName: "dictation.dismiss"
                anchors.verticalCenter: parent.verticalCenter
                // Return works the button as Space does (the overlay's own look, not the kit's).
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                text: "Dismiss"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                onClicked: if (overlay.controller) overlay.controller.dismissRecovery(true)
            }
        }
    }
}
