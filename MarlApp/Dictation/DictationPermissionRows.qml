pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The microphone and Accessibility rows, each with its state and the button that grants it.
Column {
    id: rows
    required property DictationViewModel dictation
    spacing: 12

    Repeater {
        model: rows.dictation.permissionRows
        delegate: Item {
            id: row
            required property var modelData
            objectName: "dictation.permission." + modelData.id
            width: rows.width
            implicitHeight: Math.max(texts.implicitHeight, action.visible ? action.implicitHeight : 0)

            SymbolIcon {
                id: mark
                objectName: "dictation.permission." + row.modelData.id + ".mark"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.topMargin: 1
                width: 16
                height: 16
                symbol: row.modelData.granted ? "checkmark.circle.fill" : "circle"
                color: row.modelData.granted ? Theme.success : Theme.tertiary
            }
            Column {
                id: texts
                anchors.left: mark.right
                anchors.leftMargin: 10
                anchors.right: action.visible ? action.left : parent.right
                anchors.rightMargin: 12
                spacing: 2
                AccessibleText {
                    objectName: "dictation.permission." + row.modelData.id + ".title"
                    width: parent.width
                    text: row.modelData.title
                    // The mark beside it is drawn: the state is read with the title.
                    Accessible.name: row.modelData.title + (row.modelData.granted ? ", allowed" : ", not allowed")
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                AccessibleText {
                    objectName: "dictation.permission." + row.modelData.id + ".detail"
                    width: parent.width
                    text: row.modelData.detail
                    wrapMode: Text.WordWrap
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            SecondaryButton {
                id: action
                objectName: "dictation.permission." + row.modelData.id + ".action"
                visible: row.modelData.action !== ""
                anchors.right: parent.right
                anchors.top: parent.top
                text: row.modelData.action
                onClicked: rows.dictation.permissionAction(row.modelData.actionId)
            }
        }
    }
}
