#pragma once

#include "Runtime/Result.h"
#include "Workspace/WorkspaceCommit.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace marl {

// The service's answer to a local commit, also a status's record of the last one.
struct WorkspaceCommitReceipt {
    QString requestId;
    QString revision;
    QString branch;
    QStringList paths;
    QString commit; // id of the commit created

    static Result<WorkspaceCommitReceipt> decode(const QJsonValue &json);

    // A valid commit id, a 64-digit revision, and a non-empty list of distinct, sane paths.
    bool hasReviewedFiles() const;
    // Answers this request: same request id, revision and branch, the same set of paths, and a
    // valid commit id (the message is not compared).
    bool matches(const WorkspaceCommit &request) const;

    bool operator==(const WorkspaceCommitReceipt &other) const;

private:
    bool validCommit() const;
};

} // namespace marl
