#include "ComputerHost/CursorRenderer.h"

#include "ComputerHost/CursorGeometry.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace marl::CursorRenderer {

namespace {

// One box pass of width 2r + 1 over a line of n samples `step` apart (outside is transparent).
// One box pass along a line of the float buffer (mass kept: the passes stay in floats until the end).
void boxLine(float *data, int n, int step, int r, std::vector<float> &line)
{
    line.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        line[size_t(i)] = data[qsizetype(i) * step];
    const float width = float(2 * r + 1);
    float sum = 0;
    for (int i = 0; i <= std::min(r, n - 1); ++i)
        sum += line[size_t(i)];
    for (int i = 0; i < n; ++i) {
        data[qsizetype(i) * step] = sum / width;
        const int add = i + r + 1;
        const int drop = i - r;
        if (add < n)
            sum += line[size_t(add)];
        if (drop >= 0)
            sum -= line[size_t(drop)];
    }
}

// The box radius of three passes that make a Gaussian of sigma radius / 2.
int boxRadius(double radius)
{
    const double sigma = radius / 2;
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    return std::max(1, int(std::lround((ideal - 1) / 2)));
}

QColor glowColour(CursorFill fill)
{
    switch (fill) {
    case CursorFill::danger: return danger();
    case CursorFill::amber: return amber();
    case CursorFill::ink: return accent();
    }
    return accent();
}

void drawRing(const CursorPose &pose, QPainter &painter)
{
    if (!pose.ring || pose.ring->opacity <= 0.001)
        return;
    painter.save();
    QColor stroke = accent();
    stroke.setAlphaF(float(std::min(pose.ring->opacity, 1.0)));
    QPen pen(stroke, 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(CursorGeometry::ringPath(*pose.ring));
    painter.restore();
}

} // namespace

QColor ink()
{
    static const QColor c = QColor::fromRgb(89, 116, 142);
    return c;
}

QColor amber()
{
    static const QColor c = QColor::fromRgb(224, 162, 78);
    return c;
}

QColor danger()
{
    static const QColor c = QColor::fromRgb(242, 139, 130);
    return c;
}

QColor accent()
{
    static const QColor c = QColor::fromRgb(143, 176, 207);
    return c;
}

QColor color(CursorFill fill, int part, double morph)
{
    const QColor base = fill == CursorFill::amber ? amber() : fill == CursorFill::danger ? danger() : ink();
    const double lift = 0.09 * part * CursorGeometry::smooth(CursorGeometry::partMorph(part, morph));
    if (lift <= 0)
        return base;
    return QColor::fromRgbF(float(std::min(base.redF() + lift, 1.0)), float(std::min(base.greenF() + lift, 1.0)),
                            float(std::min(base.blueF() + lift, 1.0)), base.alphaF());
}

void blurAlpha(uchar *alpha, int width, int height, int stride, double radius)
{
    if (radius <= 0 || width <= 0 || height <= 0)
        return;
    // A Gaussian of sigma radius / 2, as three box passes of one width.
    const int r = boxRadius(radius);
    // Eight bits per pass would round the faint edge away; the passes run in floats.
    std::vector<float> buffer(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer[size_t(y) * size_t(width) + size_t(x)] = alpha[qsizetype(y) * stride + x];
    std::vector<float> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            boxLine(buffer.data() + qsizetype(y) * width, width, 1, r, line);
        for (int x = 0; x < width; ++x)
            boxLine(buffer.data() + x, height, width, r, line);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha[qsizetype(y) * stride + x] =
                uchar(std::clamp(std::lround(buffer[size_t(y) * size_t(width) + size_t(x)]), 0L, 255L));
}

void draw(const CursorPose &pose, QPainter &painter, Effects effects)
{
    if (!pose.visible)
        return;
    drawRing(pose, painter);
    constexpr std::array<int, 3> order{2, 1, 0}; // the top triangle last, above the others

    if (effects == Effects::none) {
        painter.save();
        painter.setPen(Qt::NoPen);
        for (int i : order) {
            const double opacity = pose.opacity * pose.parts[size_t(i)].opacity;
            if (opacity <= 0.001)
                continue;
            painter.setOpacity(opacity);
            painter.fillPath(CursorGeometry::path(i, pose), color(pose.fill, i, pose.morph));
        }
        painter.restore();
        return;
    }

    const QTransform device = painter.deviceTransform();
    const double k = std::hypot(device.m21(), device.m22()); // device pixels per point
    const QPointF shadowOffset(device.m21(), device.m22());   // one point down, in device pixels
    std::array<QPainterPath, 3> paths;
    QRectF bounds;
    for (int i : order) {
        if (pose.opacity * pose.parts[size_t(i)].opacity <= 0.001)
            continue;
        paths[size_t(i)] = device.map(CursorGeometry::path(i, pose));
        bounds = bounds.united(paths[size_t(i)].boundingRect());
    }
    if (bounds.isEmpty())
        return;
    // Room for the glow (three sigmas) around the body.
    const double margin = std::ceil(15 * k) + 2;
    QRect area = bounds.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    if (QPaintDevice *target = painter.device())
        area &= QRect(0, 0, int(target->width() * target->devicePixelRatioF()), int(target->height() * target->devicePixelRatioF()));
    if (area.isEmpty())
        return;
    const QPointF corner = area.topLeft();

    const int shadowReach = 3 * boxRadius(2 * k) + 2;

    // The body with each triangle's shadow under it, at device resolution.
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QImage mask(area.size(), QImage::Format_Alpha8);
    {
        QPainter body(&layer);
        body.setRenderHint(QPainter::Antialiasing);
        body.translate(-corner);
        for (int i : order) {
            const double partOpacity = pose.parts[size_t(i)].opacity;
            if (paths[size_t(i)].isEmpty())
                continue;
            mask.fill(0);
            {
                QPainter m(&mask);
                m.setRenderHint(QPainter::Antialiasing);
                m.translate(-corner + shadowOffset);
                m.fillPath(paths[size_t(i)], Qt::black);
            }
            // Only the triangle and the reach of its blur: the rest of the mask stays clear.
            const QRect shadow = (paths[size_t(i)].boundingRect().translated(shadowOffset - corner).toAlignedRect()
                                  .adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach))
                                 & mask.rect();
            if (shadow.isEmpty())
                continue;
            const qsizetype stride = mask.bytesPerLine();
            blurAlpha(mask.bits() + qsizetype(shadow.y()) * stride + shadow.x(), shadow.width(), shadow.height(), int(stride),
                      2 * k);
            body.setOpacity(0.18 * partOpacity);
            body.drawImage(corner + QPointF(shadow.topLeft()),
                           mask.copy(shadow).convertToFormat(QImage::Format_ARGB32_Premultiplied));
            body.setOpacity(partOpacity);
            body.fillPath(paths[size_t(i)], color(pose.fill, i, pose.morph));
        }
    }

    // The glow: the body's alpha blurred and tinted, cast once under the whole mark. It is soft,
    // so it is blurred at half the resolution (a quarter of the work) and read back bilinearly.
    const int halfWidth = (layer.width() + 1) / 2;
    const int halfHeight = (layer.height() + 1) / 2;
    std::vector<uchar> half(size_t(halfWidth) * size_t(halfHeight));
    for (int y = 0; y < halfHeight; ++y) {
        const QRgb *row0 = reinterpret_cast<const QRgb *>(layer.constScanLine(2 * y));
        const QRgb *row1 = reinterpret_cast<const QRgb *>(layer.constScanLine(std::min(2 * y + 1, layer.height() - 1)));
        for (int x = 0; x < halfWidth; ++x) {
            const int x1 = std::min(2 * x + 1, layer.width() - 1);
            const int sum = qAlpha(row0[2 * x]) + qAlpha(row0[x1]) + qAlpha(row1[2 * x]) + qAlpha(row1[x1]);
            half[size_t(y) * size_t(halfWidth) + size_t(x)] = uchar((sum + 2) / 4);
        }
    }
    blurAlpha(half.data(), halfWidth, halfHeight, halfWidth, 5 * k);
    QImage glow(area.size(), QImage::Format_ARGB32_Premultiplied);
    const QColor tint = glowColour(pose.fill);
    // Half-resolution sample positions of the full-resolution columns: index and weight.
    std::vector<std::pair<int, int>> columns(size_t(glow.width()));
    for (int x = 0; x < glow.width(); ++x) {
        const int at = std::clamp(2 * x - 1, 0, 4 * (halfWidth - 1)); // (x + 0.5) / 2 - 0.5, in quarters
        columns[size_t(x)] = {at / 4, (at % 4) * 64};
    }
    for (int y = 0; y < glow.height(); ++y) {
        const int at = std::clamp(2 * y - 1, 0, 4 * (halfHeight - 1));
        const uchar *top = half.data() + qsizetype(at / 4) * halfWidth;
        const uchar *bottom = top + (at / 4 + 1 < halfHeight ? halfWidth : 0);
        const int wy = (at % 4) * 64;
        QRgb *dst = reinterpret_cast<QRgb *>(glow.scanLine(y));
        for (int x = 0; x < glow.width(); ++x) {
            const auto [i, wx] = columns[size_t(x)];
            const int j = std::min(i + 1, halfWidth - 1);
            const int upper = top[i] * (256 - wx) + top[j] * wx;
            const int lower = bottom[i] * (256 - wx) + bottom[j] * wx;
            const int value = (upper * (256 - wy) + lower * wy + (1 << 15)) >> 16;
            const int a = value * 140 / 255; // 0.55
            dst[x] = qRgba(tint.red() * a / 255, tint.green() * a / 255, tint.blue() * a / 255, a);
        }
    }

    painter.save();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.setOpacity(painter.opacity() * pose.opacity);
    painter.drawImage(corner, glow);
    painter.drawImage(corner, layer);
    painter.restore();
}

} // namespace marl::CursorRenderer
