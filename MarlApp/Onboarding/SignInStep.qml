import QtQuick
import QtQuick.Controls.Basic
import Marl

// The sign-in page: web sign-in with either provider, or a code sent by e-mail. It only starts the
// model's sign-in; the flow moves on by itself once someone is signed in.
Column {
    id: step
    objectName: "signIn"
    spacing: 24

    SignInForm {
        id: form
    }
    readonly property alias form: form

    // Once the code is on its way the code field takes the keyboard, so the code can be typed
    // straight away (the block is disabled while the request runs, so focus is given when it ends).
    readonly property bool awaitingCode: form.mode === "code" && !form.signingIn
    onAwaitingCodeChanged: if (awaitingCode) codeField.forceActiveFocus()
    // "Continue with email" hides itself as the field appears, so the field takes the keyboard.
    readonly property bool awaitingEmail: form.mode === "email" && !form.signingIn
    onAwaitingEmailChanged: if (awaitingEmail) emailField.forceActiveFocus()

    Column {
        width: parent.width
        spacing: 6
        AccessibleText {
            heading: true
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Welcome to Marl"
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 30
            font.weight: Font.Medium
            font.letterSpacing: -0.5
        }
        AccessibleText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Sign in or create your Marl account."
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }

    Row {
        objectName: "signIn.unavailable"
        visible: !form.signInAvailable
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        SymbolIcon {
            width: 13
            height: 13
            anchors.verticalCenter: parent.verticalCenter
            symbol: "exclamationmark.triangle"
            color: Theme.warning
        }
        AccessibleText {
            text: "Sign-in is unavailable in this build."
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    Column {
        objectName: "signIn.block"
        width: parent.width
        spacing: 10
        enabled: !form.signingIn

        SignInProviderButton {
            objectName: "signIn.apple"
            width: parent.width
            provider: "apple"
            onClicked: form.signInWithApple()
        }
        SignInProviderButton {
            objectName: "signIn.google"
            width: parent.width
            provider: "google"
            onClicked: form.signInWithGoogle()
        }
        QuietButton {
            objectName: "signIn.useEmail"
            visible: !form.usingEmail
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Continue with email"
            onClicked: form.continueWithEmail()
        }
        SignInTextField {
            id: emailField
            objectName: "signIn.email"
            visible: form.usingEmail
            width: parent.width
            placeholderText: "you@example.com"
            // Neither field has a visible label; the sample address is no name to hear.
            Accessible.name: "Email"
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            enabled: form.mode === "email"
            text: form.email
            onTextEdited: form.email = text
            // Return sends the code exactly when the button would.
            onAccepted: form.sendCode()
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        PrimaryButton {
            objectName: "signIn.sendCode"
            visible: form.mode === "email"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Email Me a Sign-In Code"
            enabled: form.canSendCode
            onClicked: form.sendCode()
        }
        SignInTextField {
            id: codeField
            objectName: "signIn.code"
            visible: form.mode === "code"
            width: parent.width
            placeholderText: "Code from the email"
            Accessible.name: placeholderText
            inputMethodHints: Qt.ImhDigitsOnly
            text: form.code
            onTextEdited: form.code = text
            onAccepted: form.verify()
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Item {
            visible: form.mode === "code"
            width: parent.width
            height: verifyButton.implicitHeight
            QuietButton {
                objectName: "signIn.anotherEmail"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: "Use another email"
                onClicked: form.useAnotherEmail()
            }
            PrimaryButton {
                id: verifyButton
                objectName: "signIn.verify"
                anchors.right: parent.right
                text: "Sign In"
                enabled: form.canVerify
                onClicked: form.verify()
            }
        }
    }

    Row {
        objectName: "signIn.busy"
        visible: form.signingIn
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
        MarlMarkView {
            size: 18
            color: Theme.secondary
            animated: parent.visible
            anchors.verticalCenter: parent.verticalCenter
        }
        QuietButton {
            objectName: "signIn.cancel"
            visible: form.webSignInPending
            anchors.verticalCenter: parent.verticalCenter
            text: "Cancel"
            onClicked: form.cancelWebSignIn()
        }
    }

    AccessibleText {
        objectName: "signIn.error"
        visible: form.error !== ""
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: form.error
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.danger
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    // The two links are Tab stops of their own, so the sentence is laid out in pieces.
    Column {
        objectName: "signIn.consent"
        width: parent.width
        spacing: 1
        component Words: AccessibleText {
            textFormat: Text.PlainText
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
        Words {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "By continuing, you agree to the"
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            LinkButton {
                objectName: "signIn.terms"
                text: "Terms of Service"
                url: form.termsURL
                font.pixelSize: 11
            }
            Words { text: " and " }
            LinkButton {
                objectName: "signIn.privacy"
                text: "Privacy Policy"
                url: form.privacyURL
                font.pixelSize: 11
            }
            Words { text: "." }
        }
    }
}
