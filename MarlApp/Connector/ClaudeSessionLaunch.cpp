/*
 * Settles one pending launch: observe() matches it against the current session list, returning to
 * Idle on a match or moving to TimedOut, and fail() ends it with a message.
 */
#include "Connector/ClaudeSessionLaunch.h"

namespace marl {

bool ClaudeSessionLaunch::observe(const QList<MacSession> &sessions, const std::optional<QString> &deviceID,
                                  const QDateTime &now)
{
    if (!pending)
        return false;
    if (!deviceID || *deviceID != pending->device) {
        phase = Idle{};
        pending.reset();
        return false;
    }
    // The terminal script gave the session this id in lower case.
    const QString id = pending->id.toString(QUuid::WithoutBraces).toLower();
    for (const MacSession &session : sessions) {
        if (session.id() == id && session.provider() == AssistantProvider::claude && session.deviceId() == *deviceID
            && session.selectable()) {
            phase = Idle{};
            pending.reset();
            return true;
        }
    }
    // The match above comes first, so a session seen at the deadline still counts. Pending stays
    // set, so a later call can still find the session and return true.
    if (std::holds_alternative<Waiting>(phase) && now >= pending->deadline)
        phase = TimedOut{};
    return false;
}

void ClaudeSessionLaunch::fail(const QUuid &id, const QString &message)
{
    if (!pending || pending->id != id)
        return;
    pending.reset();
    phase = Failed{message};
}

} // namespace marl
