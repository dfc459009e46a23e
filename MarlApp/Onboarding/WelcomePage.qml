import QtQuick
import Marl

// The welcome page: what the application offers, the usage-sharing choice and "Get started".
Column {
    id: page
    objectName: "onboarding.welcome"
    signal getStarted()
    spacing: 28
    Column {
        width: parent.width
        spacing: 12
        AccessibleText {
            heading: true
            text: "Marl, on your computer."
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 36
            font.weight: Font.Medium
            font.letterSpacing: -0.8
        }
        AccessibleText {
            width: parent.width
            text: "Your conversations and assistants,\nright where you work."
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 17
            lineHeight: 1.2
            wrapMode: Text.WordWrap
        }
    }
    Column {
        width: parent.width
        spacing: 24
        topPadding: 4
        bottomPadding: 4
        WelcomeFeature {
            width: parent.width
            symbol: "bubble.left.and.bubble.right"
            title: "Pick up the conversation"
            detail: "The same Marl chats, on your phone and computer."
        }
        WelcomeFeature {
            width: parent.width
            providers: ["claude", "codex"]
            title: "Keep your assistants close"
            detail: "Start tasks with Claude or Codex. Follow their progress."
        }
        WelcomeFeature {
            width: parent.width
            symbol: "laptopcomputer"
            title: "Let work continue"
            detail: "Keep your computer awake with optional lid-closed mode."
        }
    }
    AnalyticsPreferenceView {
        width: parent.width
    }
    GetStartedButton {
        objectName: "onboarding.getStarted"
        isDefault: true
        onClicked: page.getStarted()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: page.getStarted()
    }
}
