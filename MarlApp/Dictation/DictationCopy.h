#pragma once

#include "Dictation/DictationSettings.h"

#include <QString>

namespace marl {

// Dictation's help and permission texts.
namespace DictationCopy {

QString howTo(DictationShortcut shortcut);
QString stepLine(DictationShortcut shortcut);
QString tryIt(DictationShortcut shortcut);
inline const QString privacy = QStringLiteral(
    "Marl records only while you dictate, and sends the recording to its transcription service (Deepgram). Marl does "
    "not keep the recording, and the text does not go to your Timeline.");
inline const QString automaticNote = QStringLiteral(
    "Automatic recognizes English, Spanish, French, German, Hindi, Russian, Portuguese, Japanese, Italian and Dutch. "
    "For other languages, choose the language.");

// One permission row as the views draw it.
struct PermissionRow {
    bool granted = false;
    QString title;
    QString detail;
    QString action;   // the button's text; empty for none
    QString actionId; // "quit", "openAccessibility"
    bool operator==(const PermissionRow &) const = default;
};

struct PermissionInputs {
    bool x11Session = true;
    bool dictationAccessibility = false; // the controller's trust: X11 with the accessibility bus on
    bool computerAccessibility = false;  // the computer-control status
    bool computerPostEvents = false;
    bool operator==(const PermissionInputs &) const = default;
};

PermissionRow microphoneRow();
PermissionRow accessibilityRow(const PermissionInputs &in);

} // namespace DictationCopy

} // namespace marl
