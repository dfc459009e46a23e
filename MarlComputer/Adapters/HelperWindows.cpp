/*
 * Finds the windows that a program's descendant processes show as dialogs over its windows. `of`
 * starts from the windows `pid` owns and adds those transient for one already gathered, once
 * `descends` confirms the owner's ancestry. The result holds indexes into `clients` in ascending
 * order, without the program's own windows.
 */
#include "Adapters/HelperWindows.h"

#include <algorithm>
#include <map>
#include <set>

namespace marl::HelperWindows {

bool descends(qint64 process, qint64 ancestor, const ParentOf &parentOf)
{
    if (process <= 1 || ancestor <= 1 || process == ancestor)
        return false;
    qint64 current = process;
    // The limit ends the walk if the parents form a loop; an ancestor more than 32 levels up is
    // not found.
    for (int step = 0; step < 32; ++step) {
        const auto parent = parentOf(current);
        if (!parent || *parent <= 1 || *parent == current)
            return false;
        if (*parent == ancestor)
            return true;
        current = *parent;
    }
    return false;
}

std::vector<std::size_t> of(const std::vector<Client> &clients, qint64 pid, const ParentOf &parentOf)
{
    std::set<quint32> family;
    for (const Client &c : clients) {
        if (c.pid == pid)
            family.insert(c.id);
    }
    if (family.empty())
        return {};
    // Each process is asked about once.
    std::map<qint64, bool> started;
    const auto isChild = [&](qint64 process) {
        const auto [it, added] = started.try_emplace(process, false);
        if (added)
            it->second = descends(process, pid, parentOf);
        return it->second;
    };
    std::set<std::size_t> chosen;
    // A dialog transient for another helper's dialog is taken once that one is.
    for (bool grew = true; grew;) {
        // If a dialog is listed before the one it is transient for, it is taken a pass later; a
        // pass that adds nothing ends the search.
        grew = false;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const Client &c = clients[i];
            if (chosen.contains(i) || !c.pid || *c.pid == pid || !c.transientFor || !family.contains(*c.transientFor))
                continue;
            if (!isChild(*c.pid))
                continue;
            chosen.insert(i);
            family.insert(c.id);
            grew = true;
        }
    }
    return {chosen.begin(), chosen.end()};
}

} // namespace marl::HelperWindows
