#include "Adapters/WindowMatch.h"

#include <algorithm>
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

std::optional<std::size_t> titleSource(const std::vector<Candidate> &shown, const QRectF &frame)
{
    if (const auto chosen = best(shown, frame, {}))
        return chosen;
    std::optional<std::size_t> overlapped;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!shown[i].frame.intersects(frame))
            continue;
        if (overlapped)
            return std::nullopt;
        overlapped = i;
    }
    if (overlapped)
        return overlapped;
    if (shown.size() == 1)
        return 0;
    return std::nullopt;
}

Placement place(const QRectF &accessible, const QString &title, const std::vector<X11Candidate> &x11)
{
    const QRectF a = accessible.normalized();
    if (x11.empty())
        return {Placement::Kind::screen, a, {}};
    if (std::abs(a.left()) > 0.5 || std::abs(a.top()) > 0.5) {
        // Read at its place inside the window manager's frame instead of on the screen.
        if (a.left() < 0 || a.top() < 0 || a.left() > maxFrameOffset || a.top() > maxFrameOffset)
            return {Placement::Kind::screen, a, {}};
        if (std::any_of(x11.begin(), x11.end(), [&](const X11Candidate &c) { return close(c.frame, a) || close(c.outer, a); }))
            return {Placement::Kind::screen, a, {}};
        std::vector<const X11Candidate *> framed;
        for (const X11Candidate &c : x11) {
            const QPointF inFrame = c.frame.topLeft() - c.outer.topLeft();
            if (!c.outer.isEmpty() && std::abs(c.frame.width() - a.width()) <= 1 && std::abs(c.frame.height() - a.height()) <= 1
                && std::abs(inFrame.x() - a.left()) <= 1 && std::abs(inFrame.y() - a.top()) <= 1)
                framed.push_back(&c);
        }
        if (framed.size() != 1)
            return {Placement::Kind::screen, a, {}};
        return {Placement::Kind::relative, framed.front()->frame, framed.front()->frame.topLeft()};
    }
    // A maximized window whose toolkit counts the window manager's frame in its extents (GTK 3's
    // LibreOffice) is at the origin with its frame: it is where it reads.
    if (std::any_of(x11.begin(), x11.end(), [&](const X11Candidate &c) { return !c.outer.isEmpty() && c.outer != c.frame && close(c.outer, a); }))
        return {Placement::Kind::screen, a, {}};
    // The X11 window holds the drawn one with at most a shadow or resize border around it.
    const auto fits = [&](const X11Candidate &c) {
        const double dw = c.frame.width() - a.width();
        const double dh = c.frame.height() - a.height();
        return dw >= -2 && dh >= -2 && dw <= 128 && dh <= 128;
    };
    std::vector<const X11Candidate *> sized;
    std::vector<const X11Candidate *> titled;
    for (const X11Candidate &c : x11) {
        if (!fits(c))
            continue;
        sized.push_back(&c);
        if (c.title == title)
            titled.push_back(&c);
    }
    const X11Candidate *chosen = titled.size() == 1 ? titled.front() : sized.size() == 1 ? sized.front() : nullptr;
    if (!chosen) {
        // A window at the origin of the screen with nothing else to tell it by stays as read.
        const bool elsewhere = std::any_of(x11.begin(), x11.end(), [](const X11Candidate &c) {
            return std::abs(c.frame.left()) > 0.5 || std::abs(c.frame.top()) > 0.5;
        });
        return {elsewhere ? Placement::Kind::unknown : Placement::Kind::screen, a, {}};
    }
    QPointF inset((chosen->frame.width() - a.width()) / 2, (chosen->frame.height() - a.height()) / 2);
    if (chosen->insets.size() == 4)
        inset = QPointF(chosen->insets[0], chosen->insets[2]);
    return {Placement::Kind::relative, chosen->frame, chosen->frame.topLeft() + inset};
}

} // namespace marl::WindowMatch
