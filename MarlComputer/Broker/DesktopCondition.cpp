#include "Broker/DesktopCondition.h"

namespace marl {

QString rawValue(DesktopCondition condition)
{
    switch (condition) {
    case DesktopCondition::available: return QStringLiteral("available");
    case DesktopCondition::locked: return QStringLiteral("locked");
    case DesktopCondition::displayAsleep: return QStringLiteral("display_asleep");
    case DesktopCondition::lidClosed: return QStringLiteral("lid_closed");
    case DesktopCondition::notOnConsole: return QStringLiteral("not_on_console");
    }
    return {};
}

template<>
std::optional<DesktopCondition> fromRaw<DesktopCondition>(const QString &raw)
{
    return findRaw<DesktopCondition>(allDesktopConditions, raw, [](DesktopCondition c) { return rawValue(c); });
}

QString explanation(DesktopCondition condition)
{
    switch (condition) {
    case DesktopCondition::available: return QStringLiteral("This computer is ready.");
    case DesktopCondition::locked: return QStringLiteral("Unlock this computer to continue.");
    case DesktopCondition::displayAsleep:
        return QStringLiteral("The display of this computer is asleep. Wake it to continue.");
    case DesktopCondition::lidClosed: return QStringLiteral("The lid of this computer is closed. Open it to continue.");
    case DesktopCondition::notOnConsole: return QStringLiteral("Another user is using this computer.");
    }
    return {};
}

} // namespace marl
