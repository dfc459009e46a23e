// Keys lent to characters the layout lacks, when the run that lent them ended before giving them
// back: the next run gives them back, and only those still holding what was lent.
#include "Adapters/Linux/SpareKeys.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace marl {
namespace {

// The keycodes that give `sym` at every level that gives anything.
std::vector<xcb_keycode_t> keysGiving(xcb_connection_t *c, xcb_keysym_t sym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::vector<xcb_keycode_t> out;
    auto *reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count)), nullptr);
    if (!reply)
        return out;
    const int per = reply->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
    for (int k = 0; per > 0 && (k + 1) * per <= xcb_get_keyboard_mapping_keysyms_length(reply); ++k) {
        const xcb_keysym_t *row = syms + k * per;
        if (std::find(row, row + per, sym) != row + per && std::all_of(row, row + per, [&](xcb_keysym_t s) { return s == sym || s == 0; }))
            out.push_back(xcb_keycode_t(setup->min_keycode + k));
    }
    std::free(reply);
    return out;
}

// Whether the root window notes lent keys.
bool noted(xcb_connection_t *c)
{
    constexpr char name[] = "_MARL_LENT_KEYS";
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof(name) - 1, name), nullptr);
    const xcb_atom_t id = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (id == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, id, XCB_ATOM_ANY, 0, 16), nullptr);
    const bool present = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return present;
}

TEST(LentKeys, KeysARunLeftBoundAreGivenBackByTheNextOne)
{
    constexpr xcb_keysym_t umlaut = 0x00c4, kanji = 0x010065e5, otherProgram = 0x01002603; // Ä, 日, ☃
    xcb_connection_t *ended = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(ended), 0);
    {
        SpareKeys keys;
        ASSERT_TRUE(keys.bind(ended, {umlaut, kanji}));
        std::free(xcb_get_input_focus_reply(ended, xcb_get_input_focus(ended), nullptr));
    }
    // The connection goes as it does when the process dies: nothing given back.
    xcb_disconnect(ended);

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    ASSERT_EQ(keysGiving(c, umlaut).size(), 1u);
    const std::vector<xcb_keycode_t> taken = keysGiving(c, kanji);
    ASSERT_EQ(taken.size(), 1u);
    // Meanwhile another program bound one of them for itself: that one is its own now.
    auto *mapping = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, taken[0], 1), nullptr);
    ASSERT_TRUE(mapping);
    const std::vector<xcb_keysym_t> others(std::size_t(mapping->keysyms_per_keycode), otherProgram);
    std::free(mapping);
    xcb_change_keyboard_mapping(c, 1, taken[0], quint8(others.size()), others.data());
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    SpareKeys::giveBackLeftBehind(c);
    EXPECT_TRUE(keysGiving(c, umlaut).empty());
    EXPECT_EQ(keysGiving(c, otherProgram), taken);
    EXPECT_FALSE(noted(c));
    const std::vector<xcb_keysym_t> none(others.size(), 0);
    xcb_change_keyboard_mapping(c, 1, taken[0], quint8(none.size()), none.data());

    // A run that gives its keys back leaves no note either.
    SpareKeys keys;
    ASSERT_TRUE(keys.bind(c, {umlaut}));
    EXPECT_TRUE(noted(c));
    keys.restore(c);
    EXPECT_FALSE(noted(c));
    EXPECT_TRUE(keysGiving(c, umlaut).empty());
    xcb_disconnect(c);
}

} // namespace
} // namespace marl
