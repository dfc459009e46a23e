/*
 * Loads previews of saved notes, sends a chosen note as a chat message, and reads or controls
 * computer tasks mentioned in the open chat. The coroutines hold the store through a QPointer and,
 * after awaiting a reply, test that it is alive and that m_generation, and for tasks m_selection,
 * still match. Note reads run side by side, tracked by note id in m_noteLoads, while task reads
 * share the single m_activityTask slot. A control takes that slot over, rereads the task before
 * acting, and refreshes the feed once it is no longer busy.
 */
#include "Chat/MarlChatStore.h"

#include <QSet>

namespace marl {

namespace {

MacAnalyticsValue actionValue(const MarlComputerTaskAction &action)
{
    if (const auto *d = action.asDecision())
        return d->choice == MarlComputerTaskAction::Choice::approve ? MacAnalyticsValue::approve : MacAnalyticsValue::deny;
    if (std::holds_alternative<MarlComputerTaskAction::Cancel>(action.kind))
        return MacAnalyticsValue::cancel;
    return MacAnalyticsValue::resume;
}

} // namespace

// ---- note previews and choices ----

QCoro::Task<void> MarlChatStore::previewNote(QString id, CancelToken caller)
{
    return previewTask(QPointer<MarlChatStore>(this), std::move(id), std::move(caller));
}

// Keeps one cancel source per note id. A second call for the same id cancels the first caller and
// then registers its own, so abandonNotePreview() acts on the latest one.
void MarlChatStore::loadNotePreview(const QString &id)
{
    auto caller = std::make_shared<CancelSource>();
    if (const Job old = m_previewCallers.value(id))
        old->cancel();
    m_previewCallers.insert(id, caller);
    previewNote(id, caller->token());
}

void MarlChatStore::abandonNotePreview(const QString &id)
{
    if (const Job caller = m_previewCallers.take(id))
        caller->cancel();
}

QCoro::Task<void> MarlChatStore::previewTask(QPointer<MarlChatStore> self, QString id, CancelToken caller)
{
    if (!self || !self->m_owner)
        co_return;
    const QUuid generation = self->m_generation;
    // A newer read for the same note replaces the older one. The map entry then holds the new
    // source, which is how the older coroutine finds out after its await that it has lost its
    // place.
    if (const Job running = self->m_noteLoads.value(id))
        running->cancel();
    auto read = std::make_shared<CancelSource>();
    self->m_noteLoads.insert(id, read);
    const auto shown = self->m_notePreviews.constFind(id);
    // A note already on display stays while it is reread; the loading state is for ids with
    // nothing to show.
    if (shown == self->m_notePreviews.constEnd() || !shown->showsNote()) {
        auto previews = self->m_notePreviews;
        previews.insert(id, MarlNotePreview::loadingState());
        self->setNotePreviews(std::move(previews));
    }
    // The card that asked going away abandons the read.
    const int registration = caller.onCancel([read] { read->cancel(); });
    MarlChatServing &client = self->m_client;
    const Result<std::optional<MarlSavedNote>> outcome = co_await client.readNote(id, read->token());
    caller.removeOnCancel(registration);
    if (!self || self->m_generation != generation || self->m_noteLoads.value(id) != read)
        co_return;
    MarlNotePreview preview = MarlNotePreview::failed();
    if (outcome) {
        preview = *outcome ? MarlNotePreview::loaded(**outcome) : MarlNotePreview::unavailable();
    } else {
        const auto current = self->m_notePreviews.constFind(id);
        const BackendError *b = outcome.error().backend();
        // After 401 or 403 a note on display gives way to the failed state. With other errors,
        // such as a timeout, it is kept and marked stale.
        const bool refused = b && (b->status == 401 || b->status == 403);
        if (current != self->m_notePreviews.constEnd() && current->showsNote() && !refused)
            preview = MarlNotePreview::stale(*current->note);
    }
    self->m_noteLoads.remove(id);
    auto previews = self->m_notePreviews;
    // A cancelled caller gets no result. Just a leftover loading placeholder is taken out, so a
    // note shown earlier survives.
    if (!caller.isCancelled()) {
        previews.insert(id, preview);
    } else if (const auto current = previews.constFind(id); current != previews.constEnd()
                                                             && current->state == MarlNotePreview::State::loading) {
        previews.remove(id);
    }
    self->setNotePreviews(std::move(previews));
}

void MarlChatStore::choose(const MarlChatNoteReference &note)
{
    if (!(allowsNewWork ? allowsNewWork() : true) || !canChoose())
        return;
    const bool offered = std::any_of(m_messages.cbegin(), m_messages.cend(),
                                     [&](const MarlChatMessage &m) { return m.content.noteChoices.contains(note); });
    if (!offered)
        return;
    const QString text = QStringLiteral("Use \"") + note.title + QLatin1Char('"');
    MarlChatSend body = makeBody(text, std::nullopt, MarlChatSend::NoteSelection{note.id});
    setMessages(m_messages + QList<MarlChatMessage>{pendingMessage(body)});
    m_assistantID.reset();
    begin(std::move(body), false);
}

void MarlChatStore::chooseNoteReference(const QVariantMap &note)
{
    if (const auto reference = MarlChatNoteReference::fromVariant(note))
        choose(*reference);
}

// ---- computer-task control and activity ----

QList<MarlComputerTaskReference> MarlChatStore::openChatTasks() const
{
    // Runs from the newest message back, so when a task id appears in several messages the most
    // recent reference is the one returned. Workspace tasks are left out.
    QList<MarlComputerTaskReference> out;
    QSet<QString> keys;
    for (auto m = m_messages.crbegin(); m != m_messages.crend(); ++m) {
        for (const MarlComputerTaskReference &task : m->content.tasks()) {
            if (task.provider == QLatin1String("workspace") || keys.contains(task.id()))
                continue;
            keys.insert(task.id());
            out.append(task);
        }
    }
    return out;
}

QCoro::Task<void> MarlChatStore::refreshTaskActivity(std::optional<MarlComputerTaskReference> reference, CancelToken caller)
{
    return activityTask(QPointer<MarlChatStore>(this), std::move(reference), std::move(caller));
}

// Reads the activity of one task. With a reference it reads that task if the open chat lists it;
// without one it picks, among the feeds due for a refresh, the one checked longest ago. A call
// made while a read or a control is running returns at once, so it is dropped and not queued.
QCoro::Task<void> MarlChatStore::activityTask(QPointer<MarlChatStore> self, std::optional<MarlComputerTaskReference> reference,
                                              CancelToken caller)
{
    if (!self || !self->m_owner || self->m_taskControlBusy || self->m_activityTask)
        co_return;
    if (reference && reference->provider == QLatin1String("workspace"))
        co_return;
    const QList<MarlComputerTaskReference> tasks = self->openChatTasks();
    std::optional<MarlComputerTaskReference> target;
    const QDateTime now = self->m_clock.now();
    if (reference) {
        if (tasks.contains(*reference))
            target = *reference;
    } else {
        std::optional<QDateTime> earliest;
        for (const MarlComputerTaskReference &task : tasks) {
            const MarlComputerTaskFeed feed = self->m_taskFeeds.value(task.id());
            if (!feed.shouldRefresh(now))
                continue;
            // Of two due tasks checked at 10:00 and 10:05, the first is taken. With equal times
            // the strict comparison keeps the one listed earlier.
            if (!earliest || feed.checkedAt < *earliest) {
                earliest = feed.checkedAt;
                target = task;
            }
        }
    }
    if (!target)
        co_return;
    const QString key = target->id();
    const QUuid generation = self->m_generation;
    const QUuid selection = self->m_selection;
    const QUuid request = QUuid::createUuid();
    // Names the owner of the m_activityTask slot. A control puts another id here, so the cancelled
    // read can tell that the slot is no longer its own.
    self->m_activityRequest = request;
    MarlComputerTaskFeed feed = self->m_taskFeeds.value(key);
    // A read asked for by reference restarts the count; the increment after the reply makes it 1.
    if (reference)
        feed.reads = 0;
    feed.loading = true;
    feed.error.reset();
    self->setFeed(key, feed);
    auto job = std::make_shared<CancelSource>();
    self->m_activityTask = job;
    const int registration = caller.onCancel([job] { job->cancel(); });
    MarlChatServing &client = self->m_client;
    const Result<MarlComputerTaskSnapshot> result = co_await client.taskActivity(*target, job->token());
    caller.removeOnCancel(registration);
    if (!self)
        co_return;
    const auto current = [&] {
        return self->m_generation == generation && self->m_selection == selection && !caller.isCancelled() && !job->isCancelled();
    };
    if (current()) {
        MarlComputerTaskFeed updated = self->m_taskFeeds.value(key, feed);
        // A reply counts only if it passes validation against the requested task. A failed one
        // leaves the previous snapshot and checkedAt in place and moves just attemptedAt and the
        // read count.
        const bool valid = result && bool(result->validate(*target));
        if (valid) {
            updated.snapshot = *result;
            updated.checkedAt = self->m_clock.now();
            if (result->finished() && self->m_taskControlErrors.contains(key)) {
                auto errors = self->m_taskControlErrors;
                errors.remove(key);
                self->setTaskControlErrors(std::move(errors));
            }
        } else {
            updated.error = MarlComputerTaskFeed::readError;
        }
        updated.loading = false;
        updated.attemptedAt = self->m_clock.now();
        updated.reads += 1;
        self->setFeed(key, updated);
    }
    // Runs even when the result was dropped, for example after a send changed m_selection.
    // Otherwise the slot would stay taken, later reads would return early, and the feed would keep
    // its loading flag.
    if (self->m_activityRequest == request) {
        self->m_activityTask.reset();
        if (self->m_taskFeeds.contains(key) && self->m_taskFeeds.value(key).loading) {
            MarlComputerTaskFeed settled = self->m_taskFeeds.value(key);
            settled.loading = false;
            self->setFeed(key, settled);
        }
    }
}

void MarlChatStore::reportControl(const QUuid &context, MacAnalyticsValue action, MacAnalyticsValue outcome)
{
    if (analyticsContext() == context)
        capture(MacAnalyticsEvent::taskControlResult, {{MacAnalyticsProperty::action, action}, {MacAnalyticsProperty::outcome, outcome}});
}

QCoro::Task<void> MarlChatStore::controlTask(MarlComputerTaskReference reference, MarlComputerTaskAction action)
{
    return controlTaskJob(QPointer<MarlChatStore>(this), std::move(reference), std::move(action));
}

// Performs an action in two steps: it rereads the task, since the stored snapshot may be out of
// date, and sends the action only if the fresh snapshot still allows it. Once the busy flag is
// set, each exit goes through end() unless the store is gone.
QCoro::Task<void> MarlChatStore::controlTaskJob(QPointer<MarlChatStore> self, MarlComputerTaskReference reference,
                                                MarlComputerTaskAction action)
{
    if (!self || !self->m_owner || self->m_taskControlBusy)
        co_return;
    const bool listed = std::any_of(self->m_messages.cbegin(), self->m_messages.cend(),
                                    [&](const MarlChatMessage &m) { return m.content.tasks().contains(reference); });
    if (!listed)
        co_return;
    const QString key = reference.id();
    const auto feed = self->m_taskFeeds.constFind(key);
    if (feed == self->m_taskFeeds.constEnd() || !feed->snapshot || !feed->snapshot->allows(action))
        co_return;
    const QUuid generation = self->m_generation;
    const QUuid selection = self->m_selection;
    const QUuid context = self->analyticsContext();
    const MacAnalyticsValue value = actionValue(action);
    const auto current = [&] { return self && self->m_generation == generation && self->m_selection == selection; };

    // The cancelled read will see a foreign request id and do no cleanup, so the slot and the
    // loading flags are cleared here on its behalf.
    if (self->m_activityTask)
        self->m_activityTask->cancel();
    self->m_activityTask.reset();
    self->m_activityRequest = QUuid::createUuid();
    auto feeds = self->m_taskFeeds;
    for (auto it = feeds.begin(); it != feeds.end(); ++it)
        it->loading = false;
    self->setTaskFeeds(std::move(feeds));
    // This control's own token: whatever happens to the open chat meanwhile (a send, Stop), its
    // end clears the busy state it set; only clearTaskActivity() or a newer control takes it over.
    const QUuid control = QUuid::createUuid();
    self->m_controlToken = control;
    self->setTaskControlBusy(true);
    if (self->m_taskControlErrors.contains(key)) {
        auto errors = self->m_taskControlErrors;
        errors.remove(key);
        self->setTaskControlErrors(std::move(errors));
    }
    const auto end = [&] {
        if (self && self->m_controlToken == control)
            self->setTaskControlBusy(false);
    };
    const auto setError = [&](const QString &text) {
        auto errors = self->m_taskControlErrors;
        errors.insert(key, text);
        self->setTaskControlErrors(std::move(errors));
    };

    MarlChatServing &client = self->m_client;
    bool failed = false;
    const Result<MarlComputerTaskSnapshot> reread = co_await client.taskActivity(reference, {});
    if (!self)
        co_return;
    if (!reread || !reread->validate(reference)) {
        failed = true;
    } else if (!current()) {
        end();
        co_return;
    } else {
        if (self->m_taskFeeds.contains(key)) {
            MarlComputerTaskFeed updated = self->m_taskFeeds.value(key);
            updated.snapshot = *reread;
            self->setFeed(key, updated);
        }
        if (!reread->allows(action)) {
            self->reportControl(context, value, MacAnalyticsValue::changed);
            // No error is set when the task has meanwhile finished; the snapshot stored above
            // already tells that.
            if (!reread->finished())
                setError(requestChanged);
            end();
            co_return;
        }
        // Passes a default token, not one tied to m_sendTask or m_activityTask, so cancelling
        // those does not reach this request.
        const Result<> sent = co_await client.controlTask(reference, action, {});
        if (!self)
            co_return;
        if (sent) {
            if (current()) {
                self->reportControl(context, value, MacAnalyticsValue::accepted);
                // end() has to come before the refresh, because activityTask() returns at once
                // while m_taskControlBusy is set.
                end();
                if (current())
                    co_await self->refreshTaskActivity(reference);
            } else {
                end();
            }
            co_return;
        }
        failed = true;
    }
    if (failed) {
        // If the chat has changed, the failure is neither reported nor shown; just the busy flag
        // is released.
        if (current()) {
            self->reportControl(context, value, MacAnalyticsValue::failed);
            setError(controlNotConfirmed);
            end();
            if (current())
                co_await self->refreshTaskActivity(reference);
        } else {
            end();
        }
    }
}

} // namespace marl
