pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The dictation page of the first run: what dictation does, turning it on, the permissions, the
// key and microphone, and a box to try it in.
Column {
    id: step
    objectName: "dictation"
    signal next()
    property DictationViewModel dictation: DictationViewModel {}
    readonly property Item primaryControl: dictation.enabled ? continueButton : turnOnButton.enabled ? turnOnButton : null
    spacing: 16

    component Point: Row {
        property alias symbol: icon.symbol
        property alias text: label.text
        width: step.width
        spacing: 8
        SymbolIcon {
            id: icon
            width: 15
            height: 15
            color: Theme.secondary
        }
        AccessibleText {
            id: label
            width: parent.width - 23
            wrapMode: Text.WordWrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    Row {
        width: parent.width
        spacing: 14
        SymbolIcon {
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            symbol: "waveform"
            color: Theme.secondary
        }
        Column {
            width: parent.width - 42
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AccessibleText {
                heading: true
                objectName: "dictation.title"
                text: "Type with your voice"
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            AccessibleText {
                width: parent.width
                text: step.dictation.stepLine
                wrapMode: Text.WordWrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }

    Column {
        objectName: "dictation.points"
        visible: !step.dictation.enabled
        width: step.width
        spacing: 10
        Point {
            symbol: "keyboard"
            text: "Hold " + step.dictation.keyLabel + " to talk. Release it to type the text."
        }
        Point {
            symbol: "hand.raised"
            text: "Press " + step.dictation.keyLabel + " two times for hands-free. Press it again to finish."
        }
        Point {
            symbol: "macwindow"
            text: "It works in every app. Press Esc to cancel."
        }
        Point {
            symbol: "mic"
            text: "Dictation uses the microphone and the desktop's accessibility support."
        }
    }

    Column {
        visible: step.dictation.enabled
        width: step.width
        spacing: 12
        DictationPermissionRows {
            objectName: "dictation.permissions"
            width: step.width
            dictation: step.dictation
        }
        DictationInputPicker {
            width: step.width
            dictation: step.dictation
        }
        DictationKeyMenu {
            width: step.width
            dictation: step.dictation
        }
        Column {
            objectName: "dictation.practice"
            visible: step.dictation.ready
            width: step.width
            spacing: 6
            AccessibleText {
                width: parent.width
                wrapMode: Text.WordWrap
                text: step.dictation.tryIt
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            TextArea {
                id: practice
                objectName: "dictation.practiceBox"
                width: parent.width
                height: Math.max(2 * 20 + 16, Math.min(implicitHeight, 4 * 20 + 16))
                placeholderText: "Your words appear here"
                Accessible.name: step.dictation.tryIt
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                color: Theme.ink
                placeholderTextColor: Theme.tertiary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                background: Rectangle {
                    radius: 6
                    color: Theme.raised
                    border.width: practice.activeFocus ? 2 : 1
                    border.color: practice.activeFocus ? Theme.accent : Theme.strongLine
                }
                onActiveFocusChanged: if (activeFocus) step.dictation.practiceFocused()
                // Tab moves on, as in any form; Ctrl+Tab still types a tab.
                TabMovesOn.enabled: true
                onTextChanged: step.dictation.practiceChanged(text)
            }
        }
    }

    AccessibleText {
        width: step.width
        wrapMode: Text.WordWrap
        text: step.dictation.privacy + " You can change dictation later in Settings."
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }

    Item {
        width: parent.width
        height: 44
        QuietButton {
            objectName: "dictation.skip"
            visible: !step.dictation.enabled
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Skip"
            onClicked: {
                step.dictation.stepAction("skipped")
                step.next()
            }
        }
        PrimaryButton {
            id: turnOnButton
            objectName: "dictation.turnOn"
            isDefault: true
            visible: !step.dictation.enabled
            enabled: !step.dictation.turningOn && !step.dictation.previewMode && step.dictation.available
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            large: true
            text: "Turn On Dictation"
            onClicked: step.dictation.turnOn()
        }
        PrimaryButton {
            id: continueButton
            objectName: "dictation.continue"
            isDefault: true
            visible: step.dictation.enabled
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            large: true
            text: "Continue"
            onClicked: {
                step.dictation.stepAction("continued")
                step.next()
            }
        }
    }
    // The right-hand button is the default action.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: !practice.activeFocus
        onActivated: {
            if (step.dictation.enabled) {
                step.dictation.stepAction("continued")
                step.next()
            } else if (!step.dictation.turningOn && !step.dictation.previewMode && step.dictation.available) {
                step.dictation.turnOn()
            }
        }
    }
}
