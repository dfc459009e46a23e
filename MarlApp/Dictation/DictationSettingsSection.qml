import QtQuick
import QtQuick.Controls.Basic
import Marl

// The dictation block of the settings page: on and off, the how-to, the permissions while on,
// the microphone, key, language, words to spell and the last dictation.
Column {
    id: section
    objectName: "dictation.section"
    property DictationViewModel dictation: DictationViewModel {}
    spacing: 12

    component Note: AccessibleText {
        width: parent ? parent.width : 0
        wrapMode: Text.WordWrap
        color: Theme.tertiary
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }
    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Theme.line
    }

    SettingToggle {
        id: toggle
        objectName: "dictation.enabled"
        width: section.width
        title: "Dictate with " + section.dictation.keyLabel
        isOn: section.dictation.enabled
        onIsOnChanged: if (isOn !== section.dictation.enabled) section.dictation.setEnabled(isOn)
    }
    Note {
        objectName: "dictation.howTo"
        text: section.dictation.howTo
    }
    DictationPermissionRows {
        objectName: "dictation.permissions"
        visible: section.dictation.enabled
        width: section.width
        dictation: section.dictation
    }
    Divider {}
    DictationInputPicker {
        width: section.width
        dictation: section.dictation
    }
    DictationKeyMenu {
        width: section.width
        dictation: section.dictation
    }
    DictationMenu {
        width: section.width
        label: "Language"
        menuObjectName: "dictation.language"
        entries: section.dictation.languages
        currentIndex: {
            const list = section.dictation.languages
            for (let i = 0; i < list.length; ++i)
                if (list[i].value === section.dictation.language)
                    return i
            return 0
        }
        onActivated: index => section.dictation.setLanguage(section.dictation.languages[index].value)
    }
    Note {
        text: section.dictation.automaticNote
    }
    Column {
        width: section.width
        spacing: 6
        AccessibleText {
            id: wordsLabel
            text: "Words to spell correctly"
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        TextField {
            id: words
            objectName: "dictation.vocabulary"
            width: section.width
            placeholderText: "Names, products and terms, separated by commas"
            Accessible.name: wordsLabel.text
            font.family: Theme.fontFamily
            font.pixelSize: 13
            color: Theme.ink
            placeholderTextColor: Theme.tertiary
            background: Rectangle {
                radius: 6
                color: Theme.raised
                border.width: words.activeFocus ? 2 : 1
                border.color: words.activeFocus ? Theme.accent : Theme.strongLine
            }
            // The raw text stays while the section is shown; the cleaned list shows next time.
            Component.onCompleted: text = section.dictation.storedVocabulary
            onTextEdited: section.dictation.setVocabulary(text)
        }
    }
    Divider {
        visible: section.dictation.lastTranscript !== ""
    }
    Item {
        objectName: "dictation.last"
        visible: section.dictation.lastTranscript !== ""
        width: section.width
        implicitHeight: Math.max(lastTexts.implicitHeight, copy.implicitHeight)
        Column {
            id: lastTexts
            anchors.left: parent.left
            anchors.right: copy.left
            anchors.rightMargin: 12
            spacing: 2
            AccessibleText {
                text: "Last dictation"
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            TextEdit {
                objectName: "dictation.lastText"
                width: parent.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WordWrap
                text: section.dictation.lastTranscript
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
                height: Math.min(implicitHeight, 3 * 18)
                clip: true
            }
        }
        QuietButton {
            id: copy
            objectName: "dictation.copyLast"
            anchors.right: parent.right
            anchors.top: parent.top
            text: "Copy"
            onClicked: section.dictation.copyLastTranscript()
        }
    }
    Note {
        text: section.dictation.privacy
    }
}
