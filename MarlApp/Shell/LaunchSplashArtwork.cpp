/*
 * Works out each splash frame as plain data and paints it. frame() sets the layout and the fades,
 * lets mosaic() and assembledMark() append their shapes, and places the word last; draw() then
 * paints the result from back to front. Nothing is carried from one frame to the next, so equal
 * inputs give equal frames.
 */
#include "Shell/LaunchSplashArtwork.h"

#include "Components/Fonts.h"
#include "Components/MarlMarkGeometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace marl {

double LaunchSplashArtwork::clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

double LaunchSplashArtwork::smooth(double x)
{
    // The curve is flat at both ends, so motion starts and stops gently. Input outside 0 to 1 is
    // clamped, which lets callers pass (t - start) / duration at any time: before the start gives
    // 0, after the end gives 1. smooth(0.25) is 0.15625.
    const double c = clamp01(x);
    return c * c * (3 - 2 * c);
}

double LaunchSplashArtwork::fract(double x)
{
    // Rounding down keeps the result from 0 up to 1 for negative input too: -0.25 gives 0.75.
    return x - std::floor(x);
}

QColor LaunchSplashArtwork::background()
{
    return QColor(6, 9, 11);
}

QColor LaunchSplashArtwork::porcelain()
{
    return QColor(241, 242, 239);
}

const QPainterPath &LaunchSplashArtwork::tile()
{
    // The corners lie around the origin, so a tile turns and squeezes about its middle. The base
    // is 119.62 wide, the number mosaic() divides by to scale a tile; the two must change
    // together.
    static const QPainterPath path = MarlMarkGeometry::roundedTriangle(
        {QPointF(0, -70.73), QPointF(59.81, 36), QPointF(-59.81, 36)}, 16);
    return path;
}

// With reduced motion readiness is ignored. Otherwise a splash that is ready after 1 s still waits
// until 2.3 s, and one that never becomes ready opens at 4.5 s.
bool LaunchSplashTiming::shouldOpen(double elapsed, bool ready, bool reduceMotion)
{
    if (reduceMotion)
        return elapsed >= 0.45;
    return elapsed >= 4.5 || (ready && elapsed >= 2.3);
}

QColor LaunchSplashFrame::tileColour(double b)
{
    using A = LaunchSplashArtwork;
    // Blue is scaled by more than 1, so a brightness above about 0.87 would leave the colour range
    // without the clamp.
    return QColor::fromRgbF(float(A::clamp01(0.68 * b)), float(A::clamp01(0.91 * b)), float(A::clamp01(1.15 * b)));
}

QColor LaunchSplashFrame::pieceColour(double g)
{
    // At g = 1 this comes to porcelain(), so the pieces already have the mark's colour when the
    // whole mark replaces them. There is no clamp: g must stay within 0 to 1.
    return QColor::fromRgbF(float(0.38 + 0.565 * g), float(0.48 + 0.469 * g), float(0.57 + 0.367 * g));
}

QFont LaunchSplashArtwork::wordFont()
{
    QFont font(Fonts::roundedFamily());
    font.setPixelSize(28);
    font.setWeight(QFont::DemiBold);
    return font;
}

QString LaunchSplashArtwork::word()
{
    return QStringLiteral("Marl");
}

QRectF LaunchSplashArtwork::wordBox(QPointF centre)
{
    const QFontMetricsF metrics(wordFont());
    const double advance = metrics.horizontalAdvance(word());
    return QRectF(centre.x() - advance / 2 - 2, centre.y() - metrics.height() / 2, advance + 4, metrics.height());
}

QRadialGradient LaunchSplashArtwork::glow(QPointF centre)
{
    QRadialGradient glow(centre, glowRadius);
    glow.setColorAt(0, QColor(143, 176, 207, int(std::lround(0.12 * 255))));
    glow.setColorAt(1, QColor(143, 176, 207, 0));
    return glow;
}

LaunchSplashFrame LaunchSplashArtwork::frame(QSizeF size, double t, double r, bool reducedMotion)
{
    LaunchSplashFrame f;
    // mosaic() reads the size from the frame, so it is set before that call.
    f.size = size;
    const double W = size.width();
    const double H = size.height();
    const double e = smooth(r);
    const double fade = 1 - e;
    // The background is gone at r = 0.55, when the mark and the word still have about 0.43 of
    // their opacity.
    f.backgroundOpacity = reducedMotion ? fade : 1 - smooth(r / 0.55);

    const QPointF c(W * 0.5, H * 0.45);
    f.centre = c;
    double m = 100;
    if (!reducedMotion) {
        mosaic(f, c, t, r);
        f.glowOpacity = smooth(t - 0.8) * fade;
        // The mark shrinks from 142 to about 119 wide while closing; with reduced motion it keeps
        // its width of 100.
        m = (1 - 0.16 * e) * 142;
    }

    const double h = m * 192 / 214;
    f.mark = QRectF(c.x() - m / 2, c.y() - h / 2, m, h);
    double A = 1;
    if (!reducedMotion) {
        assembledMark(f, f.mark, t, fade);
        // The word fades in between 1.35 s and 1.8 s, rising its last 7 units as it does. With
        // reduced motion A stays 1, so the word is in place from the first frame.
        A = smooth((t - 1.35) / (1.8 - 1.35));
    } else {
        f.markOpacity = fade;
    }
    f.wordOpacity = fade * A;
    const double Y = reducedMotion ? 0 : (1 - A) * 7;
    f.wordCentre = QPointF(c.x(), c.y() + h / 2 + 38 + Y);
    return f;
}

void LaunchSplashArtwork::draw(QPainter &painter, QSizeF size, double t, double r, bool reducedMotion)
{
    draw(painter, frame(size, t, r, reducedMotion));
}

void LaunchSplashArtwork::draw(QPainter &painter, const LaunchSplashFrame &f)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // setOpacity() replaces the earlier value instead of multiplying it, so each layer sets its
    // own.
    painter.setOpacity(f.backgroundOpacity);
    painter.fillRect(QRectF(QPointF(), f.size), background());

    for (const LaunchSplashFrame::Tile &tile : f.tiles) {
        painter.save();
        painter.setOpacity(tile.opacity);
        // Combined with the current transform, so a scale or offset set by the caller still
        // applies.
        painter.setTransform(tile.transform, true);
        painter.fillPath(LaunchSplashArtwork::tile(), LaunchSplashFrame::tileColour(tile.brightness));
        painter.restore();
    }
    if (f.glowOpacity > 0) {
        painter.setOpacity(f.glowOpacity);
        painter.setBrush(glow(f.centre));
        painter.drawEllipse(f.centre, glowRadius, glowRadius);
    }
    for (const LaunchSplashFrame::Piece &piece : f.pieces) {
        painter.setOpacity(piece.opacity);
        painter.fillPath(MarlMarkGeometry::roundedTriangle(piece.points, f.pieceRadius).translated(piece.offset),
                         LaunchSplashFrame::pieceColour(piece.tint));
    }
    if (f.markOpacity > 0) {
        painter.setOpacity(f.markOpacity);
        painter.fillPath(MarlMarkGeometry::path(f.mark), porcelain());
    }

    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(f.wordOpacity);
    painter.setFont(wordFont());
    painter.setPen(porcelain());
    painter.drawText(wordBox(f.wordCentre), Qt::AlignCenter, word());
    painter.restore();
}

void LaunchSplashArtwork::mosaic(LaunchSplashFrame &f, QPointF c, double t, double r)
{
    const double W = f.size.width();
    const double H = f.size.height();
    // The side grows with the canvas area, which keeps the number of tiles at roughly 500 on large
    // canvases. At 1280 by 800 it is about 66.7; below about 774,000 square units the minimum of
    // 58 holds and fewer tiles are made.
    const double side = std::max(std::sqrt(W * H / 230), 58.0);
    const double rowStep = side * 0.89;
    const double columnStep = side / 2;
    // The distance from the centre, at 45% of the height, to a bottom corner, so d is 1 there. The
    // minimum of 1 avoids dividing by zero on an empty canvas.
    const double far = std::max(std::hypot(W * 0.5, H * 0.55), 1.0);
    const int rows = int(H / rowStep) + 1;
    const int columns = int(W / columnStep) + 1;
    // The ripple's radius in units of d: it leaves the centre at 1.35 s and reaches d = 1 at 1.975
    // s.
    const double ring = (t - 1.35) * 1.6;
    const double k = side / 119.62 * 0.94;
    f.tileScale = k;

    // Rows and columns start one step outside the canvas and run past the far edge, so that no gap
    // shows at the borders.
    for (int row = -1; row <= rows; ++row) {
        for (int col = -1; col <= columns; ++col) {
            const double x = col * columnStep;
            const double y = row * rowStep;
            const double dx = x - c.x();
            const double dy = y - c.y();
            const double d = std::hypot(dx, dy) / far;
            // Tiles appear from the centre outwards: at d = 0 from 0.05 s to 0.85 s, at d = 1 from
            // 0.35 s to 1.15 s.
            const double a = smooth((t - (0.05 + 0.3 * d)) / 0.8);
            // Closing follows the same order: the centre goes between r = 0 and 0.6, d = 1 between
            // 0.28 and 0.88.
            const double v = smooth((r - 0.28 * d) / 0.6);
            if (a == 0 || v >= 1)
                continue;
            const int n = row * 113 + col * 37;
            // A scattered value that depends on row and column alone, so a tile keeps its shade
            // and twist from frame to frame instead of flickering.
            const double q = fract(std::sin(n * 127.1 + 311.7) * 43758.5453);
            const double w = std::exp(-std::pow((d - ring) / 0.13, 2));
            LaunchSplashFrame::Tile tile;
            tile.brightness = 0.055 * w + 0.045 * (1 - d) + 0.035 * q + 0.035;
            tile.opacity = a * (1 - v);
            // Neighbours alternate so that their slopes interlock. Comparing with 0 matters, as
            // the remainder is -1 for a negative odd sum.
            tile.flipped = (row + col) % 2 != 0;
            tile.twist = (q - 0.5) * (1 - a);
            tile.squeeze = 1 - v;
            tile.position = QPointF(x + dx * (1 - a) * 0.15, y + dy * (1 - a) * 0.15 + 18 * v);
            const double angle = (tile.flipped ? M_PI : 0.0) + tile.twist;
            // QTransform applies the last call first: a tile is scaled, then turned, then moved,
            // so the squeeze runs along its own base.
            tile.transform.translate(tile.position.x(), tile.position.y());
            tile.transform.rotateRadians(angle);
            tile.transform.scale(k * (1 - v), k);
            f.tiles.push_back(tile);
        }
    }
}

void LaunchSplashArtwork::assembledMark(LaunchSplashFrame &f, const QRectF &M, double t, double fade)
{
    const double s = M.width() / 214;
    f.pieceRadius = 8 * s;
    // Runs from 1.4 s to 1.65 s, fading the pieces out as the solid mark fades in; after that no
    // pieces are made.
    const double done = smooth((t - 1.4) * 4);
    if (done < 1) {
        for (int k = 0; k < 3; ++k) {
            const auto &tri = MarlMarkGeometry::triangles()[k];
            const QPointF p0 = M.topLeft() + tri[0] * s;
            const QPointF p1 = M.topLeft() + tri[1] * s;
            const QPointF p2 = M.topLeft() + tri[2] * s;
            const QPointF m01 = (p0 + p1) / 2;
            const QPointF m12 = (p1 + p2) / 2;
            const QPointF m20 = (p2 + p0) / 2;
            // The midpoints cut each triangle into three corner pieces and a middle one, which
            // together cover it exactly.
            const std::array<MarlMarkGeometry::Triangle, 4> pieces{{
                {p0, m01, m20}, {m01, p1, m12}, {m20, m12, p2}, {m01, m12, m20}}};
            // The three triangles' pieces come from directions 120 degrees apart, starting
            // straight up.
            const double theta = -M_PI / 2 + k * 2 * M_PI / 3;
            const double g = smooth((t - (0.8 + 0.12 * k)) / 0.55);
            for (int j = 0; j < 4; ++j) {
                const int n = 4 * k + j;
                // Pieces set off 0.035 s apart: the first lands at 1.02 s, the last at 1.405 s,
                // just as the solid mark begins to show.
                const double flight = smooth((t - (0.12 + 0.035 * n)) / 0.9);
                LaunchSplashFrame::Piece piece;
                piece.index = n;
                piece.points = pieces[j];
                piece.offset = QPointF(std::cos(theta + 0.16 * j) * 160 * (1 - flight),
                                       std::sin(theta + 0.16 * j) * 120 * (1 - flight));
                piece.opacity = fade * (1 - done) * smooth(4 * flight);
                piece.tint = g;
                // Pieces not yet visible are left out, so a piece is known by its index, not by
                // its position in the list.
                if (piece.opacity > 0)
                    f.pieces.push_back(piece);
            }
        }
    }
    f.markOpacity = done > 0 ? fade * done : 0;
}

} // namespace marl
