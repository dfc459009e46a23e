import QtQuick
import Marl
import QtQuick.Controls.Basic

// The passing notice: a tone symbol, the text (up to three lines) and a close button. It calls
// dismiss when closed and on its own 6 s after its notice is shown or the focus last moved.
Rectangle {
    id: toast
    property string noticeId
    property string tone: "info"
    property string text
    // Whether the toast is on screen; its timer runs only then.
    property bool showing: true
    signal dismiss()

    readonly property var toneSymbol: ({
        "info": "info.circle.fill",
        "success": "checkmark.circle.fill",
        "warning": "exclamationmark.triangle.fill"
    })
    readonly property color toneColor: tone === "success" ? Theme.success : (tone === "warning" ? Theme.warning : Theme.accent)

    implicitWidth: Math.min(560, row.implicitWidth + 32)
    implicitHeight: row.implicitHeight + 22
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Theme.raised
    border.width: 1
    border.color: Theme.line

    // The shadow (black at 18 %, blurred, 6 below), approximated by soft layers.
    Repeater {
        model: 4
        delegate: Rectangle {
            required property int index
            z: -1
            x: -index * 2
            y: 6 - index * 2 + 2
            width: (parent ? parent.width : 0) + index * 4
            height: (parent ? parent.height : 0) + index * 4
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.045)
        }
    }

    Row {
        id: row
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        SymbolIcon {
            objectName: "noticeToast.symbol"
            width: 15
            height: 15
            anchors.verticalCenter: parent.verticalCenter
            symbol: toast.toneSymbol[toast.tone] || "info.circle.fill"
            color: toast.toneColor
        }
        AccessibleText {
            objectName: "noticeToast.text"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 560 - 32 - 15 - 10 - 14 - 20)
            text: toast.text
            textFormat: Text.PlainText
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        ActionButton {
            id: dismissButton
            objectName: "noticeToast.dismiss"
            FocusRing { cornerRadius: height / 2 }
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            text: "Dismiss"
            onClicked: toast.dismiss()
            contentItem: SymbolIcon {
                symbol: "xmark"
                color: Theme.tertiary
            }
            background: Item {}
        }
    }

    // A keyboard user walks to the close button stop by stop, a screen reader user listening at
    // each: every move of the focus gives the notice its six seconds again.
    readonly property Item windowFocus: Window.activeFocusItem
    property int focusMoves: 0
    onWindowFocusChanged: focusMoves += 1

    ClockTimer {
        interval: 6000
        key: toast.noticeId + "/" + toast.focusMoves
        // Not while the keyboard is on the close button: the notice waits for the user there.
        running: toast.showing && toast.noticeId !== "" && !dismissButton.activeFocus
        onTriggered: toast.dismiss()
    }
}
