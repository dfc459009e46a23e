/*
 * Builds the chat messages, Git statuses and Git requests for the inspector tests on top of the
 * workspace fixtures. status() and location() name the same project and worktree folder, and
 * gitRequest() wraps location(), so a request and a status made with defaults describe one place.
 * A message from referring() ties the chat to a task through the task id in its tool call.
 */
#pragma once

#include "../Workspace/WorkspaceTestSupport.h"
#include "Chat/MarlChatMessage.h"
#include "WorkspaceInspector/WorkspacePanelRules.h"

namespace marl::test {

// The revision the fixtures stand at.
inline const QString rev = QString(64, QLatin1Char('a'));

// The message id follows the task id, as in m-task-1, but the call id is fixed, so two such
// messages share call-1.
inline MarlChatMessage referring(const QString &taskId, const QString &provider = QStringLiteral("workspace"))
{
    MarlChatMessage m;
    m.id = QStringLiteral("m-") + taskId;
    m.role = QStringLiteral("assistant");
    m.kind = QStringLiteral("text");
    MarlChatToolCall call;
    call.id = QStringLiteral("call-1");
    call.activity = MarlComputerTaskReference{QStringLiteral("computer_task"), taskId, provider};
    m.content.toolCalls.append(call);
    return m;
}

// The JSON must decode, since the result is dereferenced unchecked.
inline WorkspaceTask task(const QJsonObject &json = taskJson()) { return *WorkspaceTask::decode(json); }

inline WorkspaceGitStatus::File changed(const QString &path, std::optional<qint64> additions = 1,
                                        std::optional<qint64> deletions = std::nullopt)
{
    return WorkspaceGitStatus::File{path, QStringLiteral("modified"), additions, deletions, false};
}

// Files are numbered from zero: status(3) lists src/file0.cpp to src/file2.cpp, and status(0)
// lists none yet still says canCommit. The default revision equals rev.
inline WorkspaceGitStatus status(int files = 1, std::optional<QString> revision = QString(64, QLatin1Char('a')))
{
    WorkspaceGitStatus s;
    s.folder = QStringLiteral("/home/ada/.worktrees/app-1");
    s.project = QStringLiteral("/home/ada/code/app");
    s.branch = QStringLiteral("main");
    s.commitBranch = QStringLiteral("main");
    s.head = head40;
    s.baseCommit = head40;
    s.revision = std::move(revision);
    s.canCommit = true;
    for (int i = 0; i < files; ++i)
        s.files.append(changed(QStringLiteral("src/file%1.cpp").arg(i)));
    return s;
}

inline WorkspaceGitLocation location(WorkspaceGitLocation::Mode mode = WorkspaceGitLocation::Mode::live)
{
    return WorkspaceGitLocation{QStringLiteral("mac-1"), WorkspaceParticipant{QStringLiteral("codex"), QStringLiteral("cx-1")},
                                QStringLiteral("/home/ada/code/app"), QStringLiteral("/home/ada/.worktrees/app-1"), mode};
}

// The authorisation is a fixed UUID, so requests from separate calls carry the same one; a test
// that needs a fresh one must replace it.
inline workspacepanel::GitRequest gitRequest(int refresh = 0, std::optional<WorkspaceTask::Checkpoint> checkpoint = {})
{
    return workspacepanel::GitRequest{
        workspacepanel::Scope{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")},
        QUuid(QStringLiteral("{6f1c2a4e-1111-4c3b-9a55-0123456789ab}")), location(), std::move(checkpoint), 3, refresh};
}

} // namespace marl::test
