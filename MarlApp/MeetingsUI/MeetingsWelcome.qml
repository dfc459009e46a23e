import QtQuick
import QtQuick.Controls.Basic
import Marl

// The card of an empty meetings page: what recording does, the consent note, and "Start
// recording" and "Import audio…", or the offered call in their place.
ScrollView {
    id: welcome
    objectName: "meetings.welcome"
    KeyboardScroll.enabled: true
    required property MeetingsPageModel page
    signal importRequested()
    contentWidth: availableWidth

    Item {
        width: welcome.availableWidth
        implicitHeight: card.height + 80

        Rectangle {
            id: card
            y: 40
            width: Math.min(590, parent.width - 56)
            x: (parent.width - width) / 2
            height: content.implicitHeight + 56
            radius: 18
            color: Theme.raised
            border.color: Theme.line
            border.width: 1

            Column {
                id: content
                x: 28
                y: 28
                width: parent.width - 56
                spacing: 24

                Column {
                    width: parent.width
                    spacing: 10
                    AccessibleText {
                        text: "Record a meeting"
                        color: Theme.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 30
                        font.weight: Font.DemiBold
                        font.letterSpacing: -0.6
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    AccessibleText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        lineHeight: 1.2
                        text: "Record your microphone and sound playing from other apps on this computer. Follow the transcript as you speak, then review it or ask Marl a question."
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
                CallOffer {
                    visible: welcome.page.offered
                    width: parent.width
                    page: welcome.page
                }
                Row {
                    visible: !welcome.page.offered
                    spacing: 10
                    PrimaryButton {
                        id: startButton
                        objectName: "meetings.record"
                        large: true
                        text: "Start recording"
                        implicitWidth: 194
                        enabled: welcome.page.startEnabled
                        onClicked: welcome.page.record()
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 16
                                    height: 16
                                    symbol: "record.circle"
                                    color: Theme.onPrimary
                                }
                                AccessibleText {
                                    text: startButton.text
                                    color: Theme.onPrimary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 15
                                    font.weight: Font.Medium
                                }
                            }
                        }
                    }
                    SecondaryButton {
                        id: importButton
                        objectName: "meetings.import"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Import audio\u2026"
                        implicitWidth: 146
                        enabled: welcome.page.signedIn
                        onClicked: welcome.importRequested()
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 7
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 14
                                    height: 14
                                    symbol: "square.and.arrow.down"
                                    color: Theme.ink
                                }
                                AccessibleText {
                                    text: importButton.text
                                    color: Theme.ink
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                }
                            }
                        }
                    }
                }
                MeetingBanner {
                    objectName: "meetings.welcome.warning"
                    visible: welcome.page.warning !== ""
                    width: parent.width
                    warning: true
                    text: welcome.page.warning
                }
                Row {
                    width: parent.width
                    spacing: 7
                    SymbolIcon {
                        y: 1
                        width: 13
                        height: 13
                        symbol: "waveform"
                        color: Theme.secondary
                    }
                    AccessibleText {
                        width: parent.width - 20
                        wrapMode: Text.Wrap
                        text: "Meeting audio is sent to Marl for transcription. Let everyone know before you record."
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
}
