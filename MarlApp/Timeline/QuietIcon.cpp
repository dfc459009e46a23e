/*
 * Paints two small stroked shapes: a three-point chevron chosen by name, and the arc of a progress
 * ring. For the chevron, paint() takes its points from path() and its pen width from
 * strokeWidth(), both derived from the item's current size. Setters repaint only on a real change.
 */
#include "Timeline/QuietIcon.h"

#include "Timeline/Pebble.h"

#include <QPainter>

#include <array>

namespace marl {

QuietIcon::QuietIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The stroke is derived from the width, so a new width must also notify bindings on
    // strokeWidth.
    connect(this, &QQuickItem::widthChanged, this, &QuietIcon::strokeWidthChanged);
}

void QuietIcon::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    update();
}

void QuietIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

qreal QuietIcon::strokeWidth() const
{
    // An item 12 wide gets a stroke of 0.75. Height plays no part, even where the grid is
    // stretched unevenly.
    return Pebble::iconStrokeWidth(width());
}

QPainterPath QuietIcon::path(const QString &name, const QRectF &rect)
{
    using Points = std::array<QPointF, 3>;
    Points points;
    if (name == QLatin1String("down"))
        points = {QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)};
    else if (name == QLatin1String("back"))
        points = {QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)};
    else if (name == QLatin1String("arrow"))
        points = {QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)};
    else
        return {};
    // Scales each axis by itself and adds the rectangle's origin: in a 12 by 12 rectangle at 0,0
    // the grid point (7, 10) lands on (3.5, 5).
    const auto map = [&](const QPointF &p) {
        return QPointF(rect.x() + p.x() * rect.width() / 24.0, rect.y() + p.y() * rect.height() / 24.0);
    };
    QPainterPath path(map(points[0]));
    path.lineTo(map(points[1]));
    path.lineTo(map(points[2]));
    return path;
}

void QuietIcon::paint(QPainter *painter)
{
    const QPainterPath p = path(m_name, QRectF(0, 0, width(), height()));
    // An unknown name gives an empty path and leaves the item blank.
    if (p.isEmpty())
        return;
    QPen pen(m_color, strokeWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(p);
}

TodoRingArc::TodoRingArc(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TodoRingArc::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

// drawArc counts in sixteenths of a degree, hence the factors of 16 on the start and the span.
void TodoRingArc::paint(QPainter *painter)
{
    constexpr qreal line = 1.5;
    // A pen is centred on its path, so half the stroke is taken off each side. In an item of 16
    // the circle runs from 0.75 to 15.25 and its outer edge just meets the bounds.
    const QRectF circle = QRectF(0, 0, width(), height()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    // Flat caps end the arc exactly at its angles; round ones would lengthen it by half a stroke
    // at each end.
    QPen pen(m_color, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    // A quarter of the circle across its top: from 45 to 135 degrees, counter-clockwise.
    painter->drawArc(circle, 45 * 16, 90 * 16);
}

} // namespace marl
