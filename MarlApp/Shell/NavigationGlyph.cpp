/*
 * Builds the icon of each page as a vector path on a grid of 24 by 24 units and maps it to the
 * rectangle asked for. NavigationGlyph gives thin lines that have no width of their own, while
 * SelectedNavigationGlyph gives a solid version meant to be filled. The solid one turns its finer
 * lines into outlines and merges them with the body under the odd-even rule, so a line inside the
 * body becomes a gap and a line outside it is painted.
 */
#include "Shell/NavigationGlyph.h"

#include <QPainterPathStroker>
#include <QTransform>

namespace marl {

namespace {

using P = QPointF;

// Shared by both versions of the icon. The last two points form an open line, which encloses no
// area: it shows when the path is stroked but adds nothing when it is filled.
QPainterPath outlineProjects()
{
    QPainterPath p;
    p.moveTo(3, 8);
    p.lineTo(3, 6.5);
    p.quadTo(P(3, 4), P(5.5, 4));
    p.lineTo(9, 4);
    p.lineTo(11.5, 6.5);
    p.lineTo(18.5, 6.5);
    p.quadTo(P(21, 6.5), P(21, 9));
    p.lineTo(21, 17.5);
    p.quadTo(P(21, 20), P(18.5, 20));
    p.lineTo(5.5, 20);
    p.quadTo(P(3, 20), P(3, 17.5));
    p.closeSubpath();
    p.moveTo(3, 9.5);
    p.lineTo(21, 9.5);
    return p;
}

// Turns a line into a fillable outline 1.5 grid units wide. simplified() merges the places where
// the stroke overlaps itself, which the odd-even rule would otherwise leave as holes.
QPainterPath strokeOutline(const QPainterPath &path, Qt::PenJoinStyle join)
{
    QPainterPathStroker stroker;
    stroker.setWidth(1.5);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(join);
    stroker.setMiterLimit(10);
    return stroker.createStroke(path).simplified();
}

} // namespace

// Points are scaled first and moved second, the reverse of the order of the calls. With a
// rectangle at (10, 20) of 48 x 48, the point (3, 8) lands on (16, 36). Width and height scale
// separately, so a rectangle that is not square stretches the icon.
QPainterPath scaleGlyph(const QPainterPath &grid, const QRectF &rect)
{
    QTransform t;
    t.translate(rect.x(), rect.y());
    t.scale(rect.width() / 24.0, rect.height() / 24.0);
    return t.map(grid);
}

QPainterPath NavigationGlyph::grid(AppPage page)
{
    QPainterPath p;
    switch (page) {
    case AppPage::home:
        p.moveTo(3, 10);
        p.lineTo(10.5, 3.8);
        p.quadTo(P(12, 2.5), P(13.5, 3.8));
        p.lineTo(21, 10);
        p.moveTo(5.5, 9);
        p.lineTo(5.5, 18.5);
        p.quadTo(P(5.5, 20.5), P(7.5, 20.5));
        p.lineTo(9.5, 20.5);
        p.lineTo(9.5, 14);
        p.lineTo(14.5, 14);
        p.lineTo(14.5, 20.5);
        p.lineTo(16.5, 20.5);
        p.quadTo(P(18.5, 20.5), P(18.5, 18.5));
        p.lineTo(18.5, 9);
        break;
    case AppPage::timeline:
        p.addEllipse(QRectF(3.5, 4, 5, 5));
        p.addEllipse(QRectF(3.5, 15, 5, 5));
        // Runs from the bottom of the upper circle, 4 + 5 = 9, to the top of the lower one at 15,
        // on their shared centre x of 6; it has to follow if the circles move.
        p.moveTo(6, 9);
        p.lineTo(6, 15);
        p.moveTo(12, 6.5);
        p.lineTo(20.5, 6.5);
        p.moveTo(12, 17.5);
        p.lineTo(18, 17.5);
        break;
    case AppPage::meetings:
        p.addRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        p.moveTo(5.5, 11);
        p.cubicTo(P(5.5, 14.8), P(8.4, 17.5), P(12, 17.5));
        p.cubicTo(P(15.6, 17.5), P(18.5, 14.8), P(18.5, 11));
        p.moveTo(12, 17.5);
        p.lineTo(12, 21);
        break;
    case AppPage::sessions:
        p.addRoundedRect(QRectF(3, 6, 16, 14), 2.5, 2.5);
        p.moveTo(7, 3);
        p.lineTo(18, 3);
        p.quadTo(P(21, 3), P(21, 6));
        p.lineTo(21, 15);
        p.moveTo(7, 10);
        p.lineTo(9.5, 12.5);
        p.lineTo(7, 15);
        p.moveTo(12, 15);
        p.lineTo(15, 15);
        break;
    case AppPage::projects:
        p = outlineProjects();
        break;
    case AppPage::awake:
        p.moveTo(4.5, 16);
        p.lineTo(4.5, 6);
        p.quadTo(P(4.5, 4), P(6.5, 4));
        p.lineTo(17.5, 4);
        p.quadTo(P(19.5, 4), P(19.5, 6));
        p.lineTo(19.5, 16);
        p.moveTo(2.5, 17);
        p.lineTo(21.5, 17);
        p.lineTo(20, 19.5);
        p.lineTo(4, 19.5);
        p.closeSubpath();
        break;
    case AppPage::profile:
        p.addEllipse(QRectF(8, 3.5, 8, 8));
        p.moveTo(4.5, 20.5);
        p.lineTo(4.5, 19);
        p.cubicTo(P(4.5, 16.5), P(6.5, 14.5), P(9, 14.5));
        p.lineTo(15, 14.5);
        p.cubicTo(P(17.5, 14.5), P(19.5, 16.5), P(19.5, 19));
        p.lineTo(19.5, 20.5);
        break;
    }
    return p;
}

QPainterPath NavigationGlyph::path(AppPage page, const QRectF &rect)
{
    return scaleGlyph(grid(page), rect);
}

// Sorts each icon into a filled body and two sets of lines, which differ only in how their corners
// are joined. Line widths are fixed here in grid units, so they grow with the icon: 1.5 units
// become 3 in a 48-unit rectangle.
QPainterPath SelectedNavigationGlyph::grid(AppPage page)
{
    QPainterPath solid;
    QPainterPath titleBar;
    QPainterPath details;
    switch (page) {
    case AppPage::home:
        solid.moveTo(2.5, 10);
        solid.lineTo(10.5, 3.3);
        solid.quadTo(P(12, 2), P(13.5, 3.3));
        solid.lineTo(21.5, 10);
        solid.lineTo(19.3, 10);
        solid.lineTo(19.3, 19);
        solid.quadTo(P(19.3, 21), P(17, 21));
        solid.lineTo(14.5, 21);
        // The opening between x 9.5 and 14.5 is part of the outline itself, so this icon needs no
        // line to cut it out.
        solid.lineTo(14.5, 14);
        solid.lineTo(9.5, 14);
        solid.lineTo(9.5, 21);
        solid.lineTo(7, 21);
        solid.quadTo(P(4.7, 21), P(4.7, 19));
        solid.lineTo(4.7, 10);
        solid.closeSubpath();
        break;
    case AppPage::timeline:
        solid.addEllipse(QRectF(2.8, 3.3, 6.4, 6.4));
        solid.addEllipse(QRectF(2.8, 14.3, 6.4, 6.4));
        details.moveTo(6, 9.5);
        details.lineTo(6, 14.5);
        details.moveTo(12, 6.5);
        details.lineTo(20.5, 6.5);
        details.moveTo(12, 17.5);
        details.lineTo(18, 17.5);
        break;
    case AppPage::meetings:
        solid.addRoundedRect(QRectF(8.3, 2.3, 7.4, 12.4), 3.7, 3.7);
        details.moveTo(5.5, 11);
        details.cubicTo(P(5.5, 14.8), P(8.4, 17.5), P(12, 17.5));
        details.cubicTo(P(15.6, 17.5), P(18.5, 14.8), P(18.5, 11));
        details.moveTo(12, 17.5);
        details.lineTo(12, 21);
        break;
    case AppPage::sessions:
        solid.addRoundedRect(QRectF(2.3, 5.5, 17.4, 15.2), 3, 3);
        // Stays clear of the body, so it is painted rather than cut: its inner edge is at x 22 -
        // 0.75 = 21.25, the body's right edge at 19.7.
        titleBar.moveTo(7, 2.5);
        titleBar.lineTo(18, 2.5);
        titleBar.quadTo(P(22, 2.5), P(22, 6));
        titleBar.lineTo(22, 15);
        details.moveTo(7, 10);
        details.lineTo(9.5, 12.5);
        details.lineTo(7, 15);
        details.moveTo(12, 15);
        details.lineTo(15, 15);
        break;
    case AppPage::projects:
        solid = outlineProjects();
        // Cuts a slit through the body. The round caps reach from x 4.25 to 19.75, which leaves
        // 1.25 units of body at either side to hold the two halves together.
        details.moveTo(5, 9.5);
        details.lineTo(19, 9.5);
        break;
    case AppPage::awake:
        solid.addRoundedRect(QRectF(3.8, 3.3, 16.4, 12.7), 2.5, 2.5);
        // The upper shape ends at y 16, so one clear unit separates the two.
        solid.moveTo(2, 17);
        solid.lineTo(22, 17);
        solid.lineTo(20, 20.2);
        solid.lineTo(4, 20.2);
        solid.closeSubpath();
        break;
    case AppPage::profile:
        break; // the rail shows the account picture instead
    }
    QPainterPath result = solid;
    if (!titleBar.isEmpty())
        result.addPath(strokeOutline(titleBar, Qt::MiterJoin));
    if (!details.isEmpty())
        result.addPath(strokeOutline(details, Qt::RoundJoin));
    // An area covered by both body and line counts twice and stays empty. With a winding fill, the
    // result would depend on the direction of each outline and the gaps could close.
    result.setFillRule(Qt::OddEvenFill);
    return result;
}

QPainterPath SelectedNavigationGlyph::path(AppPage page, const QRectF &rect)
{
    QPainterPath p = scaleGlyph(grid(page), rect);
    p.setFillRule(Qt::OddEvenFill);
    return p;
}

} // namespace marl
