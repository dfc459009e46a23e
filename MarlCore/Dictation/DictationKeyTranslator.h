#pragma once

#include "Dictation/DictationSettings.h"

#include <QSet>

#include <chrono>
#include <optional>

namespace marl {

// One raw key event of the X session as the key monitor reads it: the X keycode, press or
// release, whether it came from the XTEST device, and its arrival on the monotonic clock.
struct DictationRawKey {
    quint16 keycode = 0;
    bool pressed = true;
    bool synthetic = false;
    std::chrono::milliseconds at{0};
};

// Turns raw key events into key-machine events for the current shortcut. X events carry no
// sender's marker, so an XTEST event within 250 ms of Marl's own last post is Marl's and is
// dropped. Tracks which keys are down, so repeats send nothing and chords are seen.
class DictationKeyTranslator {
public:
    static constexpr quint16 escapeKeycode = 9;
    static constexpr std::chrono::milliseconds ownWindow{250};

    struct Output {
        DictationKeyMachine::Event event;
        double time = 0; // seconds on the monotonic clock
        bool operator==(const Output &) const = default;
    };

    DictationShortcut shortcut = DictationShortcut::rightOption;

    std::optional<Output> translate(const DictationRawKey &key, std::optional<std::chrono::milliseconds> lastPost);
    // What is down right now (from the keyboard's state when the monitor starts).
    void setHeld(QSet<quint16> keycodes) { m_held = std::move(keycodes); }
    bool isDown(quint16 keycode) const { return m_held.contains(keycode); }
    void reset() { m_held.clear(); }

    // Shift, Control, Alt and Super on either side; Caps Lock changes but never counts as held.
    static bool isModifier(quint16 keycode);

private:
    QSet<quint16> m_held;
};

} // namespace marl
