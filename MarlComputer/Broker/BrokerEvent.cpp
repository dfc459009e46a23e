#include "Broker/BrokerEvent.h"

namespace marl {

QString rawValue(ScrollDirection direction)
{
    switch (direction) {
    case ScrollDirection::up: return QStringLiteral("up");
    case ScrollDirection::down: return QStringLiteral("down");
    case ScrollDirection::left: return QStringLiteral("left");
    case ScrollDirection::right: return QStringLiteral("right");
    }
    return {};
}

template<>
std::optional<ScrollDirection> fromRaw<ScrollDirection>(const QString &raw)
{
    return findRaw<ScrollDirection>(allScrollDirections, raw, [](ScrollDirection d) { return rawValue(d); });
}

} // namespace marl
