#pragma once

#include "Broker/ComputerError.h"

#include <QString>

#include <optional>
#include <set>

namespace marl {

enum class KeyModifier { command, control, option, shift };

namespace KeyModifiers {
// The modifier an accepted name stands for ("cmd", "command", "⌘", ...); exact match.
std::optional<KeyModifier> named(const QString &name);
// The modifier's canonical name: cmd, ctrl, alt or shift.
QString canonicalName(KeyModifier modifier);
} // namespace KeyModifiers

// One key combination: the key (a designed virtual key code, the same on every platform; the
// posting layer maps it to the platform's key), its modifiers and its canonical written form.
struct Keystroke {
    quint16 keyCode = 0;
    std::set<KeyModifier> modifiers;
    QString canonical;
    bool operator==(const Keystroke &) const = default;

    static constexpr int maxLength = 40;
    static Keystroke returnKey();
    static Keystroke selectAll();

    // The agent's text ("cmd+shift+t", "Shift + CMD + T", "⌘+⇧+t") as a keystroke; a bad_request
    // naming what is wrong otherwise.
    static ComputerResult<Keystroke> parse(const QString &text);
    // Modifiers in the order cmd, ctrl, alt, shift, then the key, joined with "+".
    static QString canonicalForm(const std::set<KeyModifier> &modifiers, const QString &key);
};

namespace KeyCodes {
struct Key {
    quint16 code = 0;
    QString canonical;
    bool operator==(const Key &) const = default;
};
// A named key ("return", "pgdn", ...), else a single letter, digit or one of [ ] - = /.
std::optional<Key> key(const QString &name);
} // namespace KeyCodes

} // namespace marl
