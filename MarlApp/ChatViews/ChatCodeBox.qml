import QtQuick
import QtQuick.Controls.Basic
import Marl

// A code block of a message body: the language above, the code in a box that scrolls sideways
// instead of wrapping.
Rectangle {
    id: box
    property string codeText
    property string languageHint
    signal linkClicked(string link) // code has no links; kept so every block content looks alike

    objectName: "chat.codeBox"
    color: Theme.sunken
    radius: 8
    implicitHeight: codeColumn.implicitHeight + 24
    baselineOffset: codeColumn.y + codeScroll.y + codeEdit.baselineOffset

    // See ChatMessageBody.layOut().
    function layOut() {
        codeColumn.forceLayout()
    }

    Column {
        id: codeColumn
        x: 12
        y: 12
        width: box.width - 24
        spacing: 6

        Text {
            objectName: "chat.codeLanguage"
            visible: box.languageHint !== ""
            text: box.languageHint
            textFormat: Text.PlainText
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        Flickable {
            id: codeScroll
            objectName: "chat.codeScroll"
            width: codeColumn.width
            height: codeEdit.implicitHeight
            contentWidth: codeEdit.implicitWidth
            contentHeight: codeEdit.implicitHeight
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentWidth > width
            ScrollBar.horizontal: ScrollBar {
                Accessible.name: "Code"
                Accessible.ignored: !visible
                policy: codeScroll.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            TextEdit {
                id: codeEdit
                objectName: "chat.codeText"
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.NoWrap
                text: box.codeText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.description: box.languageHint !== "" ? box.languageHint + " code" : "Code"
                color: Theme.ink
                selectionColor: Theme.accent
                selectedTextColor: Theme.onPrimary
                font.family: "monospace"
                font.pixelSize: 13
            }
        }
    }
}
