/*
 * Decides what the workspace panel may show and do, as free functions over values handed in, so
 * the results depend on their arguments and not on a held model. Authorization and device
 * readiness come first: their booleans are passed on to the block choice, the Git read lookup, the
 * review opening and the action check. The change handlers then edit the passed ViewState to drop
 * what belongs to an earlier decision, Git request or device state. Git results and inline
 * selections carry the request they were made for, and are used only while that request equals the
 * current one. The remaining functions turn task and Git status values into rows and labels.
 */
#include "WorkspaceInspector/WorkspacePanelRules.h"

#include "Workspace/WorkspaceJson.h"

#include <QLocale>

#include <algorithm>

namespace marl::workspacepanel {

namespace {
const QString dot = QStringLiteral(" \u00B7 ");
} // namespace

// Both the provider and the id must match, so a reference from another provider with the same task
// id does not count. An empty chat gives false.
bool chatRefersTo(const QList<MarlChatMessage> &messages, const QString &taskId)
{
    for (const MarlChatMessage &message : messages)
        for (const MarlComputerTaskReference &reference : message.content.tasks())
            if (reference.provider == QLatin1String("workspace") && reference.taskId == taskId)
                return true;
    return false;
}

bool authorized(const Context &c)
{
    // Two absent scopes would compare equal, so presence is tested first: without a scope on both
    // sides nothing is authorized.
    if (!c.inspectionScope || !c.expectedScope || *c.inspectionScope != *c.expectedScope)
        return false;
    // The access kept by the inspection is compared with one built now from the snapshot, so a
    // snapshot that yields a different access ends the authorization.
    if (!c.inspectionAccess || *c.inspectionAccess != Access(c.snapshot))
        return false;
    const Scope &scope = *c.inspectionScope;
    if (!c.userId || *c.userId != scope.owner)
        return false;
    if (c.selectedThread != scope.thread)
        return false;
    return chatRefersTo(c.messages, scope.taskId);
}

bool deviceReady(const std::optional<WorkspaceTask> &task, const MacSnapshot &snapshot)
{
    if (!task)
        return false;
    // A task whose device is absent from the snapshot counts as not ready, the same as a disabled,
    // unapproved or expired one.
    const std::optional<MacDevice> device = snapshot.device(task->deviceId);
    return device && device->connectionEnabled && !device->pendingApproval && !device->tokenExpired;
}

std::optional<GitRead> currentRead(bool authorized, const std::optional<GitRequest> &current,
                                   const std::optional<Readback> &readback)
{
    // A readback that arrives for an earlier request has a different key and is ignored here, even
    // before gitRequestChanged clears it.
    if (!authorized || !current || !readback || readback->key != *current)
        return std::nullopt;
    return readback->result;
}

// The order of the tests matters. Loading is reported only while there is no task, so reloading a
// usable task keeps its sections on screen. With a task whose device is not ready, loading is
// ignored: the result is unavailable without an error, nothing with one.
Blocks blocks(bool authorized, bool deviceReady, bool hasTask, bool loading, bool hasError)
{
    if (authorized && hasTask && deviceReady)
        return {TaskBlock::sections, hasError, hasError};
    if (loading && !hasTask)
        return {TaskBlock::loading, hasError, false};
    if (!hasError)
        return {TaskBlock::unavailable, false, false};
    return {TaskBlock::nothing, true, false};
}

void decisionChanged(ViewState &state, const std::optional<QString> &before, const std::optional<QString> &after)
{
    // An answer typed for one decision must not be sent to another. A decision that appears or
    // disappears also differs from its counterpart and clears the text.
    if (before != after)
        state.answer.clear();
}

void gitRequestChanged(ViewState &state, const std::optional<GitRequest> &current)
{
    if (state.inlineFile && (!current || state.inlineFile->request != *current))
        state.inlineFile.reset();
    if (state.readback && (!current || state.readback->key != *current))
        state.readback.reset();
}

// Losing the device closes the reader and the review and drops the Git result. Becoming ready
// again restores none of them, and the inline file is left to gitRequestChanged.
void deviceReadyChanged(ViewState &state, bool ready)
{
    if (ready)
        return;
    state.reader.reset();
    state.review.reset();
    state.readback.reset();
}

QString agentName(const WorkspaceTask &task, const QString &stepId)
{
    const auto step = std::find_if(task.steps.cbegin(), task.steps.cend(),
                                   [&](const WorkspaceTask::Step &s) { return s.id == stepId; });
    if (step == task.steps.cend())
        return QStringLiteral("Agent");
    return WorkspaceTask::providerName(step->provider);
}

QString verifiedLine(const WorkspaceTask &task)
{
    // updatedAt is read as milliseconds since the epoch and shown in local time.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(task.updatedAt));
    return QStringLiteral("Last verified ") + QLocale().toString(at, QLocale::ShortFormat) + dot +
           QStringLiteral("Revision ") + QString::number(task.revision);
}

QString errorButton(bool hasUnconfirmed)
{
    return hasUnconfirmed ? QStringLiteral("Retry same action") : QStringLiteral("Refresh task");
}

QString prefix(const QString &text, int count) { return text.left(count); }

FileRows fileRows(const WorkspaceGitStatus &status)
{
    const qsizetype n = status.files.size();
    FileRows rows;
    rows.title = n == 1 ? QStringLiteral("1 changed file") : QString::number(n) + QStringLiteral(" changed files");
    rows.shown = status.files.mid(0, 5);
    // With 7 files, 5 are shown and the text offers 2 more; with exactly 5, no such text is set.
    if (n > 5)
        rows.more = QStringLiteral("Show %1 more in full review").arg(n - 5);
    return rows;
}

QString additionsText(const WorkspaceGitStatus::File &file)
{
    // An absent count and a count of zero both give an empty text, so "+0" is never shown.
    return file.additions && *file.additions >= 1 ? QStringLiteral("+") + QString::number(*file.additions) : QString();
}

QString deletionsText(const WorkspaceGitStatus::File &file)
{
    return file.deletions && *file.deletions >= 1 ? QStringLiteral("\u2212") + QString::number(*file.deletions)
                                                  : QString();
}

QString noChangesText(const WorkspaceGitStatus &status)
{
    return status.lastCommit ? QStringLiteral("No remaining changes") : QStringLiteral("No changes");
}

// `pressed` is the status the control was built from, `read` the newest one. The review opens only
// if they still agree on what is being reviewed, and it is filled from the newest.
std::optional<ReviewSelection> openReview(WorkspaceFileReview::Source source, const WorkspaceGitStatus &pressed,
                                          bool authorized, const std::optional<GitRequest> &current,
                                          const std::optional<GitRead> &read,
                                          const std::optional<InlineSelection> &inlineFile)
{
    if (!authorized || !current || !read || !read->status())
        return std::nullopt;
    const WorkspaceGitStatus &latest = *read->status();
    std::optional<WorkspaceFileReview> files = WorkspaceFileReview::make(source, latest);
    if (!files)
        return std::nullopt;
    // A commit review depends on the commit alone, so a changed revision does not make the press
    // stale. A changes review needs the same revision and checkpoint.
    if (source == WorkspaceFileReview::Source::lastCommit) {
        if (!pressed.lastCommit || !latest.lastCommit || !(*pressed.lastCommit == *latest.lastCommit))
            return std::nullopt;
    } else if (latest.revision != pressed.revision || latest.checkpointId != pressed.checkpointId ||
               !latest.canReview(current->checkpoint)) {
        return std::nullopt;
    }
    // The review starts on the file open inline only for a changes review, and only if that file
    // was opened under the current request.
    std::optional<QString> initial;
    if (source == WorkspaceFileReview::Source::changes && inlineFile && inlineFile->request == *current)
        initial = inlineFile->path;
    return ReviewSelection{QUuid::createUuid(), *current, latest, std::move(*files), std::move(initial)};
}

// The outer optional tells whether the press counts: empty means the row is stale and the
// selection must stay as it is. The inner one is the new selection, empty when the file closes.
std::optional<std::optional<InlineSelection>> toggleFile(const std::optional<GitRequest> &current,
                                                         const GitRequest &rowRequest, const QString &path,
                                                         const std::optional<InlineSelection> &inlineFile)
{
    if (!current || *current != rowRequest)
        return std::nullopt;
    // Pressing the open file again closes it: this returns a present outer value holding an empty
    // selection, unlike the nullopt above.
    if (inlineFile && inlineFile->request == rowRequest && inlineFile->path == path)
        return std::optional<InlineSelection>();
    return std::optional<InlineSelection>(InlineSelection{rowRequest, path});
}

QList<WorkspaceParticipant> linkedWorkers(const WorkspaceTask &task, const WorkspaceParticipant &participant)
{
    QList<WorkspaceParticipant> workers;
    for (const WorkspaceTask::Step &step : task.steps) {
        if (step.provider != participant.provider || step.sessionId != participant.sessionId)
            continue;
        // A step that names its own session as the worker adds no link.
        if (!step.workerSessionId || *step.workerSessionId == step.sessionId)
            continue;
        WorkspaceParticipant worker{step.provider, *step.workerSessionId};
        if (!workers.contains(worker))
            workers.append(worker);
    }
    // Sorting by session id makes the order independent of the steps: workers b, a, b come out as
    // a, b.
    std::stable_sort(workers.begin(), workers.end(), [](const WorkspaceParticipant &a, const WorkspaceParticipant &b) {
        return a.sessionId < b.sessionId;
    });
    return workers;
}

bool offersStop(const WorkspaceTask &task, const WorkspaceTask::Step &step)
{
    static const QStringList stoppable{QStringLiteral("pending"), QStringLiteral("dispatching"),
                                       QStringLiteral("running"), QStringLiteral("unknown")};
    // The task must allow cancelling steps, and a step already asked to stop offers no second
    // stop.
    return task.actions.contains(QLatin1String("cancel_step")) && step.stopPending != true &&
           stoppable.contains(step.status);
}

QString stepState(const WorkspaceTask::Step &step)
{
    // A requested stop takes precedence over the status, which may still say running.
    return step.stopPending == true ? QStringLiteral("Stop requested") : workspace::capitalizedWords(step.status);
}

bool canAct(bool authorized, bool deviceReady, bool submitting, bool hasUnconfirmed, bool hasError)
{
    // An unconfirmed action blocks new ones until it is settled; errorButton offers its retry
    // meanwhile.
    return authorized && deviceReady && !submitting && !hasUnconfirmed && !hasError;
}

QString approveLabel(const WorkspaceTask::Decision &decision)
{
    return decision.purpose == QStringLiteral("finish") ? QStringLiteral("Accept partial result")
                                                        : QStringLiteral("Approve");
}

QString controlHeading(const WorkspaceTask &task)
{
    return task.decision ? QStringLiteral("Needs you") : QStringLiteral("Control");
}

QString controlCaption(const WorkspaceTask &task)
{
    return task.control == QLatin1String("human") ? QStringLiteral("You have control")
                                                  : QStringLiteral("Marl has control");
}

QString stopConfirmLabel(const WorkspaceAction &action)
{
    // An action without a step id is labelled as stopping the whole task.
    return action.stepId ? QStringLiteral("Stop step") : QStringLiteral("Stop task");
}

} // namespace marl::workspacepanel
