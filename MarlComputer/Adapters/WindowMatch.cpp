#include "Adapters/WindowMatch.h"

#include <cmath>

namespace marl::WindowMatch {

bool close(const QRectF &a, const QRectF &b)
{
    const QRectF x = a.normalized();
    const QRectF y = b.normalized();
    return std::abs(x.left() - y.left()) <= 2 && std::abs(x.top() - y.top()) <= 2
        && std::abs(x.width() - y.width()) <= 2 && std::abs(x.height() - y.height()) <= 2;
}

std::optional<std::size_t> best(const std::vector<Candidate> &candidates, const QRectF &frame, const QString &title)
{
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (close(candidates[i].frame, frame))
            near.push_back(i);
    }
    for (const std::size_t i : near) {
        if (candidates[i].title.value_or(QString()) == title)
            return i;
    }
    if (near.size() == 1)
        return near.front();
    if (!title.isEmpty()) {
        std::optional<std::size_t> only;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].title && *candidates[i].title == title) {
                if (only)
                    return std::nullopt;
                only = i;
            }
        }
        return only;
    }
    return std::nullopt;
}

} // namespace marl::WindowMatch
