import QtQuick
import Marl

// "Input device": the system default, a saved microphone that is not connected, then every
// connected microphone.
DictationMenu {
    id: picker
    required property DictationViewModel dictation
    label: "Input device"
    menuObjectName: "dictation.inputDevice"
    tooltip: "Microphone used for Marl dictation"
    entries: dictation.inputEntries
    currentIndex: dictation.inputIndex
    menuEnabled: dictation.inputEditable
    onActivated: index => picker.dictation.selectInput(index)
}
