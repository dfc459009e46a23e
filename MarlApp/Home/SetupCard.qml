import QtQuick
import QtQuick.Controls.Basic
import Marl

// Asks to link (or relink, or restart) this Mac, with the set-up run's checklist while one runs.
Card {
    id: card
    objectName: "setupCard"
    padding: 22
    HomeOverviewModel { id: vm }

    Column {
        width: parent.width
        spacing: 14

        Row {
            width: parent.width
            spacing: 12
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                symbol: "laptopcomputer.and.arrow.down"
                color: Theme.accent
            }
            Column {
                width: parent.width - 34
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                FocusHeading {
                    id: title
                    objectName: "setupCard.title"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: vm.setupTitle
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                AccessibleText {
                    objectName: "setupCard.message"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: vm.setupMessage
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }

        Loader {
            width: parent.width
            active: vm.showsChecklist
            visible: active
            sourceComponent: SetupChecklist { }
        }

        BusyIndicator {
            objectName: "setupCard.reconnecting"
            visible: vm.reconnecting
            running: visible
            width: 20
            height: 20
            padding: 0
            Accessible.name: "Connecting this computer"
        }

        Row {
            visible: !vm.reconnecting
            spacing: 10
            PrimaryButton {
                objectName: "setupCard.button"
                text: vm.setupButton
                enabled: !vm.setupRunning
                onClicked: vm.pressSetupButton()
                // Dimmed while the set-up runs, it loses the keys: the card's title keeps them.
                property bool hadFocus: false
                onActiveFocusChanged: if (enabled) hadFocus = activeFocus
                onEnabledChanged: {
                    if (enabled || !hadFocus)
                        return
                    hadFocus = false
                    WindowFocus.later(card, () => {
                        if (WindowFocus.isLost(card))
                            title.forceActiveFocus(Qt.TabFocusReason)
                    })
                }
            }
            BusyIndicator {
                objectName: "setupCard.spinner"
                visible: vm.setupRunning
                running: visible
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                padding: 0
            }
        }
    }
}
