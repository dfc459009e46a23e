#pragma once

#include "Broker/RawEnum.h"

#include <array>

namespace marl {

// Whether the desktop can be used right now.
enum class DesktopCondition { available, locked, displayAsleep, lidClosed, notOnConsole };

inline constexpr std::array allDesktopConditions{
    DesktopCondition::available, DesktopCondition::locked, DesktopCondition::displayAsleep,
    DesktopCondition::lidClosed, DesktopCondition::notOnConsole};

QString rawValue(DesktopCondition condition);
template<>
std::optional<DesktopCondition> fromRaw<DesktopCondition>(const QString &raw);
QString explanation(DesktopCondition condition);

} // namespace marl
