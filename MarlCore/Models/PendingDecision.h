#pragma once

#include "Models/AssistantProvider.h"
#include "Models/TerminalDecision.h"

#include <QString>

namespace marl {

// A decision waiting in one session of one Mac.
struct PendingDecision {
    QString deviceId;
    AssistantProvider provider = AssistantProvider::claude;
    QString sessionId;
    TerminalDecision decision;

    // deviceId/provider/sessionId/decision id: unique across Macs, assistants and sessions.
    QString id() const
    {
        return deviceId + u'/' + rawValue(provider) + u'/' + sessionId + u'/' + decision.id;
    }

    bool operator==(const PendingDecision &) const = default;
};

} // namespace marl
