/*
 * Lends unused keycodes to keysyms the keyboard layout may lack, and empties them again
 * afterwards. Binding picks empty keys, records them in m_bound and in a property on the root
 * window, then changes the server's mapping; restoring undoes all three. The property outlives the
 * process, so a later run can clean up after one that ended early. That cleanup does not look at
 * m_bound, so it belongs before the first bind: run later, it would also take back keys this
 * object still lends.
 */
#include "Adapters/Linux/SpareKeys.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace marl {

namespace {

// The keys lent out, as keycode and keysym pairs on the root window: they outlive a run that
// ends before it gives them back, until the next one does.
xcb_atom_t lentKeysAtom(xcb_connection_t *connection)
{
    constexpr char name[] = "_MARL_LENT_KEYS";
    // The 0 has the server create the atom if it does not exist yet. The length leaves out the
    // terminating zero.
    auto *reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Writes the whole set each time, replacing the earlier note, so the property matches the map.
// Keysym 0x20AC on keycode 248 is stored as 248, 0x20AC. An empty map removes the property.
void noteLent(xcb_connection_t *connection, const std::map<quint32, quint8> &bound)
{
    const xcb_atom_t atom = lentKeysAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return;
    if (bound.empty()) {
        xcb_delete_property(connection, rootOf(connection), atom);
        return;
    }
    std::vector<quint32> pairs;
    for (const auto &[sym, code] : bound) {
        pairs.push_back(code);
        pairs.push_back(sym);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, rootOf(connection), atom, XCB_ATOM_CARDINAL, 32, quint32(pairs.size()),
                        pairs.data());
}

} // namespace

void SpareKeys::giveBackLeftBehind(xcb_connection_t *connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return;
    const xcb_atom_t atom = lentKeysAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return;
    // The 1 deletes the property once it has been read to its end. The limit of 256 counts 32-bit
    // values, enough for 128 pairs.
    auto *noted = xcb_get_property_reply(connection, xcb_get_property(connection, 1, rootOf(connection), atom, XCB_ATOM_CARDINAL, 0, 256),
                                         nullptr);
    if (!noted)
        return;
    // The length is in bytes, so two pairs give 16 / 4 = 4 values. A missing property has format 0
    // and yields none.
    const int count = noted->format == 32 ? xcb_get_property_value_length(noted) / 4 : 0;
    const std::vector<quint32> pairs(static_cast<const quint32 *>(xcb_get_property_value(noted)),
                                     static_cast<const quint32 *>(xcb_get_property_value(noted)) + count);
    std::free(noted);
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // Both ends count: keycodes 8 to 255 make 248 keys.
    const int keys = int(setup->max_keycode) - int(setup->min_keycode) + 1;
    auto *reply = xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(keys)), nullptr);
    if (!reply)
        return;
    const int per = reply->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
    const std::vector<xcb_keysym_t> none(std::size_t(std::max(per, 1)), 0);
    // Steps by whole pairs; a lone value at the end is ignored.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        // Turns the keycode into a row number: with a lowest keycode of 8, keycode 248 is row 240,
        // and at 7 keysyms per key its row starts at index 1680. The note could hold anything, so
        // the row is checked against the reply before it is read.
        const int k = int(pairs[i]) - int(setup->min_keycode);
        if (per < 1 || k < 0 || k >= keys || (k + 1) * per > length)
            continue;
        // A key the layout took back since, or one another program changed, is left as it is. (The
        // server may read a lent key back with fewer levels than were written, the rest empty.)
        const xcb_keysym_t *row = syms + k * per;
        // The row must hold the noted keysym and nothing else but empty levels. For a noted
        // 0x20AC, the row 0x20AC, 0x20AC, 0, 0 is cleared, while 0x20AC, 0x61, 0, 0 is left, and
        // so is a row already empty.
        if (std::find(row, row + per, pairs[i + 1]) != row + per
            && std::all_of(row, row + per, [&](xcb_keysym_t s) { return s == pairs[i + 1] || s == 0; }))
            xcb_change_keyboard_mapping(connection, 1, xcb_keycode_t(pairs[i]), quint8(per), none.data());
    }
    std::free(reply);
    // No reply is awaited after the changes, so they must be pushed out here.
    xcb_flush(connection);
}

// Gives one keycode for each requested keysym, in the same order. Keysyms already bound keep their
// key, and a keysym asked for twice takes one key. It is all or nothing: if there are too few
// empty keys, neither m_bound nor the server's mapping is changed.
std::optional<std::vector<quint8>> SpareKeys::bind(xcb_connection_t *connection, const std::vector<quint32> &keysyms)
{
    if (!connection)
        return std::nullopt;
    std::vector<quint32> missing;
    for (const quint32 sym : keysyms) {
        if (!m_bound.contains(sym) && std::find(missing.begin(), missing.end(), sym) == missing.end())
            missing.push_back(sym);
    }
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const quint8 first = setup->min_keycode;
    const int count = int(setup->max_keycode) - int(first) + 1;
    if (!missing.empty()) {
        auto *reply = xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, quint8(count)), nullptr);
        if (!reply)
            return std::nullopt;
        const int per = reply->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        // Keys this object already lends are ruled out by keycode, whatever the mapping just read
        // says about them.
        std::set<quint8> lent;
        for (const auto &[sym, code] : m_bound)
            lent.insert(code);
        // The spare keys from the top: the low ones are where real keyboards have their keys.
        std::vector<quint8> spare;
        // With keycodes 8 to 255, k starts at 247, which is keycode 255, and goes down until there
        // are enough keys.
        for (int k = count - 1; k >= 0 && spare.size() < missing.size(); --k) {
            const quint8 code = quint8(first + k);
            if (lent.contains(code) || per < 1 || (k + 1) * per > length)
                continue;
            const bool empty = std::all_of(syms + k * per, syms + (k + 1) * per, [](xcb_keysym_t s) { return s == 0; });
            if (empty)
                spare.push_back(code);
        }
        if (spare.size() < missing.size() || per < 1) {
            std::free(reply);
            return std::nullopt;
        }
        for (std::size_t i = 0; i < missing.size(); ++i)
            m_bound.emplace(missing[i], spare[i]);
        // Noted before they are lent, so no key is ever lent unnoted.
        noteLent(connection, m_bound);
        for (std::size_t i = 0; i < missing.size(); ++i) {
            // Every level and group gives the character, whatever modifier or layout is on.
            const std::vector<xcb_keysym_t> row(std::size_t(per), missing[i]);
            // This only queues the request. Nothing here flushes it, so it goes out with the
            // connection's next flush or awaited reply.
            xcb_change_keyboard_mapping(connection, 1, spare[i], quint8(per), row.data());
        }
        std::free(reply);
    }
    std::vector<quint8> codes;
    codes.reserve(keysyms.size());
    for (const quint32 sym : keysyms)
        codes.push_back(m_bound.at(sym));
    return codes;
}

// Empties every key in m_bound and forgets them; with nothing bound it does nothing, so a second
// call is harmless.
void SpareKeys::restore(xcb_connection_t *connection)
{
    if (m_bound.empty() || !connection)
        return;
    // Asks about a single key because only the number of keysyms per key is wanted. If there is no
    // reply, 2 is used, so the keys are still emptied.
    auto *reply = xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, xcb_get_setup(connection)->min_keycode, 1),
                                                 nullptr);
    const int per = reply ? std::max<int>(1, reply->keysyms_per_keycode) : 2;
    std::free(reply);
    const std::vector<xcb_keysym_t> none(std::size_t(per), 0);
    for (const auto &[sym, code] : m_bound)
        xcb_change_keyboard_mapping(connection, 1, code, quint8(per), none.data());
    // Cleared before noteLent, which removes the property when the map is empty. The note goes
    // only after the keys are emptied, so a run that ends in between still leaves it for the next
    // one.
    m_bound.clear();
    noteLent(connection, m_bound);
    xcb_flush(connection);
}

} // namespace marl
