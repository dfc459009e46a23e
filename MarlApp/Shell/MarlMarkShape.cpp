/*
 * Paints the mark as an item on a Qt Quick scene. Each setter ignores an unchanged value,
 * otherwise stores the new one before it signals, so handlers read the current state, then asks
 * for a repaint; paint() later builds the outline afresh from the stored properties and the item's
 * size.
 */
#include "Shell/MarlMarkShape.h"

#include "Components/MarlMarkGeometry.h"

#include <QPainter>

namespace marl {

MarlMarkShape::MarlMarkShape(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MarlMarkShape::setParts(const QVariantList &parts)
{
    if (parts == m_parts)
        return;
    m_parts = parts;
    emit partsChanged();
    update();
}

void MarlMarkShape::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void MarlMarkShape::setStroked(bool stroked)
{
    if (stroked == m_stroked)
        return;
    m_stroked = stroked;
    emit strokedChanged();
    update();
}

void MarlMarkShape::setLineWidth(double width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    emit lineWidthChanged();
    update();
}

// The set drops repeated parts and the list's order, so 2, 0, 2 draws the same as 0, 2. An entry
// that does not convert to a number becomes 0 and so selects part 0.
void MarlMarkShape::paint(QPainter *painter)
{
    std::set<int> parts;
    for (const QVariant &part : std::as_const(m_parts))
        parts.insert(part.toInt());
    const QPainterPath path = MarlMarkGeometry::path(QRectF(0, 0, width(), height()), parts);
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_stroked) {
        QPen pen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->strokePath(path, pen);
    } else {
        painter->fillPath(path, m_color);
    }
}

} // namespace marl
