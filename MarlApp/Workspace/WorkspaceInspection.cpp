/*
 * Holds what is known of one task and updates it through coroutines that read, poll and post.
 * follow() selects scope and grants, then in the foreground starts observe(), which repeats
 * refreshJob() with pauses; submitJob() posts an action and stores the task that comes back. The
 * jobs hold a QPointer and check it after waiting, and the read and post jobs also compare
 * m_generation. A read does not start while another read or a post runs, whereas a post makes a
 * running read stale.
 */
#include "Workspace/WorkspaceInspection.h"

#include "Analytics/MacAnalyticsValue.h"
#include "Models/MacSnapshot.h"
#include "Runtime/Assign.h"

#include <algorithm>
#include <string>

namespace marl {

namespace {

// Any other status, an unfamiliar one included, counts as active and keeps the fast polling.
bool finished(const QString &status)
{
    return status == QLatin1String("completed") || status == QLatin1String("cancelled") || status == QLatin1String("failed");
}

} // namespace

// ---- access ----

WorkspaceInspection::Access::Access(const MacSnapshot &snapshot)
{
    struct Keyed {
        std::u32string key;
        Grant grant;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(snapshot.devices.size()));
    for (const MacDevice &device : snapshot.devices) {
        // The key is the composed form as code points, so the order does not depend on how accents
        // are encoded. UTF-16 order would differ: U+1F600 starts with the unit D83D and would sort
        // before U+FFFD. The grant keeps the id as it came.
        keyed.push_back({device.id.normalized(QString::NormalizationForm_C).toStdU32String(),
                         Grant{device.id, device.connectionEnabled && !device.pendingApproval && !device.tokenExpired,
                               device.connected}});
    }
    // Access compares its list in order. Without sorting, the same devices in another order would
    // look like changed grants and make select() reset everything.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    for (Keyed &k : keyed)
        grants.append(std::move(k.grant));
}

bool WorkspaceInspection::Access::permits(const QString &deviceId) const
{
    return std::any_of(grants.cbegin(), grants.cend(), [&](const Grant &g) { return g.id == deviceId && g.enabled; });
}

// ---- state ----

WorkspaceInspection::WorkspaceInspection(Clock &clock, Analytics analytics, QObject *parent)
    : QObject(parent), m_clock(clock), m_analytics(std::move(analytics))
{
}

WorkspaceInspection::~WorkspaceInspection()
{
    if (m_followJob)
        m_followJob->cancel();
}

void WorkspaceInspection::setAccess(std::optional<Access> value)
{
    if (assign(m_access, std::move(value)))
        emit accessChanged();
}

void WorkspaceInspection::setScope(std::optional<Scope> value)
{
    if (assign(m_scope, std::move(value)))
        emit scopeChanged();
}

void WorkspaceInspection::setTask(std::optional<WorkspaceTask> value, bool gone)
{
    // The task has no equality that matters to observers: every write is announced.
    m_task = std::move(value);
    // Set before the signal, so a slot sees the task and this flag in step. Since `gone` defaults
    // to false, an ordinary write also clears it.
    m_taskGone = gone;
    emit taskChanged();
}

void WorkspaceInspection::setError(std::optional<QString> value)
{
    if (assign(m_error, std::move(value)))
        emit errorChanged();
}

void WorkspaceInspection::setLoading(bool value)
{
    if (assign(m_loading, value))
        emit loadingChanged();
}

void WorkspaceInspection::setSubmitting(bool value)
{
    if (assign(m_submitting, value))
        emit submittingChanged();
}

void WorkspaceInspection::setUnconfirmed(std::optional<WorkspaceAction> value)
{
    if (assign(m_unconfirmed, std::move(value)))
        emit unconfirmedChanged();
}

void WorkspaceInspection::renewGeneration()
{
    m_generation = QUuid::createUuid();
    emit generationChanged();
}

void WorkspaceInspection::select(const std::optional<Scope> &scope, const Access &access)
{
    // On the first call m_access is empty, and an empty optional never equals a value, so the
    // reset runs.
    if (m_scope == scope && m_access == access)
        return;
    // Renewed before the setters, because they emit signals and a slot must already see the new
    // generation.
    renewGeneration();
    setScope(scope);
    setAccess(access);
    setTask(std::nullopt);
    setError(std::nullopt);
    setUnconfirmed(std::nullopt);
    // Jobs of the earlier generation no longer lower their own flags. Left raised, these would
    // turn away every later read or post.
    setLoading(false);
    setSubmitting(false);
}

void WorkspaceInspection::clearForRevalidation()
{
    // A new generation here would make submitJob() drop its reply and leave m_submitting raised.
    if (m_submitting)
        return;
    renewGeneration();
    setTask(std::nullopt);
    setError(std::nullopt);
    setLoading(false);
}

void WorkspaceInspection::handle(const Error &error)
{
    if (const BackendError *backend = error.backend();
        backend && (backend->status == 401 || backend->status == 403 || backend->status == 404)) {
        // These three statuses withdraw the shown task, but only 404 marks it as gone. After
        // another failure, such as 500, the last task stays beside the error.
        setTask(std::nullopt, backend->status == 404);
        setUnconfirmed(std::nullopt);
    }
    setError(error.message());
}

// ---- reads ----

QCoro::Task<void> WorkspaceInspection::refresh(WorkspaceAPI api, CancelToken token)
{
    return refreshJob(QPointer<WorkspaceInspection>(this), std::move(api), std::move(token));
}

QCoro::Task<void> WorkspaceInspection::refreshJob(QPointer<WorkspaceInspection> self, WorkspaceAPI api, CancelToken token)
{
    if (!self || !self->m_scope || self->m_submitting || self->m_loading)
        co_return;
    const QUuid expected = self->m_generation;
    // Copied, since m_scope may change during the wait.
    const Scope scope = *self->m_scope;
    self->setLoading(true);
    const Result<WorkspaceTask> reply = co_await api.task(scope.taskId, scope.thread, std::nullopt, token);
    if (!self)
        co_return;
    const bool current = self->m_generation == expected;
    if (!reply) {
        if (current && !token.isCancelled() && !reply.error().isCancelled())
            self->handle(reply.error());
    } else if (current && !token.isCancelled()) {
        // A task on a computer without an enabled grant is treated like a missing one, even though
        // the read succeeded.
        if (self->m_access && !self->m_access->permits(reply->deviceId)) {
            self->setTask(std::nullopt, true);
            self->setUnconfirmed(std::nullopt);
            self->setError(unavailable);
        } else {
            // For example, an action built for revision 7 stays open for a retry if the read
            // returns 7, and is dropped if it returns 8.
            const qint64 revision = reply->revision;
            self->setTask(WorkspaceTask(*reply));
            self->setError(std::nullopt);
            // The task moved on: the unconfirmed action can no longer apply as it was built.
            if (self->m_unconfirmed && self->m_unconfirmed->expectedRevision != revision)
                self->setUnconfirmed(std::nullopt);
        }
    }
    // Compared again instead of using `current`: the setters above emit signals, and a slot may
    // have renewed the generation, in which case the flag belongs to newer state.
    if (self->m_generation == expected)
        self->setLoading(false);
}

std::chrono::milliseconds WorkspaceInspection::pause(bool frequent) const
{
    if (frequent && m_task && !finished(m_task->status) && !m_error)
        return frequentPause;
    return slowPause;
}

QCoro::Task<void> WorkspaceInspection::observe(WorkspaceAPI api, bool frequent, CancelToken token)
{
    return observeJob(QPointer<WorkspaceInspection>(this), std::move(api), frequent, std::move(token));
}

QCoro::Task<void> WorkspaceInspection::observeJob(QPointer<WorkspaceInspection> self, WorkspaceAPI api, bool frequent,
                                                  CancelToken token)
{
    if (!self || token.isCancelled())
        co_return;
    // This also lowers m_loading, so a read already under way does not block the first one here.
    // During a submission neither call does anything, and the loop goes on to its pause.
    self->clearForRevalidation();
    co_await refreshJob(self, api, token);
    for (;;) {
        if (!self || token.isCancelled())
            co_return;
        const std::chrono::milliseconds pause = self->pause(frequent);
        Clock &clock = self->m_clock;
        const bool slept = co_await sleepFor(clock, pause, token);
        if (!slept || !self)
            co_return;
        co_await refreshJob(self, api, token);
    }
}

// ---- actions ----

QCoro::Task<void> WorkspaceInspection::submit(WorkspaceAction action, WorkspaceAPI api)
{
    return submitJob(QPointer<WorkspaceInspection>(this), std::move(action), std::move(api));
}

void WorkspaceInspection::record(const std::optional<MacAnalyticsValue> &action, MacAnalyticsValue outcome,
                                 const QUuid &context)
{
    // The context must still be the one taken before the post; otherwise the event is dropped.
    if (!action || !m_analytics.capture || !m_analytics.context || m_analytics.context() != context)
        return;
    m_analytics.capture(MacAnalyticsEvent::workspaceAction,
                        {{MacAnalyticsProperty::action, *action}, {MacAnalyticsProperty::outcome, outcome}});
}

QCoro::Task<void> WorkspaceInspection::submitJob(QPointer<WorkspaceInspection> self, WorkspaceAction action, WorkspaceAPI api)
{
    if (!self || !self->m_scope || !self->m_task || self->m_submitting)
        co_return;
    const qint64 shownRevision = self->m_task->revision;
    if (shownRevision != action.expectedRevision || !self->m_task->actions.contains(action.action))
        co_return;
    // While action A is unconfirmed, only A may be sent again and B is turned away. After a 409, A
    // is no longer unconfirmed but the error remains, so both wait until a read clears it.
    const bool retry = self->m_unconfirmed == action;
    if (!retry && (self->m_unconfirmed || self->m_error))
        co_return;

    // A read begun before the action becomes stale, so it cannot overwrite the result. It will not
    // lower its flag either, hence setLoading(false) below.
    self->renewGeneration();
    const QUuid expected = self->m_generation;
    self->setLoading(false);
    self->setSubmitting(true);
    self->setError(std::nullopt);
    // Recorded before sending, so the action is still there to retry if no clear answer arrives.
    self->setUnconfirmed(action);
    const QUuid context = self->m_analytics.context ? self->m_analytics.context() : QUuid();
    const std::optional<MacAnalyticsValue> value = MacAnalyticsValue::fromWorkspaceAction(action.action);
    const Scope scope = *self->m_scope;

    // Once sent, an action's outcome is applied whatever happens to the caller.
    Result<WorkspaceTask> reply = co_await api.task(scope.taskId, scope.thread, action, CancelToken{});
    if (!self || self->m_generation != expected)
        co_return;
    // With revision 7 shown, a reply at 6 counts as a failure, while 7 or 8 is accepted.
    if (reply && reply->revision < shownRevision)
        reply = failUser(unconfirmedAction);
    if (reply) {
        self->setTask(WorkspaceTask(*reply));
        self->setUnconfirmed(std::nullopt);
        self->record(value, MacAnalyticsValue::accepted, context);
    } else {
        self->record(value, MacAnalyticsValue::failed, context);
        const BackendError *backend = reply.error().backend();
        // These statuses are refusals, so there is nothing left to confirm. After a 500 or a lost
        // connection the action may have taken effect, and it stays open; for 401, handle() drops
        // it.
        if (backend && (backend->status == 400 || backend->status == 403 || backend->status == 404 || backend->status == 409))
            self->setUnconfirmed(std::nullopt);
        self->handle(reply.error());
    }
    if (self && self->m_generation == expected)
        self->setSubmitting(false);
}

// ---- Git ----

std::optional<WorkspaceInspection::GitRequest> WorkspaceInspection::gitRequest(const std::optional<Scope> &scope,
                                                                               const MacSnapshot &inventory,
                                                                               int refresh) const
{
    if (m_error || !m_scope || !scope || *m_scope != *scope)
        return std::nullopt;
    // If the inventory's grants differ from the selected ones, there is no request until select()
    // has taken them over.
    if (!m_access || *m_access != Access(inventory))
        return std::nullopt;
    if (!m_task || m_task->id != scope->taskId || m_task->threadId != scope->thread)
        return std::nullopt;
    const WorkspaceGitAvailability git = m_task->gitAvailability(inventory);
    if (!git.ready)
        return std::nullopt;
    // The generation serves as the authorization, so a request built after a reset differs from
    // this one even if all else is equal.
    return GitRequest{*m_scope, m_generation, *git.ready, m_task->checkpoint(), m_task->revision, refresh};
}

// ---- the hosting view's observation ----

void WorkspaceInspection::follow(const ViewContext &context, WorkspaceAPI api)
{
    if (m_followed == context)
        return;
    if (m_followJob)
        m_followJob->cancel();
    m_followed = context;
    m_followJob = std::make_shared<CancelSource>();
    // Does nothing when only `foreground` or `inspectorOpen` changed; the calls below then do the
    // reset.
    select(context.scope, context.access);
    if (!context.scope)
        return;
    // The returned task is not awaited: a QCoro task starts at once and runs on without its
    // handle, so the token is what stops it.
    if (context.foreground)
        observe(std::move(api), true, m_followJob->token());
    else
        clearForRevalidation();
}

void WorkspaceInspection::unfollow()
{
    if (m_followJob)
        m_followJob->cancel();
    m_followJob.reset();
    // Forgetting the context lets follow() start again with an equal one. The shown task and error
    // stay.
    m_followed.reset();
}

} // namespace marl
