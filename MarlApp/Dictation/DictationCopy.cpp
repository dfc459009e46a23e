/*
 * Builds the help sentences around the name of the chosen key, and turns permission flags into
 * rows a view can draw. It keeps no state, so a caller asks again whenever the shortcut or a flag
 * changes.
 */
#include "Dictation/DictationCopy.h"

namespace marl::DictationCopy {

QString howTo(DictationShortcut shortcut)
{
    const QString key = DictationShortcuts::keyName(shortcut);
    // One arg() call fills both %1 places.
    return QStringLiteral("Hold %1 and speak in any app. Release it, and Marl types the text where the cursor is. Press %1 "
                          "two times for hands-free, then press it again to finish. Esc cancels.")
        .arg(key);
}

QString stepLine(DictationShortcut shortcut)
{
    return QStringLiteral("Hold %1 and speak in any app. When you release it, Marl types your words where the cursor is.")
        .arg(DictationShortcuts::keyName(shortcut));
}

QString tryIt(DictationShortcut shortcut)
{
    return QStringLiteral("Try it: click the box, hold %1, say a sentence, then release.").arg(DictationShortcuts::keyName(shortcut));
}

PermissionRow microphoneRow()
{
    // The sound server gives every desktop application the microphone.
    return {true, QStringLiteral("Microphone"), QStringLiteral("Hear you while you hold the key."), {}, {}};
}

// The order of the checks decides the text: no X11 session wins over everything, then
// accessibility without the right to post events, then the ordinary row.
PermissionRow accessibilityRow(const PermissionInputs &in)
{
    PermissionRow row;
    row.title = QStringLiteral("Accessibility");
    // Returns with granted still false and no button, as the session type can only be chosen at
    // sign-in.
    if (!in.x11Session) {
        row.detail = QStringLiteral("Dictation needs an X11 session. Choose one when you sign in.");
        return row;
    }
    const bool blocked = in.computerAccessibility && !in.computerPostEvents;
    // This comes down to dictationAccessibility and computerPostEvents both being true. With
    // computerAccessibility on and computerPostEvents off, blocked is true and the row stays
    // ungranted.
    row.granted = !blocked && in.dictationAccessibility && (in.computerAccessibility || in.computerPostEvents);
    if (blocked) {
        row.detail = QStringLiteral("Accessibility is on, but Marl cannot type on this computer. Sign in to an X11 session "
                                    "so Marl can control this computer.");
        row.action = QStringLiteral("Quit Marl");
        row.actionId = QStringLiteral("quit");
        return row;
    }
    row.detail = QStringLiteral("See the key in every app, and type the text.");
    if (!in.dictationAccessibility) {
        row.action = QStringLiteral("Open Settings");
        row.actionId = QStringLiteral("openAccessibility");
    }
    return row;
}

} // namespace marl::DictationCopy
