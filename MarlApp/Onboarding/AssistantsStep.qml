pragma ComponentBehavior: Bound
import QtQuick
import Marl

// The coding assistants found on this computer and what each still needs.
Column {
    id: step
    objectName: "assistants"
    signal next()
    spacing: 18
    readonly property Item primaryControl: continueButton

    AssistantsStepModel {
        id: assistants
    }

    AccessibleText {
        heading: true
        text: "Your assistants"
        color: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: 22
        font.weight: Font.DemiBold
    }

    Repeater {
        model: assistants.rows
        Item {
            id: row
            required property var modelData
            objectName: "assistants.row." + modelData.provider
            width: step.width
            height: Math.max(34, texts.implicitHeight)
            ProviderGlyph {
                id: glyph
                provider: row.modelData.provider
                size: 34
            }
            Column {
                id: texts
                anchors.left: glyph.right
                anchors.leftMargin: 12
                anchors.right: status.left
                anchors.rightMargin: 12
                spacing: 3
                AccessibleText {
                    text: row.modelData.name
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                AccessibleText {
                    objectName: "assistants.detail." + row.modelData.provider
                    width: parent.width
                    text: row.modelData.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            SymbolIcon {
                id: status
                objectName: "assistants.status." + row.modelData.provider
                anchors.right: parent.right
                width: 18
                height: 18
                symbol: row.modelData.ready ? "checkmark.circle.fill" : "minus.circle"
                color: row.modelData.ready ? Theme.success : Theme.tertiary
            }
        }
    }

    Item {
        width: parent.width
        height: 44
        QuietButton {
            objectName: "assistants.checkAgain"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Check Again"
            onClicked: assistants.checkAgain()
        }
        PrimaryButton {
            id: continueButton
            objectName: "assistants.continue"
            isDefault: true
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            large: true
            text: "Continue"
            onClicked: step.next()
        }
        Shortcut {
            sequences: ["Return", "Enter"]
            onActivated: step.next()
        }
    }
}
