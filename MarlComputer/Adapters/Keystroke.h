#pragma once

#include <QString>

#include <set>

namespace marl {

enum class KeyModifier { command, control, option, shift };

// One key combination: the key, its modifiers and its canonical written form.
struct Keystroke {
    quint16 keyCode = 0;
    std::set<KeyModifier> modifiers;
    QString canonical;
    bool operator==(const Keystroke &) const = default;
};

} // namespace marl
