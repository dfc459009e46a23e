import QtQuick
import QtQuick.Controls.Basic
import Marl

// Shown instead of everything else while a required update blocks work: what the updater is
// doing, a retry and the installer download when it failed, and the decisions that keep the
// restart waiting.
Flickable {
    id: screen
    objectName: "requiredUpdate"
    KeyboardScroll.enabled: true

    readonly property bool failed: AppModel.updates.failed
    readonly property var progress: AppModel.updates.progress
    readonly property bool hasProgress: progress !== undefined && progress !== null
    readonly property int percent: hasProgress && AppModel.updates.progressPercent !== undefined
                                   ? AppModel.updates.progressPercent : 0
    readonly property var version: AppModel.updates.version
    readonly property bool hasVersion: version !== undefined && version !== null && version !== ""
    readonly property string title: failed
        ? (AppModel.updateHasRequiredBuild ? "Update required" : "Unable to check for updates")
        : (hasVersion ? "Updating Marl" : "Getting Marl ready")

    contentWidth: width
    contentHeight: Math.max(height, card.height + 48)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    Rectangle {
        id: card
        objectName: "requiredUpdate.card"
        width: Math.min(420, screen.width - 48)
        height: column.implicitHeight + 84
        x: (screen.width - width) / 2
        y: Math.max(24, (screen.height - height) / 2)
        radius: 24
        color: Theme.panel
        border.width: 1
        border.color: Theme.line

        Column {
            id: column
            x: 42
            y: 42
            width: parent.width - 84
            spacing: 28

            MarlMarkView {
                objectName: "requiredUpdate.mark"
                anchors.horizontalCenter: parent.horizontalCenter
                size: 46
                color: Theme.ink
                animated: !screen.failed
            }

            Column {
                width: parent.width
                spacing: 10
                AccessibleText {
                    heading: true
                    objectName: "requiredUpdate.title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.title
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 27
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                AccessibleText {
                    objectName: "requiredUpdate.message"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: AppModel.updates.message
                    textFormat: Text.PlainText
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
                AccessibleText {
                    objectName: "requiredUpdate.version"
                    visible: screen.hasVersion
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Version " + (screen.hasVersion ? screen.version : "")
                    textFormat: Text.PlainText
                    color: Theme.tertiary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }

            Item {
                width: parent.width
                height: 32

                Row {
                    visible: screen.failed
                    anchors.centerIn: parent
                    spacing: 12
                    PrimaryButton {
                        objectName: "requiredUpdate.tryAgain"
                        text: "Try Again"
                        enabled: !AppModel.updates.preparingInstallation
                        onClicked: AppModel.checkForUpdates()
                    }
                    QuietButton {
                        objectName: "requiredUpdate.download"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Download Installer"
                        onClicked: AppModel.openUpdateDownload()
                    }
                }
                BusyIndicator {
                    objectName: "requiredUpdate.spinner"
                    visible: !screen.failed && !screen.hasProgress
                    running: visible
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    Accessible.name: AppModel.updates.message
                }
                ProgressBar {
                    id: bar
                    objectName: "requiredUpdate.progress"
                    visible: !screen.failed && screen.hasProgress
                    anchors.centerIn: parent
                    width: 240
                    // The whole percent, exact, is the bar's value, so assistive technology reads
                    // the same figure as the text.
                    from: 0
                    to: 100
                    value: screen.percent
                    readonly property string percentText: screen.percent + " percent"
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: "Downloading update"
                    Accessible.description: percentText
                    Component.onCompleted: ValueAccessibility.expose(bar)
                    background: Rectangle {
                        implicitHeight: 6
                        radius: 3
                        color: Theme.hover
                    }
                    contentItem: Item {
                        implicitHeight: 6
                        Rectangle {
                            width: bar.visualPosition * parent.width
                            height: parent.height
                            radius: 3
                            color: Theme.accent
                        }
                    }
                }
            }

            Column {
                objectName: "requiredUpdate.decisions"
                visible: AppModel.pendingDecisionCount > 0
                width: parent.width
                spacing: 12
                AccessibleText {
                    text: "Finish your active tasks"
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Repeater {
                    model: AppModel.pendingDecisionRows
                    delegate: DecisionCard {
                        required property string key
                        objectName: "requiredUpdate.decision." + key
                        width: parent ? parent.width : 0
                        pendingId: key
                    }
                }
            }
        }
    }
}
