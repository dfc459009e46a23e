#pragma once

#include <QtGlobal>

#include <map>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace marl {

// Keys for characters the keyboard layout lacks: a keycode that has no symbols is bound to the
// character's keysym while it is typed, as X11 input tools do, and given back afterwards. Every
// client reads the new map before the key that follows it (the notification comes first), but
// it may read it only when it handles that key, so the map is given back a while later, not at
// once. Not shared between threads.
class SpareKeys {
public:
    SpareKeys() = default;
    SpareKeys(const SpareKeys &) = delete;
    SpareKeys &operator=(const SpareKeys &) = delete;

    // The keycode of each keysym, bound to a spare key where it has none yet; nothing (and no
    // new binding) when the keyboard has too few spare keys for them.
    std::optional<std::vector<quint8>> bind(xcb_connection_t *connection, const std::vector<quint32> &keysyms);
    // Gives every bound key its empty map back.
    void restore(xcb_connection_t *connection);
    // Gives back the keys an earlier run lent and could not give back (it ended first): each is
    // noted on the display while lent, and given back only while it still holds what was lent.
    static void giveBackLeftBehind(xcb_connection_t *connection);
    bool empty() const { return m_bound.empty(); }
    const std::map<quint32, quint8> &bound() const { return m_bound; }

private:
    std::map<quint32, quint8> m_bound; // keysym to the keycode lent to it
};

} // namespace marl
