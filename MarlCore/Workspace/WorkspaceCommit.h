#pragma once

#include "Runtime/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace marl {

// The body of a local-commit request, also what the recovery journal keeps. A replayed request
// keeps its requestId.
struct WorkspaceCommit {
    QString requestId;
    QString revision; // the status revision the selection was made on
    QString branch;   // the status's commit branch
    QStringList paths;
    QString message;

    QJsonObject toJson() const;
    // The JSON object's compact bytes.
    QByteArray encoded() const;
    static Result<WorkspaceCommit> decode(const QJsonValue &json);
    static Result<WorkspaceCommit> decode(const QByteArray &bytes);

    // All five fields, the paths in order.
    bool operator==(const WorkspaceCommit &other) const;
};

} // namespace marl
