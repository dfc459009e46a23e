#include "Adapters/WindowMatch.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace marl::WindowMatch {

bool close(const QRectF &a, const QRectF &b)
{
    const QRectF x = a.normalized();
    const QRectF y = b.normalized();
    return std::abs(x.left() - y.left()) <= 2 && std::abs(x.top() - y.top()) <= 2
        && std::abs(x.width() - y.width()) <= 2 && std::abs(x.height() - y.height()) <= 2;
}

namespace {

// A factor this close to 1 is a window that moved, not one that scales.
constexpr double leastScale = 0.5 / 96;

// The multiple of 1/96 next to the estimate (screens scale by their dpi over 96; rounded frames
// leave the estimate a little off), else the estimate itself, where the frames agree at it;
// nothing outside 1/2 to 4.
std::optional<double> settle(double estimate, const std::function<bool(double)> &fits)
{
    if (!std::isfinite(estimate) || estimate < 0.5 || estimate > 4)
        return std::nullopt;
    const double steps = std::round(estimate * 96);
    if (fits(steps / 96))
        return steps / 96;
    if (fits(estimate))
        return estimate;
    return std::nullopt;
}

bool near(const Candidate &c, const QRectF &frame)
{
    return close(c.frame, frame) || (!c.outer.isEmpty() && close(c.outer, frame));
}

// The scale other than 1 at which the candidate's frame, or its frame with the window manager's,
// is the accessibility frame.
std::optional<double> scaled(const Candidate &c, const QRectF &frame)
{
    for (const QRectF &r : {c.frame, c.outer}) {
        if (r.isEmpty())
            continue;
        if (const auto s = scaleBetween(r, frame); s && *s != 1)
            return s;
    }
    return std::nullopt;
}

bool sameTitle(const Candidate &c, const QString &title)
{
    return c.title.value_or(QString()) == title;
}

// The window manager's title is the accessibility window's, or begins with it: Qt names its
// window on the bus "notes.txt " and on X11 "notes.txt  — KWrite".
bool titledAs(const Candidate &c, const QString &title)
{
    return sameTitle(c, title) || (!title.isEmpty() && c.title && c.title->startsWith(title));
}

// The only candidate with the title whose frame is the accessibility frame at a scale.
std::optional<Match> onlyScaled(const std::vector<Candidate> &candidates, const QRectF &frame, const std::optional<QString> &title)
{
    std::optional<Match> only;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (title && !titledAs(candidates[i], *title))
            continue;
        if (const auto s = scaled(candidates[i], frame)) {
            if (only)
                return std::nullopt;
            only = Match{i, *s};
        }
    }
    return only;
}

// How an X11 window holds a window whose extents are relative to itself: the scale, and where
// the drawn window starts inside it in its own points.
struct Framing {
    const X11Candidate *window = nullptr;
    double scale = 1;
    QPointF inset;
};

// The X11 window holds the accessibility window at a whole scale (GTK scales by whole factors on
// X11) with its shadow or resize border around it: by _GTK_FRAME_EXTENTS where the toolkit sets
// them (in the server's pixels), else by a border as wide on every side, which also tells a
// window at 2 from one at 1 with a border as wide as itself. At scale 1 any border of up to 128
// pixels still fits, as it always did.
std::optional<Framing> framed(const X11Candidate &c, const QRectF &a)
{
    const QRectF x = c.frame;
    if (c.insets.size() == 4) {
        const double innerWidth = x.width() - c.insets[0] - c.insets[1];
        const double innerHeight = x.height() - c.insets[2] - c.insets[3];
        for (int s = 1; s <= 4; ++s) {
            if (std::abs(innerWidth / s - a.width()) <= 2 && std::abs(innerHeight / s - a.height()) <= 2)
                return Framing{&c, double(s), QPointF(c.insets[0], c.insets[2]) / s};
        }
    }
    std::optional<Framing> even;
    for (int s = 1; s <= 4; ++s) {
        const double dw = x.width() / s - a.width();
        const double dh = x.height() / s - a.height();
        if (dw < -2 || dh < -2 || dw > 64 || dh > 64 || std::abs(dw - dh) > 2)
            continue;
        if (even)
            return std::nullopt;
        even = Framing{&c, double(s), QPointF(dw / 2, dh / 2)};
    }
    if (even)
        return even;
    const double dw = x.width() - a.width();
    const double dh = x.height() - a.height();
    if (dw < -2 || dh < -2 || dw > 128 || dh > 128)
        return std::nullopt;
    return Framing{&c, 1, c.insets.size() == 4 ? QPointF(c.insets[0], c.insets[2]) : QPointF(dw / 2, dh / 2)};
}

} // namespace

std::optional<double> scaleBetween(const QRectF &screen, const QRectF &accessible)
{
    const QRectF x = screen.normalized();
    const QRectF a = accessible.normalized();
    if (close(x, a))
        return 1.0;
    if (x.isEmpty() || a.width() < 1 || a.height() < 1)
        return std::nullopt;
    // Least squares over the four numbers: the large ones, where rounding weighs least, lead.
    const double along = x.left() * a.left() + x.top() * a.top() + x.width() * a.width() + x.height() * a.height();
    const double norm = a.left() * a.left() + a.top() * a.top() + a.width() * a.width() + a.height() * a.height();
    const double estimate = along / norm;
    if (std::abs(estimate - 1) < leastScale)
        return std::nullopt;
    return settle(estimate, [&](double s) { return s != 1 && close(fromScreen(x, s), a); });
}

std::optional<double> sizeScale(const QRectF &screen, const QRectF &accessible)
{
    const QRectF x = screen.normalized();
    const QRectF a = accessible.normalized();
    if (x.isEmpty() || a.width() < 1 || a.height() < 1)
        return std::nullopt;
    const auto fits = [&](double s) { return std::abs(x.width() / s - a.width()) <= 2 && std::abs(x.height() / s - a.height()) <= 2; };
    if (fits(1))
        return 1.0;
    const double estimate = (x.width() * a.width() + x.height() * a.height()) / (a.width() * a.width() + a.height() * a.height());
    return settle(estimate, fits);
}

QPointF toScreen(const QPointF &point, double scale) { return point * scale; }

QRectF toScreen(const QRectF &rect, double scale) { return QRectF(rect.topLeft() * scale, rect.size() * scale); }

QRectF fromScreen(const QRectF &rect, double scale) { return QRectF(rect.topLeft() / scale, rect.size() / scale); }

std::optional<Match> best(const std::vector<Candidate> &candidates, const QRectF &frame, const QString &title)
{
    std::vector<std::size_t> nearBy;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (near(candidates[i], frame))
            nearBy.push_back(i);
    }
    for (const std::size_t i : nearBy) {
        if (sameTitle(candidates[i], title))
            return Match{i};
    }
    if (nearBy.size() == 1)
        return Match{nearBy.front()};
    if (const auto match = onlyScaled(candidates, frame, title))
        return match;
    if (!title.isEmpty()) {
        std::optional<std::size_t> only;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].title && *candidates[i].title == title) {
                if (only)
                    return std::nullopt;
                only = i;
            }
        }
        if (!only)
            return std::nullopt;
        // Moved or resized: a size at one scale still tells the scale.
        const Candidate &c = candidates[*only];
        auto s = sizeScale(c.frame, frame);
        if (!s && !c.outer.isEmpty())
            s = sizeScale(c.outer, frame);
        return Match{*only, s.value_or(1)};
    }
    return std::nullopt;
}

std::optional<Match> addressed(const std::vector<Candidate> &candidates, const QRectF &frame, const QString &title)
{
    std::vector<std::size_t> nearBy;
    std::vector<std::size_t> titled;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!near(candidates[i], frame))
            continue;
        nearBy.push_back(i);
        if (sameTitle(candidates[i], title))
            titled.push_back(i);
    }
    if (titled.size() == 1)
        return Match{titled.front()};
    if (nearBy.size() == 1)
        return Match{nearBy.front()};
    if (!nearBy.empty())
        return std::nullopt;
    return onlyScaled(candidates, frame, title);
}

std::optional<std::size_t> titleSource(const std::vector<Candidate> &shown, const QRectF &frame)
{
    if (const auto chosen = best(shown, frame, {}))
        return chosen->index;
    if (const auto chosen = onlyScaled(shown, frame, std::nullopt))
        return chosen->index;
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
        if (std::any_of(x11.begin(), x11.end(), [&](const X11Candidate &c) {
                return scaleBetween(c.frame, a) || (!c.outer.isEmpty() && scaleBetween(c.outer, a));
            }))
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
    // So is one whose toolkit scales it: its frame, with the window manager's or not, is the X11
    // window's at that scale.
    if (std::any_of(x11.begin(), x11.end(), [&](const X11Candidate &c) {
            return (!c.outer.isEmpty() && c.outer != c.frame && scaleBetween(c.outer, a))
                || (scaleBetween(c.frame, a).value_or(1) != 1);
        }))
        return {Placement::Kind::screen, a, {}};
    // The X11 window holds the drawn one with at most a shadow or resize border around it, at one
    // of the whole scales GTK draws at on X11.
    std::vector<Framing> sized;
    std::vector<Framing> titled;
    for (const X11Candidate &c : x11) {
        const auto framing = framed(c, a);
        if (!framing)
            continue;
        sized.push_back(*framing);
        if (c.title == title)
            titled.push_back(*framing);
    }
    const Framing *chosen = titled.size() == 1 ? &titled.front() : sized.size() == 1 ? &sized.front() : nullptr;
    if (!chosen) {
        // A window at the origin of the screen with nothing else to tell it by stays as read.
        const bool elsewhere = std::any_of(x11.begin(), x11.end(), [](const X11Candidate &c) {
            return std::abs(c.frame.left()) > 0.5 || std::abs(c.frame.top()) > 0.5;
        });
        return {elsewhere ? Placement::Kind::unknown : Placement::Kind::screen, a, {}};
    }
    const QRectF frame = fromScreen(chosen->window->frame, chosen->scale);
    return {Placement::Kind::relative, frame, frame.topLeft() + chosen->inset};
}

bool unreported(const QRectF &extents) { return extents.width() < 0 || extents.height() < 0; }

Placement placeUnreported(const std::optional<QRectF> &rootPane, const QString &title, const std::vector<X11Candidate> &x11)
{
    if (rootPane && !unreported(*rootPane) && !rootPane->isEmpty())
        return {Placement::Kind::screen, *rootPane, {}};
    // An unnamed one (a plain AWT frame) is the process's only window.
    const X11Candidate *titled = nullptr;
    for (const X11Candidate &c : x11) {
        if ((!title.isEmpty() && c.title != title) || c.frame.isEmpty())
            continue;
        if (titled)
            return {Placement::Kind::unknown, {}, {}};
        titled = &c;
    }
    if (!titled)
        return {Placement::Kind::unknown, {}, {}};
    return {Placement::Kind::screen, titled->frame, {}};
}

} // namespace marl::WindowMatch
