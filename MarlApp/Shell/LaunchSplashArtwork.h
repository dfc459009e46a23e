#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace marl {

// The launch animation, drawn frame by frame from the elapsed time and the closing progress
// (reveal, 0…1) alone: a mosaic of triangles, the mark assembled from twelve pieces, a glow, a
// ripple, the product word, and everything flying apart as it closes.
struct LaunchSplashArtwork
{
    static QColor background();
    static QColor porcelain();
    static const QPainterPath &tile();

    static void draw(QPainter &painter, QSizeF size, double elapsed, double reveal, bool reducedMotion);
    static void mosaic(QPainter &painter, QSizeF size, QPointF center, double elapsed, double reveal);
    static void assembledMark(QPainter &painter, const QRectF &rect, double elapsed, double opacity);

    static double clamp01(double x);
    static double smooth(double x);
    static double fract(double x);
};

// When the splash starts closing and when it is done, from the time since it appeared.
struct LaunchSplashTiming
{
    // Seconds since the splash appeared at which closing begins, given what is known now;
    // nullopt while it should keep going.
    static bool shouldOpen(double elapsed, bool ready, bool reduceMotion);
    static double closingDuration(bool reduceMotion) { return reduceMotion ? 0.2 : 0.7; }
};

} // namespace marl
