#pragma once

#include "Workspace/WorkspaceCommitReceipt.h"
#include "Workspace/WorkspaceGitLocation.h"
#include "Workspace/WorkspaceGitStatus.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace marl {

// The files offered in one review: the status's changes, or the files of its last local commit.
struct WorkspaceFileReview {
    enum class Source { changes, lastCommit };

    struct File {
        QString path;
        std::optional<WorkspaceGitStatus::File> change; // none for a file of a receipt
        bool operator==(const File &) const = default;
    };

    // The key of one diff read; a new key makes the patch view read again.
    struct DiffRequest {
        WorkspaceGitLocation location;
        QUuid authorization; // issued by the inspection for one authorised Git read
        QString revision;
        QString path;
        std::optional<QString> commit; // the receipt's commit when the review shows one
        bool operator==(const DiffRequest &other) const;
    };

    std::optional<QString> revision;
    QList<File> files;
    bool truncated = false;
    std::optional<WorkspaceCommitReceipt> receipt;

    // None for the last commit when the status has none, it is on another branch, or its files
    // cannot be reviewed.
    static std::optional<WorkspaceFileReview> make(Source source, const WorkspaceGitStatus &status);

    // Only a review of changes, on a live worktree, may select files to commit.
    bool allowsCommitSelection(const WorkspaceGitLocation &location) const;

    bool operator==(const WorkspaceFileReview &) const = default;
};

} // namespace marl
