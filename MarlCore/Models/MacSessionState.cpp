#include "Models/MacSessionState.h"

namespace marl {

QString rawValue(MacSessionState state)
{
    switch (state) {
    case MacSessionState::ready: return QStringLiteral("ready");
    case MacSessionState::busy: return QStringLiteral("busy");
    case MacSessionState::offline: return QStringLiteral("offline");
    case MacSessionState::setup: return QStringLiteral("setup");
    case MacSessionState::viewOnly: return QStringLiteral("viewOnly");
    }
    return {};
}

template<>
std::optional<MacSessionState> fromRaw<MacSessionState>(const QString &raw)
{
    for (const MacSessionState state : allMacSessionStates) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

QString label(MacSessionState state)
{
    switch (state) {
    case MacSessionState::ready: return QStringLiteral("Ready");
    case MacSessionState::busy: return QStringLiteral("Working");
    case MacSessionState::offline: return QStringLiteral("Closed");
    case MacSessionState::setup: return QStringLiteral("Needs setup");
    case MacSessionState::viewOnly: return QStringLiteral("View only");
    }
    return {};
}

} // namespace marl
