/*
 * Decodes a task participant and gives it equality and a hash that both use the canonical text
 * form, so it can be an element of a hashed set.
 */
#include "Workspace/WorkspaceParticipant.h"

#include "Workspace/WorkspaceJson.h"

#include <QHashFunctions>

namespace marl {

std::optional<WorkspaceParticipant> WorkspaceParticipant::decode(const QJsonValue &json)
{
    workspace::Reader r = workspace::Reader::of(json);
    // Both members must be strings, but an empty string is accepted.
    WorkspaceParticipant participant{r.string(QLatin1String("provider")), r.string(QLatin1String("sessionId"))};
    if (!r.ok())
        return std::nullopt;
    return participant;
}

bool WorkspaceParticipant::operator==(const WorkspaceParticipant &other) const
{
    return workspace::sameText(provider, other.provider) && workspace::sameText(sessionId, other.sessionId);
}

size_t qHash(const WorkspaceParticipant &participant, size_t seed)
{
    return qHashMulti(seed, workspace::textHash(participant.provider), workspace::textHash(participant.sessionId));
}

} // namespace marl
