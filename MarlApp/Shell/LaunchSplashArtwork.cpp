#include "Shell/LaunchSplashArtwork.h"

#include "Components/Fonts.h"
#include "Components/MarlMarkGeometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace marl {

double LaunchSplashArtwork::clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

double LaunchSplashArtwork::smooth(double x)
{
    const double c = clamp01(x);
    return c * c * (3 - 2 * c);
}

double LaunchSplashArtwork::fract(double x)
{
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
    static const QPainterPath path = MarlMarkGeometry::roundedTriangle(
        {QPointF(0, -70.73), QPointF(59.81, 36), QPointF(-59.81, 36)}, 16);
    return path;
}

bool LaunchSplashTiming::shouldOpen(double elapsed, bool ready, bool reduceMotion)
{
    if (reduceMotion)
        return elapsed >= 0.45;
    return elapsed >= 4.5 || (ready && elapsed >= 2.3);
}

void LaunchSplashArtwork::draw(QPainter &painter, QSizeF size, double t, double r, bool reducedMotion)
{
    const double W = size.width();
    const double H = size.height();
    const double e = smooth(r);
    const double fade = 1 - e;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(reducedMotion ? fade : 1 - smooth(r / 0.55));
    painter.fillRect(QRectF(0, 0, W, H), background());
    painter.restore();

    const QPointF c(W * 0.5, H * 0.45);
    double m = 100;
    if (!reducedMotion) {
        mosaic(painter, size, c, t, r);
        painter.save();
        painter.setOpacity(smooth(t - 0.8) * fade);
        QRadialGradient glow(c, 210);
        glow.setColorAt(0, QColor(143, 176, 207, int(std::lround(0.12 * 255))));
        glow.setColorAt(1, QColor(143, 176, 207, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(c, 210, 210);
        painter.restore();
        m = (1 - 0.16 * e) * 142;
    }

    const double h = m * 192 / 214;
    const QRectF M(c.x() - m / 2, c.y() - h / 2, m, h);
    double A = 1;
    if (!reducedMotion) {
        assembledMark(painter, M, t, fade);
        A = smooth((t - 1.35) / (1.8 - 1.35));
    } else {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(fade);
        painter.fillPath(MarlMarkGeometry::path(M), porcelain());
        painter.restore();
    }

    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(fade * A);
    QFont font(Fonts::roundedFamily());
    font.setPixelSize(28);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(porcelain());
    const double Y = reducedMotion ? 0 : (1 - A) * 7;
    const QString word = QStringLiteral("Marl");
    const QFontMetricsF metrics(font);
    const QPointF centre(c.x(), c.y() + h / 2 + 38 + Y);
    const QRectF box(centre.x() - metrics.horizontalAdvance(word) / 2 - 2, centre.y() - metrics.height() / 2,
                     metrics.horizontalAdvance(word) + 4, metrics.height());
    painter.drawText(box, Qt::AlignCenter, word);
    painter.restore();
}

void LaunchSplashArtwork::mosaic(QPainter &painter, QSizeF size, QPointF c, double t, double r)
{
    const double W = size.width();
    const double H = size.height();
    const double side = std::max(std::sqrt(W * H / 230), 58.0);
    const double rowStep = side * 0.89;
    const double columnStep = side / 2;
    const double far = std::max(std::hypot(W * 0.5, H * 0.55), 1.0);
    const int rows = int(H / rowStep) + 1;
    const int columns = int(W / columnStep) + 1;
    const double ring = (t - 1.35) * 1.6;
    const double k = side / 119.62 * 0.94;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int row = -1; row <= rows; ++row) {
        for (int col = -1; col <= columns; ++col) {
            const double x = col * columnStep;
            const double y = row * rowStep;
            const double dx = x - c.x();
            const double dy = y - c.y();
            const double d = std::hypot(dx, dy) / far;
            const double a = smooth((t - (0.05 + 0.3 * d)) / 0.8);
            const double v = smooth((r - 0.28 * d) / 0.6);
            if (a == 0 || v >= 1)
                continue;
            const int n = row * 113 + col * 37;
            const double q = fract(std::sin(n * 127.1 + 311.7) * 43758.5453);
            const double w = std::exp(-std::pow((d - ring) / 0.13, 2));
            const double b = 0.055 * w + 0.045 * (1 - d) + 0.035 * q + 0.035;

            painter.save();
            painter.setOpacity(a * (1 - v));
            painter.translate(x + dx * (1 - a) * 0.15, y + dy * (1 - a) * 0.15 + 18 * v);
            const double angle = ((row + col) % 2 != 0 ? M_PI : 0.0) + (q - 0.5) * (1 - a);
            painter.rotate(angle * 180 / M_PI);
            painter.scale(k * (1 - v), k);
            painter.fillPath(tile(), QColor::fromRgbF(float(clamp01(0.68 * b)), float(clamp01(0.91 * b)),
                                                      float(clamp01(1.15 * b))));
            painter.restore();
        }
    }
    painter.restore();
}

void LaunchSplashArtwork::assembledMark(QPainter &painter, const QRectF &M, double t, double fade)
{
    const double s = M.width() / 214;
    const double radius = 8 * s;
    const double done = smooth((t - 1.4) * 4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (done < 1) {
        for (int k = 0; k < 3; ++k) {
            const auto &tri = MarlMarkGeometry::triangles()[k];
            const QPointF p0 = M.topLeft() + tri[0] * s;
            const QPointF p1 = M.topLeft() + tri[1] * s;
            const QPointF p2 = M.topLeft() + tri[2] * s;
            const QPointF m01 = (p0 + p1) / 2;
            const QPointF m12 = (p1 + p2) / 2;
            const QPointF m20 = (p2 + p0) / 2;
            const std::array<MarlMarkGeometry::Triangle, 4> pieces{{
                {p0, m01, m20}, {m01, p1, m12}, {m20, m12, p2}, {m01, m12, m20}}};
            const double theta = -M_PI / 2 + k * 2 * M_PI / 3;
            const double g = smooth((t - (0.8 + 0.12 * k)) / 0.55);
            const QColor colour = QColor::fromRgbF(float(0.38 + 0.565 * g), float(0.48 + 0.469 * g),
                                                   float(0.57 + 0.367 * g));
            for (int j = 0; j < 4; ++j) {
                const int n = 4 * k + j;
                const double f = smooth((t - (0.12 + 0.035 * n)) / 0.9);
                painter.save();
                painter.setOpacity(fade * (1 - done) * smooth(4 * f));
                painter.translate(std::cos(theta + 0.16 * j) * 160 * (1 - f), std::sin(theta + 0.16 * j) * 120 * (1 - f));
                painter.fillPath(MarlMarkGeometry::roundedTriangle(pieces[j], radius), colour);
                painter.restore();
            }
        }
    }
    if (done > 0) {
        painter.setOpacity(fade * done);
        painter.fillPath(MarlMarkGeometry::path(M), porcelain());
    }
    painter.restore();
}

} // namespace marl
