import QtQuick
import Marl

// "Key": the dictation keys this desktop can see.
DictationMenu {
    id: keys
    required property DictationViewModel dictation
    label: "Key"
    menuObjectName: "dictation.key"
    entries: dictation.shortcuts
    currentIndex: {
        for (let i = 0; i < dictation.shortcuts.length; ++i)
            if (dictation.shortcuts[i].value === dictation.shortcut)
                return i
        return 0
    }
    onActivated: index => keys.dictation.setShortcut(keys.dictation.shortcuts[index].value)
}
