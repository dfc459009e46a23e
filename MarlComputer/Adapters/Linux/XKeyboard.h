#pragma once

#include <QString>

#include <optional>
#include <vector>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace marl {

// The keyboard map of the X server's core keyboard, read through xkbcommon: which key (and
// whether Shift) types a keysym in the current layout, and what a key means. Made per use; the
// map can change between uses.
class XKeyboard {
public:
    explicit XKeyboard(xcb_connection_t *connection);
    ~XKeyboard();
    XKeyboard(const XKeyboard &) = delete;
    XKeyboard &operator=(const XKeyboard &) = delete;

    bool valid() const { return m_keymap != nullptr; }

    struct Key {
        quint8 keycode = 0;
        bool shift = false;
        bool operator==(const Key &) const = default;
    };
    // The key that types the keysym; Shift only when the unshifted key does not.
    std::optional<Key> key(quint32 keysym) const;
    // The keysym a key gives without modifiers.
    quint32 keysym(quint8 keycode) const;

    // The keysym of a designed key code (return, escape, letters, digits, ...).
    static std::optional<quint32> keysymFor(quint16 designedKeyCode);
    // The designed key code of a keysym, where the key has one.
    static std::optional<quint16> designedKeyCode(quint32 keysym);
    // The keysym that types a character.
    static quint32 keysymForCharacter(char32_t character);

private:
    ::xkb_context *m_context = nullptr;
    ::xkb_keymap *m_keymap = nullptr;
    ::xkb_state *m_state = nullptr;
};

} // namespace marl
