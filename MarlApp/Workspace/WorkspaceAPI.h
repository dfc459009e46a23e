#pragma once

#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"
#include "Workspace/WorkspaceCommit.h"
#include "Workspace/WorkspaceCommitReceipt.h"
#include "Workspace/WorkspaceDiff.h"
#include "Workspace/WorkspaceGitLocation.h"
#include "Workspace/WorkspaceGitStatus.h"
#include "Workspace/WorkspaceTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace marl {

class AppModelBackend;
class BackendClient;

// The client of the service's workspace endpoints: a task read or action, a worktree's Git
// status, one file's diff, a local commit. Every reply is decoded strictly and checked against
// the request before it is handed back; a reply that fails a check is dropped with a sentence.
// A value: it keeps only the request function and may be copied freely.
class WorkspaceAPI {
public:
    // Sends a request below the service's "/v1/": the encoded path, the query, the JSON body and
    // the time-out; the body of a 2xx reply.
    using Send = std::function<QCoro::Task<Result<QByteArray>>(QString method, QString path, QMap<QString, QString> query,
                                                               std::optional<QJsonObject> body,
                                                               std::chrono::milliseconds timeout, CancelToken token)>;

    // Over the application's client (which must outlive every request).
    explicit WorkspaceAPI(const BackendClient &client);
    explicit WorkspaceAPI(AppModelBackend &backend);
    explicit WorkspaceAPI(Send send);

    // Reads the task, or posts the action and returns the task as the service left it. `thread`
    // is compared with the reply, never sent.
    QCoro::Task<Result<WorkspaceTask>> task(QString id, QString thread, std::optional<WorkspaceAction> action = std::nullopt,
                                            CancelToken token = {}) const;
    QCoro::Task<Result<WorkspaceGitStatus>> git(WorkspaceGitLocation location, CancelToken token = {}) const;
    QCoro::Task<Result<WorkspaceDiff>> diff(WorkspaceGitLocation location, QString revision, QString file,
                                            CancelToken token = {}) const;
    QCoro::Task<Result<WorkspaceCommitReceipt>> commit(WorkspaceGitLocation location, WorkspaceCommit commit) const;

    // The components percent-encoded one by one (letters, marks and digits of any script and
    // "-_.~" kept) and joined; "Invalid request." for an empty, "." or ".." component.
    static Result<QString> encodePath(const QStringList &components);

    static constexpr std::chrono::seconds taskTimeout{25};
    static constexpr std::chrono::seconds actionTimeout{110};
    static constexpr std::chrono::seconds gitTimeout{45};
    static constexpr std::chrono::seconds commitTimeout{115};

    static inline const QString unconfirmedWorkspace = QStringLiteral("Marl could not confirm the workspace for this chat.");
    static inline const QString unconfirmedWorktree = QStringLiteral("Marl could not confirm this task\u2019s Git worktree.");
    static inline const QString otherReview = QStringLiteral("This file is from a different Git review.");
    static inline const QString readOnly = QStringLiteral("This saved task worktree is read-only.");
    static inline const QString unconfirmedCommit = QStringLiteral("The computer has not confirmed this local commit.");

private:
    Send m_send;
};

} // namespace marl
