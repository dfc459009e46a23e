#pragma once

#include "ComputerHost/CursorPose.h"

#include <QColor>

class QPainter;

namespace marl {

// Draws a cursor pose: the ring, then the three triangles (the top one last) with a soft shadow
// each, and a glow cast once by the whole mark. The painter's transform maps box points to device
// pixels; glow and shadows come from a blurred offscreen copy at that resolution.
namespace CursorRenderer {

QColor ink();
QColor amber();
QColor danger();
QColor accent();
// The body colour of a triangle: in the pointer form the lower arrowheads are a little lighter.
QColor color(CursorFill fill, int part, double morph);

enum class Effects {
    full, // glow and shadows (a composited screen)
    none, // solid shapes only (a window shaped to the mark's outline)
};
void draw(const CursorPose &pose, QPainter &painter, Effects effects = Effects::full);

// The blurred alpha of a shape, as the glow and the shadows use it: a Gaussian of about
// `radius` device pixels, done as three box passes. Exposed for tests.
void blurAlpha(uchar *alpha, int width, int height, int stride, double radius);

} // namespace CursorRenderer

} // namespace marl
