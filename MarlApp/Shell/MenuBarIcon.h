#pragma once

#include <QImage>

namespace marl {

// The tray icon: the logo mark in black on transparent, 18 x 16 points, optionally with a badge
// dot punched into its top right corner. Only its alpha matters (the tray colours it).
struct MenuBarIcon
{
    static QImage image(bool badge, qreal devicePixelRatio = 1.0);
};

} // namespace marl
