/*
 * Decodes the service's Git status and decides whether it still belongs to the task state the user
 * is looking at. Decoding is all or nothing: one bad field, file, count or receipt turns the whole
 * reply into a user error. The checks build on one another: matches is the strict comparison with
 * a checkpoint, canReview loosens it for a local commit, and checkoutLabel needs canReview before
 * it names the branch or detached head.
 */
#include "Workspace/WorkspaceGitStatus.h"

#include "Workspace/WorkspaceJson.h"

namespace marl {

namespace {

using workspace::key;
using workspace::Reader;
using workspace::sameText;

std::optional<WorkspaceGitStatus::File> fileFrom(const QJsonValue &json)
{
    Reader r = Reader::of(json);
    WorkspaceGitStatus::File file;
    file.path = r.string(key("path"));
    file.status = r.string(key("status"));
    file.additions = r.optionalInteger(key("additions"));
    file.deletions = r.optionalInteger(key("deletions"));
    file.binary = r.boolean(key("binary"));
    return r.ok() ? std::optional(file) : std::nullopt;
}

// White space, line breaks and control or format characters never belong in a shown branch name.
bool unsafeInBranch(char32_t c)
{
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85)
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

} // namespace

Result<WorkspaceGitStatus> WorkspaceGitStatus::decode(const QJsonValue &json)
{
    Reader r = Reader::of(json);
    WorkspaceGitStatus status;
    status.folder = r.string(key("folder"));
    status.project = r.string(key("project"));
    status.branch = r.optionalString(key("branch"));
    status.commitBranch = r.string(key("commitBranch"));
    status.head = r.string(key("head"));
    status.baseCommit = r.string(key("baseCommit"));
    status.checkpointId = r.optionalString(key("checkpointId"));
    status.revision = r.optionalString(key("revision"));
    status.files = r.each<File>(r.array(key("files")), fileFrom);
    status.truncated = r.boolean(key("truncated"));
    status.canCommit = r.boolean(key("canCommit"));
    status.reason = r.optionalString(key("reason"));
    // The nested reader has its own failure flag, so a bad count must be passed on to r below or
    // the status would decode with zeros.
    Reader working(r.object(key("working")));
    status.working = Working{working.integer(key("staged")), working.integer(key("unstaged")),
                             working.integer(key("untracked")), working.integer(key("conflicts"))};
    if (!working.ok())
        r.fail();
    // A missing or null receipt leaves lastCommit empty, but one that is present and does not
    // decode fails the status.
    if (const auto receipt = r.optionalObject(key("lastCommit"))) {
        const auto decoded = WorkspaceCommitReceipt::decode(*receipt);
        if (decoded)
            status.lastCommit = *decoded;
        else
            r.fail();
    }
    if (!r.ok())
        return failUser(workspace::unreadableReply);
    return status;
}

// With no checkpoint there is nothing to contradict, so the status matches. Otherwise id and
// revision must both be present and equal.
bool WorkspaceGitStatus::matches(const std::optional<WorkspaceTask::Checkpoint> &checkpoint) const
{
    if (!checkpoint)
        return true;
    return checkpointId && sameText(*checkpointId, checkpoint->id) && revision && sameText(*revision, checkpoint->revision);
}

bool WorkspaceGitStatus::canReview(const std::optional<WorkspaceTask::Checkpoint> &checkpoint) const
{
    if (!checkpoint)
        return true;
    // The checkpoint id must agree in either case; only the revision may differ. For checkpoint c1
    // at r1, a status with c1 at r2 passes only if its last commit equals baseCommit, while a
    // status with c2 fails at once.
    if (!checkpointId || !sameText(*checkpointId, checkpoint->id))
        return false;
    if (matches(checkpoint))
        return true;
    // The revision moved on only because of the local commit recorded on the base.
    return lastCommit && revision && !revision->isEmpty() && !lastCommit->commit.isEmpty()
           && sameText(lastCommit->commit, baseCommit);
}

std::optional<QString> WorkspaceGitStatus::checkoutLabel(const WorkspaceGitLocation &location,
                                                         const std::optional<WorkspaceTask::Checkpoint> &checkpoint) const
{
    if (!sameText(folder, location.folder) || !sameText(project, location.project))
        return std::nullopt;
    // The head is checked even when a branch is named, and the check ensures that the eight digits
    // taken below exist.
    if (!canReview(checkpoint) || !isGitObjectID(head))
        return std::nullopt;
    if (!branch)
        return QStringLiteral("Detached at ") + head.left(8);
    if (branch->isEmpty())
        return std::nullopt;
    // Whole code points are tested, because a character stored as two UTF-16 units has no useful
    // category in halves. A name such as "my branch" is refused for its space.
    for (const uint c : branch->toUcs4()) {
        if (unsafeInBranch(char32_t(c)))
            return std::nullopt;
    }
    return *branch;
}

} // namespace marl
