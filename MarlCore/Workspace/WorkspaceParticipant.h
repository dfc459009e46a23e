#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace marl {

// One assistant session taking part in a workspace task: the assistant's raw name and the
// session's id. Texts compare as the user reads them (canonically equivalent forms are equal).
struct WorkspaceParticipant {
    QString provider;
    QString sessionId;

    static std::optional<WorkspaceParticipant> decode(const QJsonValue &json);

    bool operator==(const WorkspaceParticipant &other) const;
};

size_t qHash(const WorkspaceParticipant &participant, size_t seed = 0);

} // namespace marl
