#include "ComputerHost/CursorGeometry.h"

#include "Components/MarlMarkGeometry.h"

#include <algorithm>
#include <cmath>

namespace marl::CursorGeometry {

namespace {

constexpr double degrees24 = 0.41887902047863906;

// Design point q in the standard pointer placement: the mark at pointer size, turned 24 degrees
// counter-clockwise, its tip at (8, 3) of the box.
QPointF pointerPlaced(QPointF q)
{
    return QPointF(8, 3) + rotated(q - tip, -degrees24) * pointerScale;
}

QPointF length1(QPointF v)
{
    const double l = std::hypot(v.x(), v.y());
    return l > 0 ? v / l : QPointF();
}

} // namespace

double clamp01(double x)
{
    return std::min(std::max(x, 0.0), 1.0);
}

double smooth(double x)
{
    const double u = clamp01(x);
    return u * u * u * (u * (6 * u - 15) + 10);
}

double partMorph(int part, double morph)
{
    const double lag = 0.055 * part;
    return clamp01((morph - lag) / (1 - lag));
}

QPointF rotated(QPointF p, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return QPointF(p.x() * c - p.y() * s, p.x() * s + p.y() * c);
}

const std::array<QPointF, 3> &partCentroids()
{
    static const std::array<QPointF, 3> centroids = [] {
        std::array<QPointF, 3> out;
        for (int i = 0; i < 3; ++i) {
            const auto &t = MarlMarkGeometry::triangles()[i];
            out[i] = (t[0] + t[1] + t[2]) / 3;
        }
        return out;
    }();
    return centroids;
}

QPointF markCentroid()
{
    static const QPointF centre = (partCentroids()[0] + partCentroids()[1] + partCentroids()[2]) / 3;
    return centre;
}

const std::array<QPainterPath, 3> &partPaths()
{
    static const std::array<QPainterPath, 3> paths = [] {
        std::array<QPainterPath, 3> out;
        for (int i = 0; i < 3; ++i)
            out[i] = MarlMarkGeometry::path(QRectF(0, 0, 214, 192), {i});
        return out;
    }();
    return paths;
}

const QPainterPath &markPath()
{
    static const QPainterPath path = MarlMarkGeometry::path(QRectF(0, 0, 214, 192), {0, 1, 2});
    return path;
}

QPointF pointingCentroid()
{
    static const QPointF centre = pointerPlaced(markCentroid());
    return centre;
}

QPointF idleCentroid()
{
    static const QPointF centre = pointingCentroid() + length1(pointingCentroid() - QPointF(4, -1)) * 8;
    return centre;
}

const std::array<Triangle, 3> &pointerTriangles()
{
    static const std::array<Triangle, 3> triangles = [] {
        std::array<Triangle, 3> out;
        for (int i = 0; i < 3; ++i) {
            const double d = 4.7 * i;
            const std::array<QPointF, 3> corners{QPointF(d, d), QPointF(d + 15, d + 3.5), QPointF(d + 3.5, d + 15)};
            for (int j = 0; j < 3; ++j)
                out[i][j] = tip + rotated(corners[j], degrees24) * (107.0 / 11.0);
        }
        return out;
    }();
    return triangles;
}

QTransform transform(int part, const CursorPose &pose)
{
    const QPointF centroid = partCentroids()[part];
    const CursorPart &own = pose.parts[part];
    const QPointF sits = own.offset + (centroid - markCentroid()) * (pointerScale * pose.spread);
    // QTransform composes left to right: each factor applies after the ones before it.
    QTransform t = QTransform::fromTranslate(-centroid.x(), -centroid.y());
    t *= QTransform::fromScale(pointerScale, pointerScale);
    t *= QTransform().rotateRadians(own.rotation);
    t *= QTransform::fromTranslate(sits.x(), sits.y());
    t *= QTransform::fromScale(pose.scale, pose.scale);
    t *= QTransform().rotateRadians(pose.rotation);
    t *= QTransform::fromTranslate(pose.centroid.x(), pose.centroid.y());
    return t;
}

QPainterPath path(int part, const CursorPose &pose)
{
    const QTransform t = transform(part, pose);
    if (pose.morph == 0)
        return t.map(partPaths()[part]);
    const double d = smooth(partMorph(part, pose.morph));
    const auto &mark = MarlMarkGeometry::triangles()[part];
    const auto &pointer = pointerTriangles()[part];
    MarlMarkGeometry::Triangle corners;
    for (int j = 0; j < 3; ++j)
        corners[j] = mark[j] + (pointer[j] - mark[j]) * d;
    const double radius = 16 - 7 * d;
    QPainterPath outline;
    if (radius > 0.001) {
        outline = MarlMarkGeometry::roundedTriangle(corners, radius);
    } else {
        outline.moveTo((corners[2] + corners[0]) / 2);
        outline.lineTo(corners[0]);
        outline.lineTo(corners[1]);
        outline.lineTo(corners[2]);
        outline.closeSubpath();
    }
    return t.map(outline);
}

QPainterPath ringPath(const CursorRing &ring)
{
    if (ring.morph > 0) {
        CursorPose pose;
        pose.visible = true;
        pose.centroid = ring.centroid;
        pose.rotation = ring.rotation;
        pose.morph = ring.morph;
        pose.scale = ring.scale;
        QPainterPath united = path(0, pose);
        united.setFillRule(Qt::WindingFill);
        united = united.united(path(1, pose)).united(path(2, pose));
        return united;
    }
    QTransform t = QTransform::fromTranslate(-markCentroid().x(), -markCentroid().y());
    t *= QTransform::fromScale(ring.scale * pointerScale, ring.scale * pointerScale);
    t *= QTransform().rotateRadians(ring.rotation);
    t *= QTransform::fromTranslate(ring.centroid.x(), ring.centroid.y());
    return t.map(markPath());
}

} // namespace marl::CursorGeometry
