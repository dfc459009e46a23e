#pragma once

#include "ComputerHost/CursorPose.h"

#include <QPainterPath>
#include <QTransform>

#include <array>

namespace marl {

// The mark's geometry in its design space (MarlMarkGeometry, y down) and the mapping of a pose
// into the 64 x 64 box: the logo's three rounded triangles, morphing into three arrowheads.
namespace CursorGeometry {

using Triangle = std::array<QPointF, 3>;

// 11 points for 107 design units: the pointer's size.
inline constexpr double pointerScale = 11.0 / 107.0;
// 16 design units below the top triangle's apex: the pointer's tip.
inline constexpr QPointF tip{107.5, -0.73};

const std::array<QPointF, 3> &partCentroids();
QPointF markCentroid();
const std::array<QPainterPath, 3> &partPaths();
const QPainterPath &markPath();
// The mark's centroid in the box when it points with its tip at (8, 3).
QPointF pointingCentroid();
// A little further from the tip: where the turning logo rests.
QPointF idleCentroid();
// The arrowheads in design space; corner j of arrowhead i is vertex j of triangle i.
const std::array<Triangle, 3> &pointerTriangles();

// The rotation (x, y) -> (x cos a - y sin a, x sin a + y cos a).
QPointF rotated(QPointF p, double angle);
// Design space to the box for one triangle of a pose.
QTransform transform(int part, const CursorPose &pose);
// The triangle's outline in the box.
QPainterPath path(int part, const CursorPose &pose);
// The ring's outline in the box (the union of the three outlines when it morphs).
QPainterPath ringPath(const CursorRing &ring);

// S(x): the quintic ease of the clamped argument.
double smooth(double x);
double clamp01(double x);
// How far triangle `part` has morphed at the pose's morph (triangle 0 first).
double partMorph(int part, double morph);

} // namespace CursorGeometry

} // namespace marl
