#include "Dictation/DictationKeyTranslator.h"

namespace marl {

namespace {
constexpr quint16 capsLock = 66;
constexpr quint16 modifiers[] = {50, 62, 37, 105, 64, 108, 133, 134, 92 /* AltGr on some layouts */};
} // namespace

bool DictationKeyTranslator::isModifier(quint16 keycode)
{
    for (quint16 m : modifiers) {
        if (m == keycode)
            return true;
    }
    return false;
}

std::optional<DictationKeyTranslator::Output> DictationKeyTranslator::translate(
    const DictationRawKey &key, std::optional<std::chrono::milliseconds> lastPost)
{
    if (key.synthetic && lastPost) {
        const auto distance = key.at > *lastPost ? key.at - *lastPost : *lastPost - key.at;
        if (distance <= ownWindow)
            return std::nullopt;
    }
    const double time = double(key.at.count()) / 1000.0;
    const bool wasDown = m_held.contains(key.keycode);
    if (key.pressed)
        m_held.insert(key.keycode);
    else
        m_held.remove(key.keycode);

    const bool modifier = isModifier(key.keycode) || key.keycode == capsLock;
    if (modifier) {
        if (key.pressed == wasDown && key.keycode != capsLock)
            return std::nullopt; // a repeat, or a release we never saw pressed
        if (DictationShortcuts::keyCodes(shortcut).contains(key.keycode)) {
            bool others = false;
            for (quint16 held : std::as_const(m_held)) {
                if (held != key.keycode && isModifier(held) && !DictationShortcuts::keyCodes(shortcut).contains(held))
                    others = true;
            }
            return Output{DictationKeyMachine::Event::shortcut(key.pressed, others), time};
        }
        return Output{DictationKeyMachine::Event::otherModifier(), time};
    }
    if (!key.pressed || wasDown)
        return std::nullopt; // releases and repeats of ordinary keys
    return Output{DictationKeyMachine::Event::key(key.keycode == escapeKeycode), time};
}

} // namespace marl
