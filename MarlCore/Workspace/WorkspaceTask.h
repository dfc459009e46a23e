#pragma once

#include "Runtime/Result.h"
#include "Workspace/WorkspaceAction.h"
#include "Workspace/WorkspaceGitLocation.h"
#include "Workspace/WorkspaceParticipant.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace marl {

struct MacSnapshot;
class MacSession;

// A coding task the service runs on one of the user's paired computers: one goal in one project
// folder, carried out step by step by assistant sessions there. Decoded whole from the service's
// JSON (never encoded); statuses, kinds and action names stay plain text.
struct WorkspaceTask {
    struct Check {
        QString name;
        QString status;
        QString revision; // the patch revision the check ran against
        bool operator==(const Check &) const = default;
    };

    struct Clarification {
        QString question;
        QString answer;
        bool operator==(const Clarification &) const = default;
    };

    struct Step {
        QString id;
        QString kind;
        QString role;
        QString title;
        QString provider;
        QString sessionId;
        QString status;
        std::optional<bool> stopPending;
        std::optional<QString> workerSessionId;
        std::optional<bool> linked;
        std::optional<QString> result;
        std::optional<QString> nativeTurnId;
        std::optional<QString> checkpointId;
        std::optional<QString> patchRevision;
        std::optional<Clarification> clarification;
        std::optional<QList<Check>> checks;

        // The step the task is at: the last one running, dispatching, unknown or failed, else the
        // first pending one, else the last one; none without steps.
        static std::optional<Step> current(const QList<Step> &steps);

        bool operator==(const Step &) const = default;
    };

    struct Decision {
        QString id;
        QString stepId;
        QString kind; // "question" or "approval"
        QString prompt;
        std::optional<QString> purpose; // "finish": the approval accepts a partial result
        bool operator==(const Decision &) const = default;
    };

    struct PeerMessage {
        QString id;
        QString fromStepId;
        QString toStepId;
        QString kind;
        QString text;
        bool operator==(const PeerMessage &) const = default;
    };

    struct Completion {
        QString kind;
        double at = 0;
        bool operator==(const Completion &) const = default;
    };

    // The checkpoint the Git views compare against (built, not decoded).
    struct Checkpoint {
        QString id;
        QString revision;
        bool operator==(const Checkpoint &other) const;
    };

    QString id;
    QString threadId;
    QString deviceId;
    QString project;
    QString goal;
    qint64 revision = 0;
    double updatedAt = 0;           // milliseconds since 1970
    std::optional<double> expiresAt; // milliseconds since 1970
    QString status;
    std::optional<bool> stopPending;
    QString control; // "marl" or "human"
    QList<Step> steps;
    QStringList actions;
    std::optional<WorkspaceParticipant> workspace;
    std::optional<Decision> decision;
    std::optional<Completion> completion;
    QList<PeerMessage> peerMessages;

    // The whole task, or the unreadable-reply sentence when any key is missing or mistyped.
    static Result<WorkspaceTask> decode(const QJsonValue &json);

    // ---- queries; none fails ----
    std::optional<Checkpoint> checkpoint() const;
    // The decision waiting for the user now, when one can be answered.
    std::optional<Decision> userDecision(const QDateTime &now) const;
    QString statusLabel() const;
    QString title(const WorkspaceParticipant &participant, const MacSnapshot &inventory) const;
    std::optional<MacSession> session(const std::optional<WorkspaceParticipant> &participant,
                                      const MacSnapshot &inventory) const;
    QList<WorkspaceParticipant> originals() const;
    QList<Check> checkpointChecks() const;
    // The worktree folder, when the task runs on this computer and its workspace session is live.
    std::optional<QUrl> localWorktree(const std::optional<QString> &localDevice, const MacSnapshot &inventory) const;
    // The action to post for a control, or none when the task does not allow it now.
    std::optional<WorkspaceAction> action(const QString &name, const std::optional<QString> &stepId = std::nullopt,
                                          const std::optional<QString> &answer = std::nullopt) const;
    // Whether Git can be read for the task, and where.
    WorkspaceGitAvailability gitAvailability(const MacSnapshot &inventory) const;

    // The provider's display name in the workspace views.
    static QString providerName(const QString &provider);

    static constexpr qsizetype answerLimit = 1500; // UTF-16 code units

    bool operator==(const WorkspaceTask &) const = default;
};

} // namespace marl
