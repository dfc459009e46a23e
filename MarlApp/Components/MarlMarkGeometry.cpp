/*
 * Builds the mark's outline as a QPainterPath in the target rectangle's coordinates. path() scales
 * each selected triangle of the fixed table, roundedTriangle() chains its three corners, and
 * arcToTangent() adds one edge and one arc. Each corner starts from the path's current position,
 * so the order of the calls shapes the outline.
 */
#include "Components/MarlMarkGeometry.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace marl {

const std::array<MarlMarkGeometry::Triangle, 3> &MarlMarkGeometry::triangles()
{
    // The sharp corners overshoot the design box and rounding brings them back: the corner at x =
    // -11.31 gets an arc of radius 16 centred near x = 16.4, which reaches only to about 0.4.
    static const std::array<Triangle, 3> table{{
        {QPointF(107.5, -16.73), QPointF(167.31, 90.0), QPointF(47.69, 90.0)},
        {QPointF(48.5, 85.27), QPointF(108.31, 192.0), QPointF(-11.31, 192.0)},
        {QPointF(165.5, 85.27), QPointF(225.31, 192.0), QPointF(105.69, 192.0)},
    }};
    return table;
}

void arcToTangent(QPainterPath &path, QPointF corner, QPointF next, double radius)
{
    const QPointF p0 = path.currentPosition();
    const QPointF a = p0 - corner;
    const QPointF b = next - corner;
    const double la = std::hypot(a.x(), a.y());
    const double lb = std::hypot(b.x(), b.y());
    if (la <= 0 || lb <= 0 || radius <= 0) {
        path.lineTo(corner);
        return;
    }
    const QPointF ua = a / la;
    const QPointF ub = b / lb;
    const double cosTheta = std::clamp(ua.x() * ub.x() + ua.y() * ub.y(), -1.0, 1.0);
    const double theta = std::acos(cosTheta);
    // At an angle of 0 the tangent distance would divide by zero; at 180 degrees the two unit
    // vectors cancel and leave no bisector to normalise.
    if (theta < 1e-9 || std::abs(theta - M_PI) < 1e-9) {
        path.lineTo(corner);
        return;
    }
    // For a 60 degree corner and radius 16, the tangent points lie about 27.7 from the corner and
    // the centre 32.
    const double tangentDistance = radius / std::tan(theta / 2);
    const QPointF t1 = corner + ua * tangentDistance;
    const QPointF t2 = corner + ub * tangentDistance;
    // Centre along the bisector.
    QPointF bisector = ua + ub;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = corner + bisector * (radius / std::sin(theta / 2));

    path.lineTo(t1);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // QPainterPath angles are counter-clockwise with y up; our y points down, so negate.
    const double start = std::atan2(-(t1.y() - centre.y()), t1.x() - centre.x()) * 180.0 / M_PI;
    const double end = std::atan2(-(t2.y() - centre.y()), t2.x() - centre.x()) * 180.0 / M_PI;
    // atan2 jumps at 180 degrees, so a plain difference can go the long way round: from 170 to
    // -170 gives -340, which becomes 20.
    double sweep = end - start;
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path.arcTo(box, start, sweep);
}

QPainterPath MarlMarkGeometry::roundedTriangle(const Triangle &p, double radius)
{
    QPainterPath path;
    // Starting mid-edge gives the first corner an incoming edge with a direction, and the closing
    // line runs along that same edge.
    path.moveTo((p[2] + p[0]) / 2);
    arcToTangent(path, p[0], p[1], radius);
    arcToTangent(path, p[1], p[2], radius);
    arcToTangent(path, p[2], p[0], radius);
    path.closeSubpath();
    return path;
}

QPainterPath MarlMarkGeometry::path(const QRectF &rect, const std::set<int> &parts)
{
    // The smaller ratio fits both sides: a 428 x 192 rectangle gives a scale of 1 and 107 units of
    // margin left and right.
    const double s = std::min(rect.height() / 192.0, rect.width() / 214.0);
    const QPointF origin(rect.center().x() - 107 * s, rect.center().y() - 96 * s);
    QPainterPath result;
    for (int i = 0; i < 3; ++i) {
        if (!parts.contains(i))
            continue;
        Triangle mapped;
        for (int v = 0; v < 3; ++v)
            mapped[v] = origin + triangles()[i][v] * s;
        result.addPath(roundedTriangle(mapped, 16 * s));
    }
    return result;
}

} // namespace marl
