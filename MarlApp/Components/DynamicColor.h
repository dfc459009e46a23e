#pragma once

#include "Appearance/SystemAppearance.h"

#include <QColor>

#include <cstdint>

namespace marl {

// One palette colour: a light and a dark sRGB value, each with its own opacity.
struct DynamicColor
{
    std::uint32_t light = 0;
    double lightAlpha = 1.0;
    std::uint32_t dark = 0;
    double darkAlpha = 1.0;

    QColor resolve(Appearance appearance) const
    {
        const bool isDark = appearance == Appearance::dark;
        const std::uint32_t rgb = isDark ? dark : light;
        return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                                float((rgb & 0xFF) / 255.0), float(isDark ? darkAlpha : lightAlpha));
    }

    bool operator==(const DynamicColor &) const = default;
};

} // namespace marl
