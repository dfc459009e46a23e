#pragma once

#include "Runtime/Result.h"
#include "Workspace/WorkspaceCommitReceipt.h"
#include "Workspace/WorkspaceGitLocation.h"
#include "Workspace/WorkspaceTask.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace marl {

// The service's Git status of one task worktree.
struct WorkspaceGitStatus {
    struct File {
        QString path;
        QString status; // the change state as the service names it
        std::optional<qint64> additions;
        std::optional<qint64> deletions;
        bool binary = false;
        bool operator==(const File &) const = default;
    };

    struct Working {
        qint64 staged = 0;
        qint64 unstaged = 0;
        qint64 untracked = 0;
        qint64 conflicts = 0;
        bool operator==(const Working &) const = default;
    };

    QString folder;
    QString project;
    std::optional<QString> branch; // none while HEAD is detached
    QString commitBranch;          // the branch a local commit is made on
    QString head;
    QString baseCommit;
    std::optional<QString> checkpointId;
    std::optional<QString> revision;
    QList<File> files;
    bool truncated = false;
    bool canCommit = false;
    std::optional<QString> reason;
    Working working;
    std::optional<WorkspaceCommitReceipt> lastCommit;

    static Result<WorkspaceGitStatus> decode(const QJsonValue &json);

    // The checkout's label (branch or "Detached at <head>"), or none when the status does not
    // belong to the location, cannot be reviewed against the checkpoint, or names no sane branch.
    std::optional<QString> checkoutLabel(const WorkspaceGitLocation &location,
                                         const std::optional<WorkspaceTask::Checkpoint> &checkpoint) const;
    bool canReview(const std::optional<WorkspaceTask::Checkpoint> &checkpoint) const;
    bool matches(const std::optional<WorkspaceTask::Checkpoint> &checkpoint) const;

    bool operator==(const WorkspaceGitStatus &) const = default;
};

} // namespace marl
