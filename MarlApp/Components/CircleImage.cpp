/*
 * Loads the picture when its source is set and keeps it decoded, so that paint() only has to clip
 * and scale it.
 */
#include "Components/CircleImage.h"

#include <QPainter>
#include <QPainterPath>

namespace marl {

CircleImage::CircleImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CircleImage::setSource(const QUrl &source)
{
    // Setting the same URL again does not reread a file that has changed on disk.
    if (source == m_source)
        return;
    m_source = source;
    // Only pictures the application saved itself: local files and resources, never the network.
    const QString path = source.isLocalFile() ? source.toLocalFile()
        : source.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + source.path() : QString();
    // A refused or unreadable source leaves a null image, for which paint() draws nothing.
    m_image = path.isEmpty() ? QImage() : QImage(path);
    emit sourceChanged();
    update();
}

void CircleImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF target(0, 0, width(), height());
    QPainterPath circle;
    circle.addEllipse(target);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(circle);
    // Fill: scale so the shorter side covers the circle, centred.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    // A 200x100 picture in a 50x50 item scales to 100x50 and starts at x = 25 - 50 = -25; the clip
    // cuts off both ends.
    const QRectF drawn(target.center().x() - scaled.width() / 2, target.center().y() - scaled.height() / 2,
                       scaled.width(), scaled.height());
    painter->drawImage(drawn, m_image);
}

} // namespace marl
