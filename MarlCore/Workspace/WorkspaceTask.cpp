/*
 * Decodes a workspace task and derives from it what the app shows and may request: the current
 * step, latest checkpoint, labels, pending decision, worktree and Git availability. Decoding fails
 * as a whole, so the other methods work on a fully read task. They change nothing; those that need
 * the computer's present state take a MacSnapshot and find the worker through session(). Status,
 * kind and action names are compared exactly, while ids, projects and participants go through
 * sameText.
 */
#include "Workspace/WorkspaceTask.h"

#include "Models/MacSnapshot.h"
#include "Runtime/Text.h"
#include "Workspace/WorkspaceJson.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <map>

namespace marl {

namespace {

using workspace::key;
using workspace::Reader;
using workspace::sameText;

std::optional<WorkspaceTask::Check> checkFrom(const QJsonValue &json)
{
    Reader r = Reader::of(json);
    WorkspaceTask::Check check{r.string(key("name")), r.string(key("status")), r.string(key("revision"))};
    return r.ok() ? std::optional(check) : std::nullopt;
}

std::optional<WorkspaceTask::Clarification> clarificationFrom(const QJsonValue &json)
{
    Reader r = Reader::of(json);
    WorkspaceTask::Clarification c{r.string(key("question")), r.string(key("answer"))};
    return r.ok() ? std::optional(c) : std::nullopt;
}

std::optional<WorkspaceTask::Step> stepFrom(const QJsonValue &json)
{
    Reader r = Reader::of(json);
    WorkspaceTask::Step step;
    step.id = r.string(key("id"));
    step.kind = r.string(key("kind"));
    step.role = r.string(key("role"));
    step.title = r.string(key("title"));
    step.provider = r.string(key("provider"));
    step.sessionId = r.string(key("sessionId"));
    step.status = r.string(key("status"));
    step.stopPending = r.optionalBoolean(key("stopPending"));
    step.workerSessionId = r.optionalString(key("workerSessionId"));
    step.linked = r.optionalBoolean(key("linked"));
    step.result = r.optionalString(key("result"));
    step.nativeTurnId = r.optionalString(key("nativeTurnId"));
    step.checkpointId = r.optionalString(key("checkpointId"));
    step.patchRevision = r.optionalString(key("patchRevision"));
    // A step may lack a clarification, but a malformed one fails the step, and through each() the
    // whole task.
    if (const auto object = r.optionalObject(key("clarification"))) {
        step.clarification = clarificationFrom(*object);
        if (!step.clarification)
            r.fail();
    }
    // An absent list stays none, which differs from an empty list of checks.
    if (const auto array = r.optionalArray(key("checks")))
        step.checks = r.each<WorkspaceTask::Check>(*array, checkFrom);
    return r.ok() ? std::optional(step) : std::nullopt;
}

std::optional<WorkspaceTask::Decision> decisionFrom(const QJsonValue &json)
{
    Reader r = Reader::of(json);
    WorkspaceTask::Decision d{r.string(key("id")), r.string(key("stepId")), r.string(key("kind")), r.string(key("prompt")),
                              r.optionalString(key("purpose"))};
    return r.ok() ? std::optional(d) : std::nullopt;
}

std::optional<WorkspaceTask::PeerMessage> peerMessageFrom(const QJsonValue &json)
{
    Reader r = Reader::of(json);
    WorkspaceTask::PeerMessage m{r.string(key("id")), r.string(key("fromStepId")), r.string(key("toStepId")),
                                 r.string(key("kind")), r.string(key("text"))};
    return r.ok() ? std::optional(m) : std::nullopt;
}

std::optional<WorkspaceTask::Completion> completionFrom(const QJsonValue &json)
{
    Reader r = Reader::of(json);
    WorkspaceTask::Completion c{r.string(key("kind")), r.number(key("at"))};
    return r.ok() ? std::optional(c) : std::nullopt;
}

// Tells whether access to the device still holds. It does not ask whether the device is online;
// callers that need that test connected themselves.
bool usable(const MacDevice &device)
{
    return device.connectionEnabled && !device.pendingApproval && !device.tokenExpired;
}

bool hasStep(const QList<WorkspaceTask::Step> &steps, const QString &id)
{
    return std::any_of(steps.cbegin(), steps.cend(), [&](const WorkspaceTask::Step &s) { return sameText(s.id, id); });
}

bool anyStepIs(const QList<WorkspaceTask::Step> &steps, QLatin1StringView status)
{
    return std::any_of(steps.cbegin(), steps.cend(), [&](const WorkspaceTask::Step &s) { return s.status == status; });
}

} // namespace

bool WorkspaceTask::Checkpoint::operator==(const Checkpoint &other) const
{
    return sameText(id, other.id) && sameText(revision, other.revision);
}

Result<WorkspaceTask> WorkspaceTask::decode(const QJsonValue &json)
{
    Reader r = Reader::of(json);
    WorkspaceTask task;
    task.id = r.string(key("id"));
    task.threadId = r.string(key("threadId"));
    task.deviceId = r.string(key("deviceId"));
    task.project = r.string(key("project"));
    task.goal = r.string(key("goal"));
    task.revision = r.integer(key("revision"));
    task.updatedAt = r.number(key("updatedAt"));
    task.expiresAt = r.optionalNumber(key("expiresAt"));
    task.status = r.string(key("status"));
    task.stopPending = r.optionalBoolean(key("stopPending"));
    task.control = r.string(key("control"));
    task.steps = r.each<Step>(r.array(key("steps")), stepFrom);
    task.actions = r.strings(key("actions"));
    // The nested decoders report failure as none, which would look like an absent member. Each one
    // is therefore followed by a fail() that tells the two apart.
    if (const auto object = r.optionalObject(key("workspace"))) {
        task.workspace = WorkspaceParticipant::decode(*object);
        if (!task.workspace)
            r.fail();
    }
    if (const auto object = r.optionalObject(key("decision"))) {
        task.decision = decisionFrom(*object);
        if (!task.decision)
            r.fail();
    }
    if (const auto object = r.optionalObject(key("completion"))) {
        task.completion = completionFrom(*object);
        if (!task.completion)
            r.fail();
    }
    task.peerMessages = r.each<PeerMessage>(r.array(key("peerMessages")), peerMessageFrom);
    if (!r.ok())
        return failUser(workspace::unreadableReply);
    return task;
}

// Picks the step to present in three passes: the last one that is active, unknown or failed, then
// the first one pending, then simply the last. With completed, failed, pending it gives the failed
// step; with completed, pending, pending it gives the first pending one.
std::optional<WorkspaceTask::Step> WorkspaceTask::Step::current(const QList<Step> &steps)
{
    if (steps.isEmpty())
        return std::nullopt;
    // Searching from the end prefers the latest attempt, so a newer running step hides an older
    // failed one.
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        if (it->status == QLatin1String("running") || it->status == QLatin1String("dispatching")
            || it->status == QLatin1String("unknown") || it->status == QLatin1String("failed"))
            return *it;
    }
    // Pending steps are searched from the front, since the earliest is the next in the list.
    for (const Step &step : steps) {
        if (step.status == QLatin1String("pending"))
            return step;
    }
    // Reached when no step has one of the statuses above, for example when all are completed. The
    // list is not empty here, as last() requires.
    return steps.last();
}

// The newest completed step that carries both a checkpoint id and a patch revision supplies the
// checkpoint. A later completed step lacking either is passed over and does not clear the earlier
// one.
std::optional<WorkspaceTask::Checkpoint> WorkspaceTask::checkpoint() const
{
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        if (it->status == QLatin1String("completed") && it->checkpointId && it->patchRevision)
            return Checkpoint{*it->checkpointId, *it->patchRevision};
    }
    return std::nullopt;
}

// Returns the decision only when the user can act on it now: Marl has control, the task needs the
// user, time is left, the step exists and a fitting action is offered. The expiry is compared in
// milliseconds since the epoch.
std::optional<WorkspaceTask::Decision> WorkspaceTask::userDecision(const QDateTime &now) const
{
    if (control != QLatin1String("marl") || status != QLatin1String("needs_you") || !decision)
        return std::nullopt;
    // Equal counts as expired.
    if (expiresAt && !(*expiresAt > double(now.toMSecsSinceEpoch())))
        return std::nullopt;
    if (!hasStep(steps, decision->stepId))
        return std::nullopt;
    // The kind must agree with the offered actions. A question needs "answer"; an approval needs
    // just one of "approve" and "deny".
    const bool question = decision->kind == QLatin1String("question") && actions.contains(QLatin1String("answer"));
    const bool approval = decision->kind == QLatin1String("approval")
                          && (actions.contains(QLatin1String("approve")) || actions.contains(QLatin1String("deny")));
    if (!question && !approval)
        return std::nullopt;
    return decision;
}

QString WorkspaceTask::statusLabel() const
{
    // The order of these tests sets their priority. A pending stop covers every status, even
    // completed; an absent flag counts as no stop.
    if (stopPending == true)
        return QStringLiteral("Stop requested \u00B7 Waiting for the computer");
    if (status == QLatin1String("completed")) {
        if (completion && completion->kind == QLatin1String("accepted_partial"))
            return QStringLiteral("Partial result accepted");
        if (completion && completion->kind == QLatin1String("reviewed"))
            return QStringLiteral("Review completed");
        return QStringLiteral("Completed");
    }
    // Human control reads as paused whatever the status, except for a completed task, which was
    // handled above.
    if (status == QLatin1String("paused") || control == QLatin1String("human"))
        return QStringLiteral("Paused");
    if (status == QLatin1String("needs_you"))
        return QStringLiteral("Needs you");
    if (status == QLatin1String("ready_for_review"))
        return QStringLiteral("Ready for review");
    // The steps refine these two statuses, and one running step outweighs any that are
    // dispatching. With neither, the code falls through, so "queued" becomes "Queued".
    if (status == QLatin1String("queued") || status == QLatin1String("running")) {
        if (anyStepIs(steps, QLatin1String("running")))
            return QStringLiteral("Working");
        if (anyStepIs(steps, QLatin1String("dispatching")))
            return QStringLiteral("Starting");
    }
    // Statuses without a wording of their own are still readable: "waiting_for_input" becomes
    // "Waiting For Input".
    QString spaced = status;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    return workspace::capitalizedWords(spaced);
}

// Maps the raw provider name, matched with its letter case, to a display name. An unlisted name is
// only capitalized, so "my tool" becomes "My Tool".
QString WorkspaceTask::providerName(const QString &provider)
{
    if (provider == QLatin1String("claude"))
        return QStringLiteral("Claude Code");
    if (provider == QLatin1String("codex"))
        return QStringLiteral("Codex");
    if (provider == QLatin1String("grok"))
        return QStringLiteral("Revudad");
    return workspace::capitalizedWords(provider);
}

// Finds the participant's session in the inventory, or none when the device is unknown or access
// to it has ended. A session that is offline can still be returned, which gitAvailability relies
// on for saved changes.
std::optional<MacSession> WorkspaceTask::session(const std::optional<WorkspaceParticipant> &participant,
                                                 const MacSnapshot &inventory) const
{
    if (!participant)
        return std::nullopt;
    const std::optional<MacDevice> device = inventory.device(deviceId);
    if (!device || !usable(*device))
        return std::nullopt;
    // Device, provider, id and project folder must all agree, so a session with the right id in
    // another folder is not taken for this one.
    for (const MacSession &candidate : inventory.sessions) {
        if (sameText(candidate.deviceId(), deviceId) && sameText(rawValue(candidate.provider()), participant->provider)
            && sameText(candidate.id(), participant->sessionId) && sameText(candidate.cwd(), project))
            return candidate;
    }
    return std::nullopt;
}

// Prefers the live session's title, then the title of the participant's first step, and falls back
// to the provider name. Blank and generic titles are skipped.
QString WorkspaceTask::title(const WorkspaceParticipant &participant, const MacSnapshot &inventory) const
{
    const QString name = providerName(participant.provider);
    QStringList candidates;
    if (const auto found = session(participant, inventory))
        candidates.append(found->displayTitle());
    for (const Step &step : steps) {
        if (sameText(step.provider, participant.provider) && sameText(step.sessionId, participant.sessionId)) {
            candidates.append(step.title);
            // Only the first matching step is a candidate, even if its title turns out to be
            // blank.
            break;
        }
    }
    const QString generic = name + QStringLiteral(" session");
    for (const QString &candidate : candidates) {
        const QString trimmed = text::trimmed(candidate);
        // A title like "codex session" says no more than the provider name, so it is dropped
        // whatever its letter case.
        if (trimmed.isEmpty() || trimmed.compare(generic, Qt::CaseInsensitive) == 0)
            continue;
        return trimmed;
    }
    return name;
}

// Lists each participant of the steps once, in order of first appearance. The set only detects
// repeats; the list keeps the order, which a QSet does not.
QList<WorkspaceParticipant> WorkspaceTask::originals() const
{
    QList<WorkspaceParticipant> out;
    QSet<WorkspaceParticipant> seen;
    for (const Step &step : steps) {
        WorkspaceParticipant participant{step.provider, step.sessionId};
        if (seen.contains(participant))
            continue;
        // The set takes its copy before the participant is moved into the list; the other way
        // round it would store a moved-from value.
        seen.insert(participant);
        out.append(std::move(participant));
    }
    return out;
}

// Collects the checks that apply to the latest checkpoint, from every completed step that reports
// that same checkpoint id and revision.
QList<WorkspaceTask::Check> WorkspaceTask::checkpointChecks() const
{
    const std::optional<Checkpoint> point = checkpoint();
    if (!point)
        return {};
    // Ordered by name in code-point order; a later check of a name replaces an earlier one.
    std::map<std::u32string, Check> byName;
    for (const Step &step : steps) {
        if (step.status != QLatin1String("completed") || !step.checkpointId || !step.patchRevision
            || !sameText(*step.checkpointId, point->id) || !sameText(*step.patchRevision, point->revision))
            continue;
        // A check carries its own revision, and one made against another revision says nothing
        // about this checkpoint, even in a matching step.
        for (const Check &check : step.checks.value_or(QList<Check>{})) {
            if (!sameText(check.revision, point->revision))
                continue;
            // Normalizing makes canonically equivalent names share one entry. The UTF-32 key gives
            // code-point order, which UTF-16 units would break for characters stored as surrogate
            // pairs.
            const QString normal = check.name.normalized(QString::NormalizationForm_C);
            byName.insert_or_assign(normal.toStdU32String(), check);
        }
    }
    QList<Check> out;
    for (const auto &[name, check] : byName)
        out.append(check);
    return out;
}

// Gives a file URL only when the task's worktree is on this very computer and its worker is
// connected. On another device the same path could name an unrelated folder.
std::optional<QUrl> WorkspaceTask::localWorktree(const std::optional<QString> &localDevice, const MacSnapshot &inventory) const
{
    if (!localDevice || !sameText(*localDevice, deviceId))
        return std::nullopt;
    const std::optional<MacDevice> device = inventory.device(deviceId);
    if (!device || !device->connected)
        return std::nullopt;
    const std::optional<MacSession> found = session(workspace, inventory);
    if (!found || !found->connected() || found->state() == MacSessionState::offline)
        return std::nullopt;
    // A relative folder has no known base here, so only an absolute path is accepted.
    const std::optional<QString> &folder = found->workspaceCwd();
    if (!folder || !folder->startsWith(QLatin1Char('/')))
        return std::nullopt;
    // The closing slash marks the URL as a directory, so resolving a relative name against it
    // stays inside: "/work/app" becomes "/work/app/".
    QString path = *folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

// Builds a request for one of the actions the service offers on this task, or none when the name
// is not offered or its details do not fit the current steps and decision.
std::optional<WorkspaceAction> WorkspaceTask::action(const QString &name, const std::optional<QString> &stepId,
                                                     const std::optional<QString> &answer) const
{
    if (!actions.contains(name))
        return std::nullopt;
    WorkspaceAction out;
    out.action = name;
    // Every call draws a new id, so two calls with the same arguments yield two distinct requests.
    out.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // This is the revision this copy of the task was decoded with, which ties the request to the
    // state the user saw.
    out.expectedRevision = revision;

    // These act on the task as a whole; a step id or answer passed along is ignored.
    if (name == QLatin1String("take_over") || name == QLatin1String("return_control") || name == QLatin1String("cancel")
        || name == QLatin1String("advance"))
        return out;

    if (name == QLatin1String("cancel_step")) {
        if (!stepId)
            return std::nullopt;
        // The first step with this id settles the result; the search does not go on if it cannot
        // be stopped.
        for (const Step &step : steps) {
            if (!sameText(step.id, *stepId))
                continue;
            const bool stoppable = step.status == QLatin1String("pending") || step.status == QLatin1String("dispatching")
                                   || step.status == QLatin1String("running") || step.status == QLatin1String("unknown");
            // A step that has ended or is already being stopped gives no request. An unknown step
            // may still be running, so it counts as stoppable.
            if (step.stopPending == true || !stoppable)
                return std::nullopt;
            out.stepId = *stepId;
            return out;
        }
        return std::nullopt;
    }

    // The step and decision ids come from the task's own decision, not from the stepId argument.
    if (name == QLatin1String("approve") || name == QLatin1String("deny") || name == QLatin1String("answer")) {
        if (!decision || !hasStep(steps, decision->stepId))
            return std::nullopt;
        out.stepId = decision->stepId;
        out.decisionId = decision->id;
        // Approve and deny are complete at this point; only an answer carries text.
        if (name != QLatin1String("answer"))
            return out;
        if (decision->kind != QLatin1String("question") || !answer)
            return std::nullopt;
        const QString trimmed = text::trimmed(*answer);
        // The length is measured after trimming, in UTF-16 units. A longer answer is refused
        // rather than cut.
        if (trimmed.isEmpty() || trimmed.size() > answerLimit)
            return std::nullopt;
        out.text = trimmed;
        return out;
    }
    // An action the service offers but this code does not know yields no request.
    return std::nullopt;
}

// Tests run from the device inward to the session, and the first that fails supplies the sentence,
// so the user hears of the outermost obstacle first. Success gives a live location or, for an
// offline worker, a saved one.
WorkspaceGitAvailability WorkspaceTask::gitAvailability(const MacSnapshot &inventory) const
{
    const std::optional<MacDevice> device = inventory.device(deviceId);
    if (!device || !usable(*device))
        return WorkspaceGitAvailability::because(QStringLiteral("Access to this workspace changed."));
    if (!device->connected)
        return WorkspaceGitAvailability::because(QStringLiteral("Connect this computer to refresh its Git changes."));
    if (!device->features.contains(QStringLiteral("coding_workspace_git_v1")))
        return WorkspaceGitAvailability::because(
            QStringLiteral("Update the connector on this computer to review Git changes."));
    if (!workspace)
        return WorkspaceGitAvailability::because(QStringLiteral("Waiting for a confirmed task worktree."));
    // The inventory must both know the worker's session and report an absolute worktree folder for
    // it.
    const std::optional<MacSession> found = session(workspace, inventory);
    if (!found || !found->workspaceCwd() || !found->workspaceCwd()->startsWith(QLatin1Char('/')))
        return WorkspaceGitAvailability::because(
            QStringLiteral("Waiting for the paired computer to report the task worktree."));
    // Provider and id are taken from the session found, not from the task. The two may be spelled
    // in different but equivalent Unicode forms, and these texts become request path segments.
    WorkspaceGitLocation location{deviceId, WorkspaceParticipant{rawValue(found->provider()), found->id()}, project,
                                  *found->workspaceCwd(), WorkspaceGitLocation::Mode::live};
    // Live mode needs both signals to agree that the worker is online.
    if (found->connected() && found->state() != MacSessionState::offline)
        return WorkspaceGitAvailability::at(std::move(location));
    // Saved mode needs both signals to agree that it is offline, plus history support from the
    // session and the device. A mixed report, such as connected but in the offline state, fits
    // neither branch and ends in the sentence below.
    if (!found->connected() && found->state() == MacSessionState::offline && found->canViewWorkspaceHistory()
        && device->features.contains(QStringLiteral("coding_workspace_git_history_v1"))) {
        location.mode = WorkspaceGitLocation::Mode::saved;
        return WorkspaceGitAvailability::at(std::move(location));
    }
    return WorkspaceGitAvailability::because(QStringLiteral(
        "The task worker is offline. Reconnect it or update the paired computer to read its saved changes."));
}

} // namespace marl
