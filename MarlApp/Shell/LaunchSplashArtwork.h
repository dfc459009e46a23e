#pragma once

#include "Components/MarlMarkGeometry.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <vector>

class QPainter;
class QFont;
class QRadialGradient;

namespace marl {

// Where everything of one frame is, how opaque and in which colour: the painter draws it with
// paths, the scene graph with pictures of each shape made once.
struct LaunchSplashFrame
{
    QSizeF size;
    double backgroundOpacity = 0;
    struct Tile {
        QTransform transform; // from the tile's own units to the canvas
        // The same as parts: a tile (point down when flipped) at the position, turned by the
        // twist and squeezed sideways, both about the tile's origin.
        QPointF position;
        bool flipped = false;
        double twist = 0;
        double squeeze = 1;
        double opacity = 0;
        double brightness = 0;
    };
    std::vector<Tile> tiles;
    double tileScale = 1; // the tiles' size on the canvas, before squeezing
    QPointF centre;
    double glowOpacity = 0;
    struct Piece {
        int index = 0; // 0…11
        MarlMarkGeometry::Triangle points; // on the canvas, before the flight's offset
        QPointF offset;
        double opacity = 0;
        double tint = 0; // 0 slate … 1 porcelain
    };
    std::vector<Piece> pieces;
    double pieceRadius = 0;
    QRectF mark;
    double markOpacity = 0;
    QPointF wordCentre;
    double wordOpacity = 0;

    static QColor tileColour(double brightness);
    static QColor pieceColour(double tint);
};

// The launch animation, drawn frame by frame from the elapsed time and the closing progress
// (reveal, 0…1) alone: a mosaic of triangles, the mark assembled from twelve pieces, a glow, a
// ripple, the product word, and everything flying apart as it closes.
struct LaunchSplashArtwork
{
    static QColor background();
    static QColor porcelain();
    static const QPainterPath &tile();

    static LaunchSplashFrame frame(QSizeF size, double elapsed, double reveal, bool reducedMotion);
    static void draw(QPainter &painter, QSizeF size, double elapsed, double reveal, bool reducedMotion);
    static void draw(QPainter &painter, const LaunchSplashFrame &frame);
    static void mosaic(LaunchSplashFrame &frame, QPointF center, double elapsed, double reveal);
    static void assembledMark(LaunchSplashFrame &frame, const QRectF &rect, double elapsed, double opacity);
    // The product word as drawn under the mark, and the box it is drawn in around its centre.
    static QFont wordFont();
    static QString word();
    static QRectF wordBox(QPointF centre);
    static QRadialGradient glow(QPointF centre);
    static constexpr double glowRadius = 210;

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
