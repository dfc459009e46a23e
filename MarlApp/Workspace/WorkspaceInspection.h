#pragma once

#include "Analytics/MacAnalyticsEvent.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"
#include "Workspace/WorkspaceAPI.h"
#include "Workspace/WorkspaceTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace marl {

struct MacSnapshot;

// What the application knows of one coding-workspace task as one chat shows it: the task as the
// service last confirmed it, the sentence of the last failure, whether a read or an action runs,
// and the action sent but not yet confirmed. Main thread only.
//
// Three guards keep late replies out: the scope (which task of which chat of which account), the
// access grants (which of the user's computers are usable), and the generation, a token renewed
// whenever what is shown is reset. Every read or post remembers the generation it started under
// and touches the state (its own busy flag too) only while it is unchanged.
//
// Fields notify through their own signal only on a real change; `task` notifies on every write.
class WorkspaceInspection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat page owns its workspace inspection.")
    Q_PROPERTY(bool hasScope READ hasScope NOTIFY scopeChanged)
    Q_PROPERTY(bool hasTask READ hasTask NOTIFY taskChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(bool hasUnconfirmed READ hasUnconfirmed NOTIFY unconfirmedChanged)

public:
    // One workspace task of one chat of one account.
    struct Scope {
        QString owner;
        QString thread;
        QString taskId;
        bool operator==(const Scope &) const = default;
    };

    // The user's computers as far as the workspace is concerned, sorted by id.
    struct Access {
        struct Grant {
            QString id;
            bool enabled = false; // connection on, not waiting for approval, token valid
            bool connected = false;
            bool operator==(const Grant &) const = default;
        };
        QList<Grant> grants;

        Access() = default;
        explicit Access(const MacSnapshot &snapshot);
        // Some grant has this id and is enabled; `connected` plays no part.
        bool permits(const QString &deviceId) const;

        bool operator==(const Access &) const = default;
    };

    // The key of one authorised Git read of the inspected task; stale once the generation moved.
    struct GitRequest {
        Scope scope;
        QUuid authorization;
        WorkspaceGitLocation location;
        std::optional<WorkspaceTask::Checkpoint> checkpoint;
        qint64 taskRevision = 0;
        int refresh = 0;
        bool operator==(const GitRequest &) const = default;
    };

    // What an observing view asks for; a new context replaces the view's observation.
    struct ViewContext {
        std::optional<Scope> scope;
        Access access;
        bool foreground = false;
        bool inspectorOpen = false;
        bool operator==(const ViewContext &) const = default;
    };

    struct Analytics {
        std::function<QUuid()> context;
        std::function<void(MacAnalyticsEvent, const MacAnalyticsProperties &)> capture;
    };

    explicit WorkspaceInspection(Clock &clock = Clock::system(), Analytics analytics = {}, QObject *parent = nullptr);
    ~WorkspaceInspection() override;

    const std::optional<Access> &access() const { return m_access; }
    const std::optional<Scope> &scope() const { return m_scope; }
    const std::optional<WorkspaceTask> &task() const { return m_task; }
    const std::optional<QString> &error() const { return m_error; }
    // The service answered that the task is gone (404) or is on a computer that is not granted;
    // a failed read (no connection, a server error) never sets it. Cleared with the task.
    bool taskGone() const { return m_taskGone; }
    bool loading() const { return m_loading; }
    bool submitting() const { return m_submitting; }
    const std::optional<WorkspaceAction> &unconfirmed() const { return m_unconfirmed; }
    QUuid generation() const { return m_generation; }

    bool hasScope() const { return m_scope.has_value(); }
    bool hasTask() const { return m_task.has_value(); }
    bool hasError() const { return m_error.has_value(); }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasUnconfirmed() const { return m_unconfirmed.has_value(); }

    // Points the inspection at a scope with these grants; resets everything else when either
    // changed (always on the first call).
    void select(const std::optional<Scope> &scope, const Access &access);
    // Forgets the shown task and error so the next read starts from nothing; not while an action
    // is being submitted.
    void clearForRevalidation();
    // Reads the task once. A cancelled token drops the reply without showing anything.
    QCoro::Task<void> refresh(WorkspaceAPI api, CancelToken token = {});
    // Revalidates, then reads again every 5 seconds for an active task without error (frequent),
    // else every 45 seconds, until the token is cancelled.
    QCoro::Task<void> observe(WorkspaceAPI api, bool frequent, CancelToken token);
    // Posts one control action and confirms it; sends nothing unless the shown task allows it.
    QCoro::Task<void> submit(WorkspaceAction action, WorkspaceAPI api);
    // The current authorised Git read, or none.
    std::optional<GitRequest> gitRequest(const std::optional<Scope> &scope, const MacSnapshot &inventory, int refresh) const;

    // The observation a hosting view runs for its context: a new context cancels the previous
    // job, selects, then observes (foreground) or only revalidates (background). The same context
    // again changes nothing.
    void follow(const ViewContext &context, WorkspaceAPI api);
    // Ends the followed observation (the hosting view went away).
    void unfollow();

    static inline const QString unavailable = QStringLiteral("This task or its paired computer is unavailable.");
    static inline const QString unconfirmedAction = QStringLiteral("Marl could not confirm this action.");
    static constexpr std::chrono::seconds frequentPause{5};
    static constexpr std::chrono::seconds slowPause{45};

signals:
    void accessChanged();
    void scopeChanged();
    void taskChanged();
    void errorChanged();
    void loadingChanged();
    void submittingChanged();
    void unconfirmedChanged();
    void generationChanged();

private:
    static QCoro::Task<void> refreshJob(QPointer<WorkspaceInspection> self, WorkspaceAPI api, CancelToken token);
    static QCoro::Task<void> observeJob(QPointer<WorkspaceInspection> self, WorkspaceAPI api, bool frequent,
                                        CancelToken token);
    static QCoro::Task<void> submitJob(QPointer<WorkspaceInspection> self, WorkspaceAction action, WorkspaceAPI api);

    void handle(const Error &error);
    void record(const std::optional<MacAnalyticsValue> &action, MacAnalyticsValue outcome, const QUuid &context);
    std::chrono::milliseconds pause(bool frequent) const;

    void setAccess(std::optional<Access> value);
    void setScope(std::optional<Scope> value);
    void setTask(std::optional<WorkspaceTask> value, bool gone = false);
    void setError(std::optional<QString> value);
    void setLoading(bool value);
    void setSubmitting(bool value);
    void setUnconfirmed(std::optional<WorkspaceAction> value);
    void renewGeneration();

    Clock &m_clock;
    Analytics m_analytics;
    std::optional<Access> m_access;
    std::optional<Scope> m_scope;
    std::optional<WorkspaceTask> m_task;
    std::optional<QString> m_error;
    bool m_taskGone = false;
    bool m_loading = false;
    bool m_submitting = false;
    std::optional<WorkspaceAction> m_unconfirmed;
    QUuid m_generation = QUuid::createUuid();

    std::optional<ViewContext> m_followed;
    std::shared_ptr<CancelSource> m_followJob;
};

} // namespace marl
