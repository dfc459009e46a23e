/*
 * Reduces session, lid and display readings to one desktop condition, with two smaller display
 * tests beside it. Nothing is stored between calls. classify returns the first case that holds, so
 * a locked session with a closed lid reports locked.
 */
#include "Adapters/DesktopState.h"

#include <QString>

#include <algorithm>

namespace marl::DesktopState {

DesktopCondition classify(const std::optional<Session> &session, bool lidClosed, const std::vector<Display> &displays)
{
    // An empty optional does not equal false, so an unknown onConsole passes here.
    if (!session || session->onConsole == false)
        return DesktopCondition::notOnConsole;
    if (session->locked == true)
        return DesktopCondition::locked;
    const bool externalAwake
        = std::any_of(displays.begin(), displays.end(), [](const Display &d) { return !d.builtIn && !d.asleep; });
    if (lidClosed && !externalAwake)
        return DesktopCondition::lidClosed;
    if (std::any_of(displays.begin(), displays.end(), [](const Display &d) { return !d.asleep; }))
        return DesktopCondition::available;
    // With the lid open, an empty display list also ends here, because any_of is false on it.
    return DesktopCondition::displayAsleep;
}

bool displayOn(bool lidClosed, const std::vector<Display> &displays)
{
    return std::any_of(displays.begin(), displays.end(),
                       [lidClosed](const Display &d) { return !d.asleep && !(lidClosed && d.builtIn); });
}

bool isBuiltInOutput(const QString &name)
{
    for (const char *prefix : {"eDP", "LVDS", "DSI"}) {
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace marl::DesktopState
