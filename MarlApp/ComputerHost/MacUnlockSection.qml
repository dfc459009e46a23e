pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// The keep-awake page's block that turns unlocking for computer tasks on and off: the password
// check, whether unlocking is ready, the last status note, the missing permission and where the
// password goes.
Column {
    id: section
    objectName: "awake.unlock"
    spacing: 14

    property MacUnlockSectionModel unlockModel: MacUnlockSectionModel {}
    property bool showingDetails: false

    function save() {
        if (section.unlockModel.submit(field.text))
            field.clear()
    }

    component Note: Row {
        id: note
        property string symbol
        property color tint
        property alias text: label.text
        property real availableWidth
        spacing: 6
        SymbolIcon {
            y: 1
            width: 14
            height: 14
            symbol: note.symbol
            color: note.tint
        }
        AccessibleText {
            id: label
            width: note.availableWidth - 20
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: note.tint
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.line
    }
    Item {
        width: parent.width
        implicitHeight: title.implicitHeight
        AccessibleText {
            id: title
            text: "Unlock for computer tasks"
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            objectName: "awake.unlock.status"
            visible: section.unlockModel.statusText !== ""
            anchors.right: parent.right
            anchors.verticalCenter: title.verticalCenter
            spacing: 4
            property color tint: section.unlockModel.statusTone === "success" ? Theme.success : Theme.warning
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                symbol: section.unlockModel.statusSymbol
                color: parent.tint
            }
            AccessibleText {
                objectName: "awake.unlock.statusText"
                text: section.unlockModel.statusText
                color: parent.tint
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }
    AccessibleText {
        width: parent.width
        text: "Marl unlocks this computer for tasks and locks it again afterward."
        wrapMode: Text.WordWrap
        lineHeight: 1.15
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    Item {
        objectName: "awake.unlock.saved"
        visible: section.unlockModel.hasPassword
        width: parent.width
        implicitHeight: remove.implicitHeight
        AccessibleText {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: remove.left
            anchors.rightMargin: 10
            text: section.unlockModel.savedText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        SecondaryButton {
            id: remove
            objectName: "awake.unlock.remove"
            anchors.right: parent.right
            text: "Remove Password"
            onClicked: section.unlockModel.remove()
        }
    }
    Row {
        objectName: "awake.unlock.entry"
        visible: !section.unlockModel.hasPassword
        spacing: 10
        SignInTextField {
            id: field
            objectName: "awake.unlock.field"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(300, section.width - saveButton.width - 10)
            echoMode: TextInput.Password
            placeholderText: section.unlockModel.placeholder
            Accessible.name: placeholderText
            readonly property string accessibleName: placeholderText
            onAccepted: section.save()
        }
        PrimaryButton {
            id: saveButton
            objectName: "awake.unlock.save"
            anchors.verticalCenter: parent.verticalCenter
            text: section.unlockModel.saveTitle
            enabled: section.unlockModel.saveEnabled(field.text) && !section.unlockModel.saving
            onClicked: section.save()
        }
    }
    Note {
        objectName: "awake.unlock.note"
        visible: section.unlockModel.note !== ""
        availableWidth: section.width
        text: section.unlockModel.note
        symbol: section.unlockModel.noteIsProblem ? "exclamationmark.triangle" : "checkmark.circle"
        tint: section.unlockModel.noteIsProblem ? Theme.warning : Theme.secondary
    }
    Item {
        objectName: "awake.unlock.permission"
        visible: section.unlockModel.permissionText !== ""
        width: parent.width
        implicitHeight: Math.max(permissionNote.implicitHeight, openSettings.implicitHeight)
        Note {
            id: permissionNote
            anchors.verticalCenter: parent.verticalCenter
            availableWidth: parent.width - openSettings.width - 12
            text: section.unlockModel.permissionText
            symbol: "exclamationmark.triangle"
            tint: Theme.warning
        }
        SecondaryButton {
            id: openSettings
            objectName: "awake.unlock.openSettings"
            anchors.right: parent.right
            text: "Open Settings"
            onClicked: section.unlockModel.showSettings()
        }
    }
    AccessibleText {
        width: parent.width
        text: "Anyone nearby can use this computer while it is unlocked."
        wrapMode: Text.WordWrap
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    Column {
        width: parent.width
        spacing: 0
        ActionButton {
            id: disclosure
            objectName: "awake.unlock.details"
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight
            Accessible.role: Accessible.Button
            Accessible.name: "Details"
            onClicked: section.showingDetails = !section.showingDetails
            contentItem: Row {
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    symbol: section.showingDetails ? "chevron.down" : "chevron.right"
                    color: Theme.secondary
                }
                AccessibleText {
                    text: "Details"
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            background: null
        }
        Column {
            objectName: "awake.unlock.detailsText"
            visible: section.showingDetails
            width: parent.width
            topPadding: 6
            spacing: 8
            AccessibleText {
                width: parent.width
                text: "Marl checks your password once and does not keep it. It never goes to Marl’s servers."
                wrapMode: Text.WordWrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            AccessibleText {
                width: parent.width
                text: "Keep lid-closed mode on when no screen is connected."
                wrapMode: Text.WordWrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
}
