import QtQuick
import Marl
import QtQuick.Controls.Basic

// The account menu of the profile button: who is signed in, settings, lid-closed mode, help,
// the update check and sign-out.
Menu {
    id: menu
    objectName: "accountActions"

    background: ShellMenuBackground { menuName: "Account" }

    readonly property string accountLine: AppModel.hasUser
        ? (AppModel.userEmail !== "" ? AppModel.userEmail : AppModel.userDisplayName)
        : "Marl account"

    ShellMenuItem {
        objectName: "accountActions.account"
        text: menu.accountLine
        enabled: false
    }
    MenuSeparator {}
    ShellMenuItem {
        objectName: "accountActions.settings"
        action: Action {
            text: "Settings"
            shortcut: "Ctrl+,"
            onTriggered: AppModel.showSettings()
        }
    }
    ShellMenuItem {
        objectName: "accountActions.awake"
        text: AppModel.awakeHolding ? "Turn Off Lid-Closed Mode" : "Lid-Closed Mode…"
        // The title may be stale by the time it is chosen: decide from the hold now.
        onTriggered: {
            if (AppModel.awakeHolding)
                AppModel.turnOffAwake()
            else
                AppModel.page = "awake"
        }
    }
    MenuSeparator {}
    Menu {
        objectName: "accountActions.help"
        title: "Help"
        background: ShellMenuBackground { menuName: "Help" }
        ShellMenuItem {
            objectName: "accountActions.howItWorks"
            text: "How Marl for Linux Works"
            onTriggered: AppModel.openLink(AppModel.helpURL())
        }
        ShellMenuItem {
            objectName: "accountActions.support"
            text: "Contact Support"
            onTriggered: AppModel.openLink("mailto:" + AppModel.supportEmail)
        }
    }
    ShellMenuItem {
        objectName: "accountActions.checkForUpdates"
        text: "Check for Updates"
        onTriggered: AppModel.checkForUpdates()
    }
    MenuSeparator {}
    ShellMenuItem {
        objectName: "accountActions.signOut"
        text: "Sign Out"
        onTriggered: AppModel.signOut()
    }
}
