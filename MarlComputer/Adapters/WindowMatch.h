#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace marl::WindowMatch {

// A window as the window system lists it, to be matched with an accessibility window.
struct Candidate {
    QRectF frame;
    std::optional<QString> title;
    bool operator==(const Candidate &) const = default;
};

// Left, top, width and height each within 2 points.
bool close(const QRectF &a, const QRectF &b);

// The candidate that is the wanted window: a close frame with the same title, else the only
// close frame, else the only candidate anywhere with that (non-empty) title; nothing when the
// choice is not certain.
std::optional<std::size_t> best(const std::vector<Candidate> &candidates, const QRectF &frame, const QString &title);

// The window whose title an accessibility window without a name takes (KDE programs leave theirs
// unnamed), among the process's shown windows: the one `best` finds, else one whose frame the
// accessibility window's frame overlaps, else the only one. A program that lays its window out
// while the machine is busy may report a frame the window has long left (kcalc read its window at
// 0,-363 934x1014 for good while it showed 268x288 at 666,363), yet the window is still its own.
std::optional<std::size_t> titleSource(const std::vector<Candidate> &shown, const QRectF &frame);

// Where an accessibility window is on the screen. Some toolkits (GTK 4 on X11) report extents
// relative to their own toplevel: the window reads at the origin wherever it is. Such a window is
// told by its frame at the origin and found among the process's X11 windows by size and title.
// Others (Firefox under a reparenting window manager that sent no synthetic configure) read at
// their place inside the window manager's frame: a small offset that is exactly where the X11
// window sits in its frame, while no X11 window of theirs is there.
struct Placement {
    enum class Kind { screen, relative, unknown } kind = Kind::screen;
    QRectF frame;   // the window's frame on the screen (the X11 window's when relative)
    QPointF origin; // added to the extents of its elements
    bool operator==(const Placement &) const = default;
};
struct X11Candidate {
    QRectF frame;
    QString title;
    // _GTK_FRAME_EXTENTS (left, right, top, bottom): the shadow around the drawn window.
    std::vector<quint32> insets;
    // The window with the window manager's frame around it; empty when not known.
    QRectF outer;
};
// The largest offset of a window inside its window manager's frame (border and title bar).
inline constexpr double maxFrameOffset = 64;
Placement place(const QRectF &accessible, const QString &title, const std::vector<X11Candidate> &x11);

} // namespace marl::WindowMatch
