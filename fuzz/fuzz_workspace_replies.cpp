// The workspace replies (task, Git status, diff, commit receipt) on arbitrary JSON: no crash, the
// task's queries never fail, and a diff preview keeps to 10 lines of at most 180 characters.
#include "Models/MacSnapshot.h"
#include "Runtime/Graphemes.h"
#include "Workspace/WorkspaceCommitReceipt.h"
#include "Workspace/WorkspaceDiff.h"
#include "Workspace/WorkspaceGitStatus.h"
#include "Workspace/WorkspaceTask.h"

#include "JsonFromBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    if (size == 0)
        return 0;
    static const QStringList words = {
        "id", "threadId", "deviceId", "project", "goal", "revision", "updatedAt", "expiresAt", "status", "stopPending",
        "control", "steps", "actions", "workspace", "decision", "completion", "peerMessages", "kind", "role", "title",
        "provider", "sessionId", "checkpointId", "patchRevision", "checks", "name", "stepId", "prompt", "answer",
        "folder", "branch", "commitBranch", "head", "baseCommit", "files", "path", "binary", "truncated", "canCommit",
        "working", "staged", "unstaged", "untracked", "conflicts", "lastCommit", "diff", "requestId", "paths", "commit",
        "marl", "human", "running", "completed", "needs_you", "question", "approval", "@@ -1 +1 @@",
        "message", "text", "action", "decisionId", "expectedRevision", "dispatching", "unknown", "failed", "pending",
        "queued", "paused", "reviewed", "ready_for_review", "accepted_partial", "approve", "deny", "cancel",
        "advance", "cancel_step", "take_over", "return_control", "claude", "codex", "grok"};
    const QJsonValue value = fuzz::JsonFromBytes(data + 1, size - 1, words).value();
    if (const auto task = WorkspaceTask::decode(value)) {
        const MacSnapshot none;
        (void)task->statusLabel();
        (void)task->checkpointChecks();
        (void)task->originals();
        (void)task->gitAvailability(none);
        if (const auto action = task->action(QStringLiteral("answer"), std::nullopt, QStringLiteral(" yes ")); action && !action->text)
            std::abort();
    }
    if (const auto status = WorkspaceGitStatus::decode(value))
        (void)status->canReview(std::nullopt);
    if (const auto receipt = WorkspaceCommitReceipt::decode(value))
        (void)receipt->hasReviewedFiles();
    if (const auto diff = WorkspaceDiff::decode(value)) {
        const auto preview = diff->inlinePreview();
        if (preview.lines.size() > WorkspaceDiff::previewLines)
            std::abort();
        for (const QString &line : preview.lines) {
            if (text::graphemes(line).size() > WorkspaceDiff::previewWidth)
                std::abort();
        }
    }
    return 0;
}
