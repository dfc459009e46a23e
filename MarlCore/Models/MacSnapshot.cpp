#include "Models/MacSnapshot.h"

namespace marl {

bool MacSnapshot::macConnected(const QString &deviceId) const
{
    for (const auto &d : devices) {
        if (d.id == deviceId)
            return d.connected;
    }
    return true;
}

bool MacSnapshot::isLive(const MacSession &session) const
{
    const auto state = session.state();
    return session.connected()
           && (state == MacSessionState::ready || state == MacSessionState::busy || state == MacSessionState::viewOnly)
           && macConnected(session.deviceId());
}

bool MacSnapshot::isPrevious(const MacSession &session) const
{
    return session.provider() == AssistantProvider::claude && !session.connected()
           && session.state() == MacSessionState::offline && !session.canViewWorkspaceHistory()
           && macConnected(session.deviceId());
}

bool MacSnapshot::isSelected(const MacSession &session) const
{
    const auto it = selected.find(session.provider());
    return it != selected.end() && it->second.deviceId == session.deviceId() && it->second.sessionId == session.id();
}

std::optional<MacDevice> MacSnapshot::device(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const auto &d : devices) {
        if (d.id == *id)
            return d;
    }
    return std::nullopt;
}

QList<MacSession> MacSnapshot::sessionsOn(const std::optional<QString> &deviceId) const
{
    QList<MacSession> on;
    if (!deviceId)
        return on;
    for (const auto &s : sessions) {
        if (s.deviceId() == *deviceId)
            on.append(s);
    }
    return on;
}

} // namespace marl
