/*
 * Drives one local commit from ticked files and a message to a confirmed receipt. open restores a
 * request left in the journal, prepared builds a new one, and saveJob journals it, sends it
 * through the commit hook and ends in complete or an error. m_replay, m_receipt, m_saving and
 * m_blocked are the shared state that gates ticking and saving, and changed tells listeners to
 * read it again. The two functions at the end decide whether a review is still authorised and
 * which diff it may request.
 */
#include "WorkspaceInspector/WorkspaceCommitFlow.h"

#include <algorithm>

namespace marl {

WorkspaceCommitFlow::WorkspaceCommitFlow(Inputs inputs, WorkspaceCommitJournal journal, Hooks hooks, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_journal(std::move(journal)), m_hooks(std::move(hooks))
{
}

void WorkspaceCommitFlow::setFile(const QString &path)
{
    if (m_file == path)
        return;
    m_file = path;
    emit changed();
}

void WorkspaceCommitFlow::setSelected(const QString &path, bool on)
{
    if (!selectionEnabled() || m_selected.contains(path) == on)
        return;
    if (on)
        m_selected.insert(path);
    else
        m_selected.remove(path);
    emit changed();
}

void WorkspaceCommitFlow::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit changed();
}

bool WorkspaceCommitFlow::messageOK(const QString &message)
{
    // The limit counts surrounding spaces: 1999 letters and two trailing spaces make 2001 units
    // and are refused, though the trimmed text that prepared uses would fit.
    return !message.trimmed().isEmpty() && message.size() <= messageLimit;
}

bool WorkspaceCommitFlow::selectionAllowed() const
{
    return m_inputs.review.allowsCommitSelection(m_inputs.request.location);
}

bool WorkspaceCommitFlow::selectionEnabled() const
{
    return m_inputs.status.canCommit && !m_replay && !m_receipt && !m_saving && !m_blocked;
}

bool WorkspaceCommitFlow::canSave() const
{
    return authorized() && selectionAllowed() && !previewMode() && m_inputs.status.canCommit && !m_blocked &&
           !m_selected.isEmpty() && messageOK(m_message) && m_inputs.status.revision && !m_saving && !m_replay &&
           !m_receipt;
}

void WorkspaceCommitFlow::open()
{
    const QList<WorkspaceFileReview::File> &files = m_inputs.review.files;
    const auto has = [&](const QString &path) {
        return std::any_of(files.cbegin(), files.cend(), [&](const WorkspaceFileReview::File &f) { return f.path == path; });
    };
    // An initial file that the review does not list gives way to the first listed one: with files
    // a and b and initial file c, a is shown.
    if (m_inputs.initialFile && has(*m_inputs.initialFile))
        m_file = m_inputs.initialFile;
    else if (!files.isEmpty())
        m_file = files.first().path;
    else
        m_file.reset();

    if (authorized() && selectionAllowed() && !previewMode()) {
        const Result<std::optional<WorkspaceCommit>> stored = m_journal.pending();
        // A failed read is not an empty journal: an earlier commit may still be unconfirmed, so
        // the flow blocks instead of offering a new one. Nothing in this class lifts m_blocked
        // again.
        if (!stored) {
            m_blocked = true;
            m_operationError = unreadable;
        } else {
            m_replay = *stored;
        }
    }
    // A commit whose reply never arrived can show up as the status's last commit; matching it with
    // the journalled request finishes it without sending again.
    const std::optional<WorkspaceCommitReceipt> &last = m_inputs.status.lastCommit;
    if (m_replay && last && last->matches(*m_replay))
        complete(*last);
    emit changed();
}

std::optional<WorkspaceCommit> WorkspaceCommitFlow::prepared() const
{
    if (!canSave() || !m_inputs.status.revision)
        return std::nullopt;
    // QSet has no fixed order; sorting gives the same selection the same path list.
    QStringList paths(m_selected.cbegin(), m_selected.cend());
    std::sort(paths.begin(), paths.end());
    // Each call draws a new id, so a retry must resend m_replay and not call prepared again.
    return WorkspaceCommit{QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), *m_inputs.status.revision,
                           m_inputs.status.commitBranch, paths, m_message.trimmed()};
}

QCoro::Task<void> WorkspaceCommitFlow::save(WorkspaceCommit commit)
{
    return saveJob(QPointer<WorkspaceCommitFlow>(this), std::move(commit));
}

// Static, with a QPointer, because the flow can be destroyed while the reply is awaited; self is
// tested after the wait before any member is touched.
QCoro::Task<void> WorkspaceCommitFlow::saveJob(QPointer<WorkspaceCommitFlow> self, WorkspaceCommit commit)
{
    // canSave cannot serve as the test here: it refuses while m_replay is set, and resending a
    // pending request has to pass.
    if (!self || !self->authorized() || !self->selectionAllowed() || self->previewMode() || self->m_saving ||
        self->m_receipt)
        co_return;
    self->m_saving = true;
    self->m_operationError.reset();
    emit self->changed();

    if (!self->m_replay) {
        // The journal write must come before the network call. If it fails nothing is sent, since
        // such a commit could not be recovered after a quit.
        const Result<WorkspaceCommit> stored = self->m_journal.prepare(commit);
        if (!stored) {
            self->m_operationError = notSaved;
            self->m_saving = false;
            emit self->changed();
            co_return;
        }
        self->m_replay = *stored;
        emit self->changed(); // the journal holds it now: the sheet shows it as pending
    }
    if (!(*self->m_replay == commit)) {
        // Another request stands in the journal: it is what waits to be confirmed.
        self->m_saving = false;
        emit self->changed();
        co_return;
    }

    const WorkspaceInspection::Analytics analytics = self->m_hooks.analytics;
    // Taken before the wait, so that record can drop the event if the analytics context has
    // changed by the time the reply is in.
    const QUuid context = analytics.context ? analytics.context() : QUuid();
    const Result<WorkspaceCommitReceipt> reply =
        co_await self->m_hooks.commit(self->m_inputs.request.location, commit);
    if (!self)
        co_return;
    self->m_saving = false;
    if (!self->authorized()) {
        // The entry stays: the next opening recognises a commit that was made.
        emit self->changed();
        co_return;
    }
    if (reply) {
        self->complete(*reply);
        self->record(MacAnalyticsValue::completed, context);
    } else {
        self->record(MacAnalyticsValue::failed, context);
        const BackendError *backend = reply.error().backend();
        // These two codes count as final refusals: the entry is dropped and the flow blocked.
        // Other failures, such as a time-out, keep m_replay so the same request can be checked
        // again.
        if (backend && backend->code &&
            (*backend->code == QLatin1String("workspace_review_stale") ||
             *backend->code == QLatin1String("workspace_commit_rejected"))) {
            self->m_journal.clear(commit);
            self->m_replay.reset();
            self->m_blocked = true;
            if (self->m_hooks.refresh)
                self->m_hooks.refresh();
        }
        // The refresh hook runs outside code that may destroy the flow, so self is tested again.
        if (self)
            self->m_operationError = reply.error().message();
    }
    if (self)
        emit self->changed();
}

void WorkspaceCommitFlow::complete(const WorkspaceCommitReceipt &receipt)
{
    // The journal needs the request to clear it, so this runs before m_replay is reset.
    if (m_replay)
        m_journal.clear(*m_replay);
    m_receipt = receipt;
    m_replay.reset();
    if (m_hooks.refresh)
        m_hooks.refresh();
    emit changed();
}

void WorkspaceCommitFlow::record(MacAnalyticsValue outcome, const QUuid &context)
{
    const WorkspaceInspection::Analytics &a = m_hooks.analytics;
    if (!a.capture || !a.context || a.context() != context)
        return;
    a.capture(MacAnalyticsEvent::workspaceAction,
              {{MacAnalyticsProperty::action, MacAnalyticsValue::commit}, {MacAnalyticsProperty::outcome, outcome}});
}

namespace workspacepanel {

std::optional<QUuid> reviewAuthorization(const GitRequest &request, const std::optional<QString> &userId,
                                         const QString &selectedThread, const QList<MarlChatMessage> &messages,
                                         const std::optional<GitRequest> &fresh)
{
    if (!userId || *userId != request.scope.owner)
        return std::nullopt;
    if (selectedThread != request.scope.thread)
        return std::nullopt;
    if (!chatRefersTo(messages, request.scope.taskId))
        return std::nullopt;
    if (!fresh || !(fresh->location == request.location) || fresh->checkpoint != request.checkpoint)
        return std::nullopt;
    // The id comes from the fresh request, not from the one the sheet was opened with, so later
    // diffs run under the current authorisation.
    return fresh->authorization;
}

std::optional<WorkspaceFileReview::DiffRequest> reviewDiff(const GitRequest &request, const WorkspaceFileReview &review,
                                                           const std::optional<QUuid> &authorization,
                                                           const std::optional<QString> &file)
{
    if (!authorization || !review.revision || !file)
        return std::nullopt;
    const bool listed = std::any_of(review.files.cbegin(), review.files.cend(),
                                    [&](const WorkspaceFileReview::File &f) { return f.path == *file; });
    if (!listed)
        return std::nullopt;
    std::optional<QString> commit;
    if (review.receipt)
        commit = review.receipt->commit;
    return WorkspaceFileReview::DiffRequest{request.location, *authorization, *review.revision, *file, commit};
}

} // namespace workspacepanel

} // namespace marl
