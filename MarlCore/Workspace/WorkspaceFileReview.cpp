/*
 * Builds the list of files to review, either from the current changes or from the last commit, and
 * decides whether files may be selected for a commit. The receipt is set only for the last commit,
 * and its presence is what tells the two apart later.
 */
#include "Workspace/WorkspaceFileReview.h"

#include "Workspace/WorkspaceJson.h"

namespace marl {

bool WorkspaceFileReview::DiffRequest::operator==(const DiffRequest &other) const
{
    using workspace::sameText;
    // Both absent, or both present with the same text; the first test keeps the dereferences
    // valid.
    const bool sameCommit = commit.has_value() == other.commit.has_value() && (!commit || sameText(*commit, *other.commit));
    return location == other.location && authorization == other.authorization && sameText(revision, other.revision)
           && sameText(path, other.path) && sameCommit;
}

std::optional<WorkspaceFileReview> WorkspaceFileReview::make(Source source, const WorkspaceGitStatus &status)
{
    WorkspaceFileReview review;
    if (source == Source::changes) {
        review.revision = status.revision;
        for (const WorkspaceGitStatus::File &file : status.files)
            review.files.append(File{file.path, file});
        review.truncated = status.truncated;
        return review;
    }
    // A receipt for another branch or with unusable paths gives no review at all.
    if (!status.lastCommit || !workspace::sameText(status.lastCommit->branch, status.commitBranch)
        || !status.lastCommit->hasReviewedFiles())
        return std::nullopt;
    review.revision = status.lastCommit->revision;
    for (const QString &path : status.lastCommit->paths)
        review.files.append(File{path, std::nullopt});
    review.receipt = status.lastCommit;
    return review;
}

bool WorkspaceFileReview::allowsCommitSelection(const WorkspaceGitLocation &location) const
{
    // Files already committed cannot be selected again, and a location that is not live allows no
    // selection.
    return !receipt && location.mode == WorkspaceGitLocation::Mode::live;
}

} // namespace marl
