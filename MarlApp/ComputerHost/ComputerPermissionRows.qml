pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The permissions computer control needs, the file manager's row and, while one is missing, the
// hint. Its host gives the model and polls.
Column {
    id: rows
    required property ComputerControlModel controlModel

    component StateIcon: SymbolIcon {
        property bool granted
        width: 16
        height: 16
        symbol: granted ? "checkmark.circle.fill" : "circle"
        color: granted ? Theme.success : Theme.tertiary
    }

    Repeater {
        model: rows.controlModel.rows
        delegate: Item {
            id: row
            required property var modelData
            objectName: "computer.row." + modelData.kind
            width: rows.width
            implicitHeight: Math.max(texts.implicitHeight, action.visible ? action.implicitHeight : 0) + 4
            StateIcon {
                objectName: "computer.row.icon"
                y: 2
                granted: row.modelData.granted
            }
            Column {
                id: texts
                x: 26
                y: 2
                width: row.width - x - (action.visible ? action.width + 10 : 0)
                spacing: 2
                AccessibleText {
                    objectName: "computer.row.title"
                    text: row.modelData.title
                    // The mark beside it is drawn: the state is read with the title.
                    Accessible.name: row.modelData.title + (row.modelData.granted ? ", allowed" : ", not allowed")
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                AccessibleText {
                    objectName: "computer.row.detail"
                    width: parent.width
                    text: row.modelData.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            SecondaryButton {
                id: action
                objectName: "computer.row.button"
                anchors.right: parent.right
                y: 2
                visible: row.modelData.button !== ""
                // A row that needs nothing offers no button, not a hidden one.
                Accessible.ignored: !visible
                text: row.modelData.button
                onClicked: rows.controlModel.request(row.modelData.kind)
            }
        }
    }
    Item {
        objectName: "computer.row.fileManager"
        width: rows.width
        implicitHeight: fileTexts.implicitHeight + 4
        StateIcon {
            objectName: "computer.row.icon"
            y: 2
            granted: rows.controlModel.fileManagerReady
        }
        Column {
            id: fileTexts
            x: 26
            y: 2
            width: parent.width - x
            spacing: 2
            AccessibleText {
                objectName: "computer.row.fileManager.title"
                text: rows.controlModel.fileManagerTitle
                textFormat: Text.PlainText
                Accessible.name: text + (rows.controlModel.fileManagerReady ? ", ready" : ", not ready")
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            AccessibleText {
                width: parent.width
                text: rows.controlModel.fileManagerDetail
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
    AccessibleText {
        objectName: "computer.hint"
        visible: rows.controlModel.hint !== ""
        width: rows.width
        text: rows.controlModel.hint
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
