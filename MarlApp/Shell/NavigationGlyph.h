#pragma once

#include "AppModel/AppPage.h"

#include <QPainterPath>
#include <QRectF>

namespace marl {

// The rail's page icons, drawn in code on a 24-unit grid and scaled into a rectangle (each axis
// on its own). The outline form is stroked, the solid form filled with the even-odd rule.
struct NavigationGlyph
{
    static QPainterPath path(AppPage page, const QRectF &rect);
    static QPainterPath grid(AppPage page);
};

struct SelectedNavigationGlyph
{
    static QPainterPath path(AppPage page, const QRectF &rect);
    static QPainterPath grid(AppPage page);
};

QPainterPath scaleGlyph(const QPainterPath &grid, const QRectF &rect);

} // namespace marl
