/*
 * Draws the mark in points on a transparent image sized in pixels: at a ratio of 2, 18 x 16 points
 * become 36 x 32 pixels.
 */
#include "Shell/MenuBarIcon.h"

#include "Components/MarlMarkGeometry.h"

#include <QPainter>

namespace marl {

QImage MenuBarIcon::image(bool badge, qreal devicePixelRatio)
{
    const QSizeF points(18, 16);
    QImage image((points * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF mark = badge ? QRectF(0, 1, 15, 13.5) : QRectF(1, 1, 16, 14);
    painter.fillPath(MarlMarkGeometry::path(mark), Qt::black);
    if (badge) {
        const double maxX = points.width();
        // Clear erases a 7-point disc first; the 4.5-point dot then drawn inside it keeps a
        // transparent ring, 1 to 1.5 points wide, between dot and mark.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(maxX - 7, 0, 7, 7));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawEllipse(QRectF(maxX - 5.5, 1.5, 4.5, 4.5));
    }
    return image;
}

} // namespace marl
