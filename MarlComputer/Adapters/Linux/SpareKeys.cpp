#include "Adapters/Linux/SpareKeys.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace marl {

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
        std::set<quint8> lent;
        for (const auto &[sym, code] : m_bound)
            lent.insert(code);
        // The spare keys from the top: the low ones are where real keyboards have their keys.
        std::vector<quint8> spare;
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
        for (std::size_t i = 0; i < missing.size(); ++i) {
            // Every level and group gives the character, whatever modifier or layout is on.
            const std::vector<xcb_keysym_t> row(std::size_t(per), missing[i]);
            xcb_change_keyboard_mapping(connection, 1, spare[i], quint8(per), row.data());
            m_bound.emplace(missing[i], spare[i]);
        }
        std::free(reply);
    }
    std::vector<quint8> codes;
    codes.reserve(keysyms.size());
    for (const quint32 sym : keysyms)
        codes.push_back(m_bound.at(sym));
    return codes;
}

void SpareKeys::restore(xcb_connection_t *connection)
{
    if (m_bound.empty() || !connection)
        return;
    auto *reply = xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, xcb_get_setup(connection)->min_keycode, 1),
                                                 nullptr);
    const int per = reply ? std::max<int>(1, reply->keysyms_per_keycode) : 2;
    std::free(reply);
    const std::vector<xcb_keysym_t> none(std::size_t(per), 0);
    for (const auto &[sym, code] : m_bound)
        xcb_change_keyboard_mapping(connection, 1, code, quint8(per), none.data());
    xcb_flush(connection);
    m_bound.clear();
}

} // namespace marl
