/*
 * Asks claim once for each window, then follows transientFor links up from an unclaimed window
 * until a claimed one is met. The owners come back in the order of the windows, one for each, and
 * shared() reads that list.
 */
#include "Adapters/WindowOwners.h"

#include <algorithm>

namespace marl::WindowOwners {

std::vector<QString> of(const std::vector<Window> &windows, const std::function<QString(const QStringList &wmClass)> &claim)
{
    std::vector<QString> claimed;
    claimed.reserve(windows.size());
    for (const Window &w : windows)
        claimed.push_back(claim(w.wmClass));
    const auto indexOf = [&](quint32 id) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (windows[i].id == id)
                return i;
        }
        return std::nullopt;
    };
    std::vector<QString> owners;
    owners.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        std::size_t at = i;
        // A dialog of a dialog is still the application's; a loop of transients claims nothing.
        for (int step = 0; step < 8 && claimed[at].isEmpty(); ++step) {
            const auto up = windows[at].transientFor ? indexOf(*windows[at].transientFor) : std::nullopt;
            // A parent that is not in the list, or a window transient for itself, ends the walk
            // with an empty owner.
            if (!up || *up == at)
                break;
            at = *up;
        }
        owners.push_back(claimed[at]);
    }
    return owners;
}

bool shared(const std::vector<QString> &owners, const QString &appId)
{
    // Windows without an owner do not count as another application's.
    return std::any_of(owners.begin(), owners.end(), [&](const QString &owner) { return !owner.isEmpty() && owner != appId; });
}

} // namespace marl::WindowOwners
