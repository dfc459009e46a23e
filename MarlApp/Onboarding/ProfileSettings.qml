pragma ComponentBehavior: Bound
import QtQuick
import Marl
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The settings block of the profile page: the heading and the nine sections. The computer-control
// and dictation sections are those subsystems' own views, shown when this build has them.
Column {
    id: settings
    required property ProfilePageModel pageModel
    spacing: 22

    // Where the focus lands when the settings are shown: their first control stops this computer.
    readonly property alias heading: settingsHeading

    FocusHeading {
        id: settingsHeading
        objectName: "settings.heading"
        topPadding: 6
        text: "Settings"
        color: Theme.ink
        font.family: Theme.fontFamily
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }

    SettingsSection {
        objectName: "settings.thisMac"
        width: parent.width
        title: "This computer"
        InfoRow { width: parent.width; label: "Name"; value: settings.pageModel.nameText }
        InfoRow {
            objectName: "settings.status"
            width: parent.width
            label: "Status"
            value: settings.pageModel.statusText
            valueColor: Theme[settings.pageModel.statusColor]
        }
        InfoRow {
            objectName: "settings.lastError"
            width: parent.width
            visible: settings.pageModel.lastError !== ""
            label: "Last error"
            value: settings.pageModel.lastError
            valueColor: Theme.warning
        }
        // Not a Loader: Qt 6.4 refuses to make a bound file's inline component in a loader's context.
        Item {
            objectName: "settings.checklist"
            width: parent.width
            visible: settings.pageModel.showsChecklist
            implicitHeight: checklist.implicitHeight + 12
            SetupChecklist { id: checklist; y: 6; width: parent.width }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            PrimaryButton {
                objectName: "settings.start"
                visible: settings.pageModel.connectorButton === "start"
                text: "Start"
                onClicked: settings.pageModel.startConnector()
            }
            SecondaryButton {
                objectName: "settings.stop"
                visible: settings.pageModel.connectorButton === "stop"
                text: "Stop"
                onClicked: settings.pageModel.stopConnector()
            }
            SecondaryButton {
                objectName: "settings.reconnect"
                text: "Reconnect This Computer"
                enabled: settings.pageModel.reconnectEnabled
                onClicked: settings.pageModel.reconnect()
            }
        }
        SettingsNote { text: "Marl connects this computer while the app is open. Updates include all connection code." }
        SettingsDivider { }
        Item {
            width: parent.width
            implicitHeight: openAwake.implicitHeight
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Lid-closed mode"
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                AccessibleText {
                    objectName: "settings.awakePhase"
                    anchors.verticalCenter: parent.verticalCenter
                    text: settings.pageModel.awakePhaseText
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                QuietButton {
                    objectName: "settings.awakeTurnOff"
                    visible: settings.pageModel.awakeHolding
                    text: "Turn Off"
                    onClicked: settings.pageModel.turnOffAwake()
                }
                QuietButton {
                    id: openAwake
                    objectName: "settings.awakeOpen"
                    text: "Open"
                    Accessible.name: "Open lid-closed mode"
                    onClicked: settings.pageModel.openAwake()
                }
            }
        }
    }

    SettingsSection {
        objectName: "settings.phone"
        width: parent.width
        title: "Phone access"
        SettingToggle {
            id: phoneToggle
            objectName: "settings.phoneToggle"
            width: parent.width
            title: "Let my phone use this computer"
            isOn: settings.pageModel.phoneEnabled
            enabled: settings.pageModel.hasThisDevice
            onIsOnChanged: if (isOn !== settings.pageModel.phoneEnabled) settings.pageModel.setPhoneEnabled(isOn)
            // The switch shows the model's value, not the click, until the service's snapshot says otherwise.
            Connections {
                target: settings.pageModel
                function onChanged() { phoneToggleReset.restart() }
            }
            Timer { id: phoneToggleReset; interval: 0; onTriggered: phoneToggle.isOn = settings.pageModel.phoneEnabled }
        }
        SettingsNote { text: "Turning this off pauses remote tasks without unlinking. Turn it on again any time." }
        SettingToggle {
            id: runToggle
            objectName: "settings.runWithoutAsking"
            width: parent.width
            title: "Let assistants run without asking"
            isOn: settings.pageModel.runWithoutAsking
            onIsOnChanged: if (isOn !== settings.pageModel.runWithoutAsking) settings.pageModel.setRunWithoutAsking(isOn)
        }
        SettingsNote { text: "On, Revudad, Claude, and Codex approve their own steps on this computer. Off, Marl asks you, and notifies you when Revudad is waiting." }
        Row {
            visible: settings.pageModel.hasThisDevice
            anchors.right: parent.right
            SecondaryButton {
                objectName: "settings.remove"
                text: "Remove This Computer from My Account"
                onClicked: settings.pageModel.confirmingRemoval = true
            }
        }
    }

    SettingsSection {
        objectName: "settings.assistants"
        width: parent.width
        title: "Assistants"
        Repeater {
            model: settings.pageModel.assistantRows
            Item {
                id: assistantRow
                required property var modelData
                width: parent.width
                implicitHeight: 30
                HoverHandler { id: rowHover }
                ToolTip.visible: rowHover.hovered
                ToolTip.text: modelData.help
                ProviderGlyph {
                    id: glyph
                    anchors.verticalCenter: parent.verticalCenter
                    provider: assistantRow.modelData.provider
                    size: 22
                }
                AccessibleText {
                    anchors.left: glyph.right
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: assistantRow.modelData.name
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                AccessibleText {
                    objectName: "settings.assistant." + assistantRow.modelData.provider
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: assistantRow.modelData.state
                    textFormat: Text.PlainText
                    color: Theme[assistantRow.modelData.color]
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }
        Row {
            anchors.right: parent.right
            QuietButton {
                objectName: "settings.checkAgain"
                text: "Check Again"
                onClicked: settings.pageModel.checkAssistantsAgain()
            }
        }
    }

    SettingsSection {
        objectName: "settings.computer"
        width: parent.width
        title: "Computer control"
        SectionView { name: "ComputerSettingsSection" }
    }

    SettingsSection {
        objectName: "settings.dictation"
        width: parent.width
        title: "Dictation"
        SectionView { name: "DictationSettingsSection" }
    }

    SettingsSection {
        objectName: "settings.privacy"
        width: parent.width
        title: "Privacy"
        AnalyticsPreferenceView { width: parent.width }
    }

    SettingsSection {
        objectName: "settings.general"
        width: parent.width
        title: "General"
        SettingToggle {
            id: loginToggle
            objectName: "settings.launchAtLogin"
            width: parent.width
            title: "Open Marl when you log in"
            isOn: settings.pageModel.launchAtLogin
            onIsOnChanged: if (isOn !== settings.pageModel.launchAtLogin) settings.pageModel.setLaunchAtLogin(isOn)
            Connections {
                target: settings.pageModel
                function onLaunchAtLoginChanged() { loginToggle.isOn = settings.pageModel.launchAtLogin }
            }
        }
        SettingsActionRow {
            visible: settings.pageModel.hasNotificationSettings
            label: "Notifications"
            buttonTitle: "Notification Settings"
            buttonName: "settings.notifications"
            onActivated: settings.pageModel.openNotificationSettings()
        }
    }

    SettingsSection {
        objectName: "settings.help"
        width: parent.width
        title: "Help and updates"
        Item {
            width: parent.width
            implicitHeight: checkUpdates.implicitHeight
            AccessibleText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Version"
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                TextEdit {
                    objectName: "settings.version"
                    anchors.verticalCenter: parent.verticalCenter
                    text: settings.pageModel.version
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    readOnly: true
                    selectByMouse: true
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                QuietButton {
                    id: checkUpdates
                    objectName: "settings.checkForUpdates"
                    text: "Check for Updates"
                    onClicked: settings.pageModel.checkForUpdates()
                }
            }
        }
        AccessibleText {
            width: parent.width
            text: "Updates install automatically. Marl restarts after active tasks finish."
            wrapMode: Text.WordWrap
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        SettingsDivider { }
        SettingsActionRow {
            label: "How Marl for Linux works"
            buttonTitle: "Open Guide"
            buttonName: "settings.guide"
            onActivated: settings.pageModel.openGuide()
        }
        SettingsActionRow {
            label: "Questions or problems"
            buttonTitle: "Contact Support"
            buttonName: "settings.support"
            onActivated: settings.pageModel.contactSupport()
        }
    }

    SettingsSection {
        objectName: "settings.account"
        width: parent.width
        title: "Account"
        InfoRow { objectName: "settings.signedInAs"; width: parent.width; label: "Signed in as"; value: settings.pageModel.signedInAs }
        InfoRow { objectName: "settings.service"; width: parent.width; label: "Service"; value: settings.pageModel.serviceText }
        Row {
            anchors.right: parent.right
            SecondaryButton {
                objectName: "settings.signOut"
                text: "Sign Out"
                onClicked: settings.pageModel.signOut()
            }
        }
    }

    component SectionView: Column {
        // Another subsystem's section, by its view's name; a line saying so while this build lacks it.
        id: sectionView
        required property string name
        readonly property bool present: ViewCatalog.has(name)
        width: parent ? parent.width : 0
        Loader {
            width: parent.width
            active: sectionView.present
            visible: active
            source: active ? ViewCatalog.url(sectionView.name) : ""
        }
        SettingsNote {
            visible: !sectionView.present
            text: "Not available in this build."
        }
    }

    ConfirmDialog {
        id: removeDialog
        objectName: "settings.removeDialog"
        parent: T.Overlay.overlay
        title: settings.pageModel.removeTitle
        message: "Your phone can no longer reach Claude or Codex on this computer until you set it up again."
        actionTitle: "Remove"
        destructive: true
        onAccepted: settings.pageModel.removeThisComputer()
        onClosed: settings.pageModel.confirmingRemoval = false
    }
    Connections {
        target: settings.pageModel
        function onConfirmingRemovalChanged() {
            if (settings.pageModel.confirmingRemoval)
                removeDialog.open()
            else
                removeDialog.close()
        }
    }
}
