import QtQuick
import Marl
import QtQuick.Controls.Basic

// The lid-closed safety notice: three conditions, "I understand", and the two ways out. It changes
// nothing and never closes itself; whoever shows it acts on confirm and cancel.
FocusPopup {
    id: sheet
    objectName: "safetySheet"
    title: "Before you close the lid"
    signal confirm()
    signal cancel()

    // Escape is Cancel: the sheet never closes itself.
    closePolicy: Popup.NoAutoClose
    x: (parent ? parent.width - width : 0) / 2
    y: (parent ? parent.height - height : 0) / 2
    width: 460
    padding: 28
    // Its page hid under it (WindowFocus.closePopupsWhileHidden): the way out is Cancel's.
    function dismiss() { sheet.cancel() }
    // Every presentation starts unticked.
    onAboutToShow: understood.checked = false

    component Condition: Row {
        property alias text: label.text
        width: parent ? parent.width : 0
        spacing: 8
        SymbolIcon {
            y: 2
            width: 13
            height: 13
            symbol: "checkmark"
            color: Theme.secondary
        }
        AccessibleText {
            id: label
            width: parent.width - 21
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    Column {
        width: sheet.availableWidth
        Keys.onEscapePressed: sheet.cancel()
        spacing: 16
        SymbolIcon {
            width: 26
            height: 26
            symbol: "wind"
            color: Theme.warning
        }
        AccessibleText {
            objectName: "safetySheet.title"
            heading: true
            text: sheet.title
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Column {
            width: parent.width
            spacing: 8
            Condition { text: "Keep your computer on a hard, open surface. Never in a bag or under a blanket." }
            Condition { text: "Marl turns the display off and keeps everything else running." }
            Condition {
                text: "Normal sleep comes back at the battery limit, at critical temperature, if Marl stops responding, and after a restart."
            }
        }
        CheckBox {
            id: understood
            objectName: "safetySheet.understood"
            text: "I understand"
            padding: 0
            contentItem: Text {
                leftPadding: understood.indicator.width + 8
                text: understood.text
                textFormat: Text.PlainText
                color: Theme.ink
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            indicator: Rectangle {
                implicitWidth: 16
                implicitHeight: 16
                y: (understood.height - height) / 2
                radius: 4
                color: understood.checked ? Theme.accent : Theme.raised
                border.width: 1
                border.color: understood.checked ? Theme.accent : Theme.strongLine
                SymbolIcon {
                    anchors.centerIn: parent
                    visible: understood.checked
                    width: 11
                    height: 11
                    symbol: "checkmark"
                    color: Theme.onPrimary
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            SecondaryButton {
                objectName: "safetySheet.cancel"
                text: "Cancel"
                onClicked: sheet.cancel()
            }
            PrimaryButton {
                objectName: "safetySheet.confirm"
                text: "Keep My Computer Awake"
                enabled: understood.checked
                onClicked: sheet.confirm()
            }
        }
    }
}
