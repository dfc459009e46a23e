import QtQuick
import Marl

// The usage-sharing switch with what it covers.
Column {
    id: preferenceView
    spacing: 4
    AnalyticsPreference {
        id: preference
        // The switch follows changes made elsewhere, also after the user has turned it.
        onEnabledChanged: toggle.isOn = enabled
    }
    SettingToggle {
        id: toggle
        objectName: "analyticsPreference.toggle"
        width: parent.width
        title: "Share app usage with Marl"
        isOn: preference.enabled
        onIsOnChanged: if (isOn !== preference.enabled) preference.enabled = isOn
    }
    AccessibleText {
        width: parent.width
        text: "Sends feature usage and outcomes to PostHog. Audio, dictated text, chats, file names and screen contents stay out of analytics."
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 11
        wrapMode: Text.WordWrap
    }
}
