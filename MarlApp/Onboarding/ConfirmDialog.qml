import QtQuick
import Marl
import QtQuick.Controls.Basic

// An in-window confirmation: a title, a message, the action and Cancel. Any way of closing it
// emits closed(); the action emits accepted() first.
FocusPopup {
    id: dialog
    property string message
    property string actionTitle
    property bool destructive: false
    signal accepted()

    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: 380
    padding: 22

    Column {
        width: dialog.availableWidth
        spacing: 12
        AccessibleText {
            heading: true
            width: parent.width
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        AccessibleText {
            width: parent.width
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            SecondaryButton {
                objectName: "confirmDialog.cancel"
                text: "Cancel"
                onClicked: dialog.close()
            }
            PrimaryButton {
                objectName: "confirmDialog.action"
                text: dialog.actionTitle
                onClicked: {
                    dialog.accepted()
                    dialog.close()
                }
            }
        }
    }
}
