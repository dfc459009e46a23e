#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <array>
#include <initializer_list>
#include <set>

namespace marl {

// The logo mark: three rounded triangles in a 214 x 192 design box (y downwards).
struct MarlMarkGeometry
{
    using Triangle = std::array<QPointF, 3>;
    static const std::array<Triangle, 3> &triangles();

    // One closed subpath per selected part (0 top, 1 bottom left, 2 bottom right), the design box
    // scaled to fit and centred in `rect`. Unknown part indices are ignored.
    static QPainterPath path(const QRectF &rect, const std::set<int> &parts);
    static QPainterPath path(const QRectF &rect) { return path(rect, {0, 1, 2}); }

    // A closed triangle whose corners are arcs of `radius` tangent to both edges (the arc-to
    // construction), starting at the midpoint of point 2 and point 0.
    static QPainterPath roundedTriangle(const Triangle &points, double radius);
};

// Appends to `path` a straight segment from its current point towards `corner`, then the arc of
// `radius` tangent to (current → corner) and (corner → next), like the canvas arcTo.
void arcToTangent(QPainterPath &path, QPointF corner, QPointF next, double radius);

} // namespace marl
