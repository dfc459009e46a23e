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

} // namespace marl::WindowMatch
