import QtQuick
import QtQuick.Controls.Basic
import Marl

// Starts a Claude Code session in a chosen project folder and follows its launch.
Column {
    id: control
    objectName: "claude.connectSession.control"
    spacing: 5

    ClaudeSessionConnectModel {
        id: connect
    }

    Row {
        visible: connect.status !== ""
        spacing: 6
        BusyIndicatorSmall {
            visible: connect.waiting
            anchors.verticalCenter: parent.verticalCenter
        }
        AccessibleText {
            objectName: "claude.connectSession.status"
            width: Math.min(implicitWidth, 360)
            text: connect.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: connect.failed ? Theme.warning : Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    QuietButton {
        objectName: "claude.connectSession"
        visible: connect.showsButton
        text: "Connect a session…"
        ToolTip.visible: hovered
        ToolTip.delay: 800
        ToolTip.text: "Open Claude Code in a project folder and connect it to this Marl app."
        onClicked: {
            connect.beginChoice()
            chooser.open()
        }
    }

    FileChooser {
        id: chooser
        fileMode: FileChooser.Folder
        title: "Choose the project folder for this Claude session."
        acceptLabel: "Connect"
        onAccepted: connect.folderChosen(selectedFolder)
    }
}
