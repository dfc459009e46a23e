import QtQuick
import Marl
import QtQuick.Controls.Basic

// The sheet of a user-started update check: its status line and "Done".
FocusPopup {
    id: sheet
    objectName: "updateCheckSheet"
    title: "Software Update"
    x: (parent ? parent.width - width : 0) / 2
    y: (parent ? parent.height - height : 0) / 2
    width: 360
    padding: 24
    visible: AppModel.updates.showsManualCheck
    onClosed: AppModel.updates.showsManualCheck = false

    contentItem: Column {
        spacing: 16
        width: 312
        AccessibleText {
            heading: true
            text: sheet.title
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Row {
            spacing: 10
            width: parent.width
            BusyIndicator {
                visible: AppModel.updates.checkingFeed
                running: visible
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            AccessibleText {
                objectName: "updateCheck.status"
                width: parent.width - (AppModel.updates.checkingFeed ? 26 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: AppModel.updates.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
        Item {
            width: parent.width
            height: 32
            PrimaryButton {
                objectName: "updateCheck.done"
                isDefault: true
                anchors.right: parent.right
                text: "Done"
                onClicked: AppModel.updates.showsManualCheck = false
            }
        }
    }

    Shortcut {
        enabled: sheet.visible
        sequences: ["Return", "Enter"]
        onActivated: AppModel.updates.showsManualCheck = false
    }
}
