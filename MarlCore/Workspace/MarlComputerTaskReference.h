#pragma once

#include "Runtime/Result.h"

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace marl {

// One computer-control task as a chat message names it: in a tool call, and in the "activity"
// of a streamed chat event. The provider "workspace" marks a coding-workspace task, "marl" a
// computer-control task of this application.
struct MarlComputerTaskReference {
    QString kind;
    QString taskId;
    QString provider;

    // "Invalid task reference" unless kind is "computer_task", taskId a UUID (kept as received)
    // and provider a short lower-case name.
    static Result<MarlComputerTaskReference> decode(const QJsonValue &json);

    // The task key that indexes task feeds and control errors: provider, ":", task id.
    QString id() const { return provider + QLatin1Char(':') + taskId; }
    // The assistant's display name.
    QString name() const;

    static inline const QString invalid = QStringLiteral("Invalid task reference");

    bool operator==(const MarlComputerTaskReference &) const = default;
};

// A task id is a UUID in its text form, 8-4-4-4-12 hexadecimal digits in either case.
bool isUuidText(const QString &text);

inline size_t qHash(const MarlComputerTaskReference &r, size_t seed = 0)
{
    return qHashMulti(seed, r.kind, r.taskId, r.provider);
}

} // namespace marl
