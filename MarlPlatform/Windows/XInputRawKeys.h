#pragma once

#include <QtGlobal>

#include <xcb/xcb.h>

#include <optional>

namespace marl {

// Raw key events of the whole session from XInput 2.2, read listen-only (no grab) on the root
// window over a connection of its own. X11 events carry no sender's marker; the XTEST keyboard
// is where synthetic keys (Marl's and any other client's) arrive.
struct XInputRawKeys {
    xcb_connection_t *connection = nullptr;
    quint8 opcode = 0;         // XInput's major opcode, which its events carry
    quint16 xtestKeyboard = 0; // 0 when the server has none

    struct Key {
        quint8 keycode = 0;
        bool pressed = true;
        bool synthetic = false; // from the XTEST keyboard
    };

    // Connects to $DISPLAY's screen, checks XInput 2.2, finds the XTEST keyboard and selects raw
    // key presses (and releases when asked) of all master devices. Nothing outside an X11 session
    // or without XInput 2; the caller disconnects what it gets.
    static std::optional<XInputRawKeys> open(bool releases);

    // The raw key an event carries; nothing for any other event.
    std::optional<Key> key(const xcb_generic_event_t *event) const;
};

} // namespace marl
