#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace marl {

// One control action on a workspace task, as posted to the service: the action's name, a fresh
// request id, the task revision it was built on, and what the action refers to.
struct WorkspaceAction {
    QString action;
    QString requestId; // a UUID in lower case
    qint64 expectedRevision = 0;
    std::optional<QString> stepId;
    std::optional<QString> decisionId;
    std::optional<QString> text;

    // The request body: the three fixed keys always, the optional ones only when present (never
    // as null).
    QJsonObject toJson() const;

    bool operator==(const WorkspaceAction &) const = default;
};

} // namespace marl
