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
    // With the window manager's frame around it (GTK 3 counts that frame in its extents); empty
    // when not known.
    QRectF outer;
    bool operator==(const Candidate &) const = default;
};

// The candidate chosen, and how many of the X server's pixels one of the toolkit's logical pixels
// is: accessibility reports in logical pixels, so a program that scales its windows (GTK at
// GDK_SCALE=2, Qt 5 on a 100 dpi screen at 100/96) reads at 1/scale of its X11 window. Points and
// rectangles of the accessibility window are on the screen at `scale` times their coordinates.
struct Match {
    std::size_t index = 0;
    double scale = 1;
    bool operator==(const Match &) const = default;
};

// Left, top, width and height each within 2 points.
bool close(const QRectF &a, const QRectF &b);

// The scale at which the X11 frame `screen` is the accessibility frame: 1 when they are close,
// else the one factor at which all four of left, top, width and height are within 2 logical
// points (from 1/2 to 4, a multiple of 1/96 where one fits); nothing when no single scale does.
std::optional<double> scaleBetween(const QRectF &screen, const QRectF &accessible);
// The same from the sizes alone, for a window that moved.
std::optional<double> sizeScale(const QRectF &screen, const QRectF &accessible);

// Accessibility coordinates to the X server's and back.
QPointF toScreen(const QPointF &point, double scale);
QRectF toScreen(const QRectF &rect, double scale);
QRectF fromScreen(const QRectF &rect, double scale);

// The candidate that is the wanted window: a close frame with the same title, else the only
// close frame, else the only one with the same title (or one that begins with it, as Qt adds the
// program's name on X11) whose frame is the accessibility frame at one common scale, else the only
// candidate anywhere with that (non-empty) title; nothing when the choice is not certain. A frame
// equal at a scale but titled otherwise is another window.
std::optional<Match> best(const std::vector<Candidate> &candidates, const QRectF &frame, const QString &title);

// The window input may be aimed at: among the candidates whose frame is close to the
// accessibility window's, the only one with its title, else the only one; else the only one with
// its title (as `best` takes it) whose frame is the accessibility window's at one common scale.
// Nothing when the window moved or cannot be told apart.
std::optional<Match> addressed(const std::vector<Candidate> &candidates, const QRectF &frame, const QString &title);

// The window whose title an accessibility window without a name takes (KDE programs leave theirs
// unnamed), among the process's shown windows: the one `best` finds, else the only one whose frame
// is the accessibility frame at one common scale, else one whose frame the
// accessibility window's frame overlaps, else the only one. A program that lays its window out
// while the machine is busy may report a frame the window has long left (kcalc read its window at
// 0,-363 934x1014 for good while it showed 268x288 at 666,363), yet the window is still its own.
std::optional<std::size_t> titleSource(const std::vector<Candidate> &shown, const QRectF &frame);

// Where an accessibility window is on the screen. Some toolkits (GTK 4 on X11) report extents
// relative to their own toplevel: the window reads at the origin wherever it is. Such a window is
// told by its frame at the origin and found among the process's X11 windows by size and title,
// at a whole scale (GDK_SCALE): its frame and origin then come back in its own points.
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

// Extents that tell no place: Java's windows (through its ATK wrapper) read -1 for all four.
bool unreported(const QRectF &extents);
// Where a window that reports no extents is: its root pane's extents (on the screen, as the rest of
// its elements are), else the frame of the process's only shown X11 window with its title (the only
// one at all for an unnamed window); unknown when neither tells.
Placement placeUnreported(const std::optional<QRectF> &rootPane, const QString &title, const std::vector<X11Candidate> &x11);

} // namespace marl::WindowMatch
