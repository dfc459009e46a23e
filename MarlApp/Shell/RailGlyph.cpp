/*
 * Paints one page icon in one colour, filled when selected and stroked otherwise. The setters
 * store a value, announce it and ask for a repaint, and paint() then picks the geometry from the
 * page name and the selected state.
 */
#include "Shell/RailGlyph.h"

#include "Components/MarlMarkGeometry.h"
#include "Shell/NavigationGlyph.h"

#include <QPainter>

namespace marl {

namespace {
// In the item's own units, not the glyph grid's: the line stays this wide at any icon size.
constexpr double kLineWidth = 1.65;
}

RailGlyph::RailGlyph(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RailGlyph::setPage(const QString &page)
{
    // An unchanged value stops here, which spares a repaint and keeps two-way bindings from
    // looping.
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
    update();
}

void RailGlyph::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    emit selectedChanged();
    update();
}

void RailGlyph::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void RailGlyph::paint(QPainter *painter)
{
    // A name that matches no page draws nothing, so the item stays blank.
    const auto page = appPageFromRaw(m_page);
    if (!page)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, width(), height());
    const QPen pen(m_color, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (*page == AppPage::home) {
        QPainterPath mark = MarlMarkGeometry::path(rect);
        // Winding keeps overlapping parts that run the same way filled, where the default even-odd
        // rule would cut holes.
        mark.setFillRule(Qt::WindingFill);
        if (m_selected)
            painter->fillPath(mark, m_color);
        else
            painter->strokePath(mark, pen);
        return;
    }
    if (m_selected)
        painter->fillPath(SelectedNavigationGlyph::path(*page, rect), m_color);
    else
        painter->strokePath(NavigationGlyph::path(*page, rect), pen);
}

} // namespace marl
