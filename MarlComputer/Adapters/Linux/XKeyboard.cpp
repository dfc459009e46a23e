/*
 * Translates between keycodes of the X server's layout, keysyms and a fixed table of key codes by
 * US position. The constructor reads the device's keymap and state once, and key and keysym work
 * from that copy, so an existing object does not notice a later layout switch or remapping. The
 * static functions need no connection.
 */
#include "Adapters/Linux/XKeyboard.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <map>

namespace marl {

XKeyboard::XKeyboard(xcb_connection_t *connection)
{
    if (!connection)
        return;
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0)
        return;
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!m_context)
        return;
    m_keymap = xkb_x11_keymap_new_from_device(m_context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (m_keymap)
        m_state = xkb_x11_state_new_from_device(m_keymap, connection, device);
    // Keymap and state are kept together or not at all, so key and keysym need to check just
    // m_keymap before using m_state.
    if (!m_state) {
        xkb_keymap_unref(m_keymap);
        m_keymap = nullptr;
    }
}

XKeyboard::~XKeyboard()
{
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
}

std::optional<XKeyboard::Key> XKeyboard::key(quint32 wanted) const
{
    if (!m_keymap || wanted == XKB_KEY_NoSymbol)
        return std::nullopt;
    const xkb_layout_index_t layout = xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE);
    std::optional<Key> shifted;
    // Core X11 keycodes fit in a byte, hence the limit of 256 and the cast to quint8.
    for (xkb_keycode_t code = xkb_keymap_min_keycode(m_keymap); code <= xkb_keymap_max_keycode(m_keymap) && code < 256; ++code) {
        // Level 0 is the plain key, and level 1 is taken as the one with Shift. A plain key wins
        // even when found later: if keycode 10 gives the symbol at level 1 and keycode 20 at level
        // 0, the result is {20, false}.
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t *syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(m_keymap, code, layout, level, &syms);
            for (int i = 0; i < count; ++i) {
                if (syms[i] != wanted)
                    continue;
                if (level == 0)
                    return Key{quint8(code), false};
                if (!shifted)
                    shifted = Key{quint8(code), true};
            }
        }
    }
    return shifted;
}

// Reads level 0 whatever modifiers are held, so on a US layout the A key gives a even with Shift
// down.
quint32 XKeyboard::keysym(quint8 keycode) const
{
    if (!m_keymap)
        return XKB_KEY_NoSymbol;
    const xkb_layout_index_t layout = xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE);
    const xkb_keysym_t *syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(m_keymap, keycode, layout, 0, &syms);
    return count > 0 ? syms[0] : quint32(XKB_KEY_NoSymbol);
}

namespace {

// Each keysym occurs once here, which lets designedKeyCode search the table backwards with one
// possible answer.
const std::map<quint16, quint32> &namedKeys()
{
    static const std::map<quint16, quint32> keys{
        {36, XKB_KEY_Return}, {53, XKB_KEY_Escape}, {48, XKB_KEY_Tab},       {49, XKB_KEY_space},
        {126, XKB_KEY_Up},    {125, XKB_KEY_Down},  {123, XKB_KEY_Left},     {124, XKB_KEY_Right},
        {51, XKB_KEY_BackSpace}, {117, XKB_KEY_Delete}, {116, XKB_KEY_Prior}, {121, XKB_KEY_Next},
        {115, XKB_KEY_Home},  {119, XKB_KEY_End},   {33, XKB_KEY_bracketleft}, {30, XKB_KEY_bracketright},
        {27, XKB_KEY_minus},  {24, XKB_KEY_equal},  {44, XKB_KEY_slash},
        // letters, US ANSI positions
        {0, XKB_KEY_a}, {11, XKB_KEY_b}, {8, XKB_KEY_c}, {2, XKB_KEY_d}, {14, XKB_KEY_e}, {3, XKB_KEY_f},
        {5, XKB_KEY_g}, {4, XKB_KEY_h}, {34, XKB_KEY_i}, {38, XKB_KEY_j}, {40, XKB_KEY_k}, {37, XKB_KEY_l},
        {46, XKB_KEY_m}, {45, XKB_KEY_n}, {31, XKB_KEY_o}, {35, XKB_KEY_p}, {12, XKB_KEY_q}, {15, XKB_KEY_r},
        {1, XKB_KEY_s}, {17, XKB_KEY_t}, {32, XKB_KEY_u}, {9, XKB_KEY_v}, {13, XKB_KEY_w}, {7, XKB_KEY_x},
        {16, XKB_KEY_y}, {6, XKB_KEY_z},
        {29, XKB_KEY_0}, {18, XKB_KEY_1}, {19, XKB_KEY_2}, {20, XKB_KEY_3}, {21, XKB_KEY_4}, {23, XKB_KEY_5},
        {22, XKB_KEY_6}, {26, XKB_KEY_7}, {28, XKB_KEY_8}, {25, XKB_KEY_9},
    };
    return keys;
}

} // namespace

std::optional<quint32> XKeyboard::keysymFor(quint16 designedKeyCode)
{
    const auto &keys = namedKeys();
    const auto it = keys.find(designedKeyCode);
    return it == keys.end() ? std::nullopt : std::optional(it->second);
}

std::optional<quint16> XKeyboard::designedKeyCode(quint32 keysym)
{
    for (const auto &[code, sym] : namedKeys()) {
        if (sym == keysym)
            return code;
    }
    // The table holds lowercase letters, so capitals are folded first: XKB_KEY_B becomes XKB_KEY_b
    // and gives 11. The inner call finds its letter in the table and goes no deeper.
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z)
        return designedKeyCode(keysym - XKB_KEY_A + XKB_KEY_a);
    return std::nullopt;
}

quint32 XKeyboard::keysymForCharacter(char32_t character)
{
    switch (character) {
    // xkb_utf32_to_keysym would turn a newline into Linefeed, while Return is the key that types
    // it. A character without a keysym gives XKB_KEY_NoSymbol, which key rejects.
    case U'\n':
    case U'\r': return XKB_KEY_Return;
    case U'\t': return XKB_KEY_Tab;
    default: return xkb_utf32_to_keysym(character);
    }
}

} // namespace marl
