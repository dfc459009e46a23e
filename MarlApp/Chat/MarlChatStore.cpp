/*
 * Holds the state of the chat window: threads, messages, drafts, attachments, task feeds and note
 * previews, and turns it into variant values for the views. Long work runs as cancellable jobs.
 * Because a job may still finish after the chat has changed, its starter remembers the current
 * selection id and compares it before applying a result; reset replaces that id. The busy, history
 * and retry flags together decide which user actions are allowed at a given moment.
 */
#include "Chat/MarlChatStore.h"

#include "Runtime/Text.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace marl {

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// All or nothing: the first failure returns its error and drops what was already prepared. It runs
// on a worker thread, so it takes its input by value and touches no member of the store.
Result<QList<MarlChatAttachment>> prepareAll(QList<MarlChatAttachment::Source> sources, CancelToken token)
{
    QList<MarlChatAttachment> prepared;
    for (const auto &source : sources) {
        auto attachment = MarlChatAttachment::prepare(source, token);
        if (!attachment)
            return std::unexpected(attachment.error());
        prepared.append(std::move(*attachment));
    }
    return prepared;
}

QVariantMap threadValue(const MarlChatThread &t)
{
    QVariantMap v{{QStringLiteral("id"), t.id},
                  {QStringLiteral("title"), t.displayTitle()},
                  {QStringLiteral("pinned"), t.pinned.value_or(false)}};
    if (t.kind)
        v.insert(QStringLiteral("kind"), *t.kind);
    // Only a thread with a match carries an excerpt, and the message id is added only when the
    // match names one, so the views must expect both keys to be absent.
    if (t.match) {
        v.insert(QStringLiteral("excerpt"), t.match->excerpt);
        if (t.match->messageId)
            v.insert(QStringLiteral("messageId"), *t.match->messageId);
    }
    return v;
}

} // namespace

// The store starts on a new thread id of its own, with no owner assigned here. It keeps a
// reference to the client, which must therefore outlive it.
MarlChatStore::MarlChatStore(MarlChatServing &client, Clock &clock, Analytics analytics, QObject *parent)
    : QObject(parent), m_client(client), m_clock(clock), m_analytics(std::move(analytics)), m_selectedID(newId()),
      m_generation(QUuid::createUuid()), m_selection(QUuid::createUuid()), m_activityRequest(QUuid::createUuid()),
      m_controlToken(QUuid::createUuid())
{
}

MarlChatStore::~MarlChatStore()
{
    // Cancelling does not wait for a job to end. A preparation that resumes later finds its
    // QPointer null and stops before touching the store.
    for (const Job &job : {m_listTask, m_historyTask, m_sendTask, m_attachmentTask, m_activityTask}) {
        if (job)
            job->cancel();
    }
    for (const Job &job : std::as_const(m_noteLoads))
        job->cancel();
}

void MarlChatStore::setDraft(const QString &text)
{
    write(m_draft, text, &MarlChatStore::draftChanged);
}

void MarlChatStore::setFeed(const QString &key, MarlComputerTaskFeed feed)
{
    auto feeds = m_taskFeeds;
    feeds.insert(key, std::move(feed));
    setTaskFeeds(std::move(feeds));
}

QUuid MarlChatStore::analyticsContext() const
{
    // Without a provider this is the null id. Two null ids are equal, so the comparisons of
    // contexts still succeed, and capture does nothing when it has no function to call.
    return m_analytics.context ? m_analytics.context() : QUuid();
}

void MarlChatStore::capture(MacAnalyticsEvent event, MacAnalyticsProperties properties)
{
    if (m_analytics.capture)
        m_analytics.capture(event, properties);
}

// ---- state and lifecycle ----

void MarlChatStore::reset(const std::optional<QString> &owner)
{
    // Jobs are cancelled first, then the ids are replaced, and only then is the state emptied. An
    // attachment preparation that resumes afterwards sees both the cancellation and a different
    // selection, so it cannot add files to the new chat.
    clearTaskActivity();
    clearNotePreviews();
    for (const Job &job : {m_listTask, m_historyTask, m_sendTask}) {
        if (job)
            job->cancel();
    }
    cancelAttachmentPreparation();
    m_analyticsAttempt.reset();
    m_generation = QUuid::createUuid();
    m_selection = QUuid::createUuid();
    m_owner = owner;
    setServerThreads({});
    setSelectedIsLocal(true);
    setMessages({});
    setDraft({});
    setAttachments({});
    setDrafts({});
    setNextCursor(std::nullopt);
    setSelectedID(newId());
    // The busy flags are cleared here directly, without waiting for the cancelled jobs to finish.
    setLoadingThreads(false);
    setLoadingMessages(false);
    m_pollingMessages = false;
    m_pollingThreads = false;
    setSending(false);
    setHasOlder(false);
    // A new local chat has no history to load. canSend, canRetry, canAttach and canChoose all
    // require this flag, so leaving it false would block them.
    setHistoryReady(true);
    setListError(std::nullopt);
    setError(std::nullopt);
    setRetryBody(std::nullopt);
    m_assistantID.reset();
    emit changed();
}

void MarlChatStore::clearTaskActivity()
{
    if (m_activityTask)
        m_activityTask->cancel();
    m_activityTask.reset();
    m_activityRequest = QUuid::createUuid();
    m_controlToken = QUuid::createUuid();
    setTaskFeeds({});
    setTaskControlBusy(false);
    setTaskControlErrors({});
}

void MarlChatStore::clearNotePreviews()
{
    // Cancel before clearing: once the collection is empty, the store has no handle left through
    // which to stop these loads.
    for (const Job &job : std::as_const(m_noteLoads))
        job->cancel();
    m_noteLoads.clear();
    setNotePreviews({});
}

QList<std::pair<QString, MarlChatStore::Draft>> MarlChatStore::localDrafts() const
{
    // A draft whose thread the service already lists is left out, so allThreads does not show the
    // same id twice.
    QSet<QString> listed;
    for (const MarlChatThread &t : m_serverThreads)
        listed.insert(t.id);
    QList<std::pair<QString, Draft>> entries;
    for (auto it = m_drafts.cbegin(); it != m_drafts.cend(); ++it) {
        if (!listed.contains(it.key()))
            entries.append({it.key(), it.value()});
    }
    // Latest first; equal times by id, so the order does not depend on the hash.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        if (a.second.editedAt != b.second.editedAt)
            return a.second.editedAt > b.second.editedAt;
        return a.first < b.first;
    });
    return entries;
}

QList<MarlChatThread> MarlChatStore::localDraftThreads() const
{
    QList<MarlChatThread> out;
    for (const auto &[id, draft] : localDrafts()) {
        const QString label = draft.retryBody ? QStringLiteral("Failed reply \u00B7 ") : QStringLiteral("Draft \u00B7 ");
        QString excerpt;
        // The excerpt is the first of these that exists: the trimmed text, the first attachment's
        // name, the failed message's text. A draft of "  Buy milk " becomes "Draft · Buy milk", or
        // "Failed reply · Buy milk" when a retry body is kept. The limit of 80 applies to the
        // excerpt without the label.
        if (const QString trimmed = text::trimmed(draft.text); !trimmed.isEmpty())
            excerpt = trimmed;
        else if (!draft.attachments.isEmpty())
            excerpt = draft.attachments.first().name;
        else if (draft.retryBody)
            excerpt = draft.retryBody->text;
        MarlChatThread thread;
        thread.id = id;
        thread.title = label + text::graphemePrefix(excerpt, 80);
        out.append(thread);
    }
    return out;
}

QList<MarlChatThread> MarlChatStore::allThreads() const
{
    return localDraftThreads() + m_serverThreads;
}

void MarlChatStore::updateAllThreads()
{
    // The list is derived from the drafts and the server threads; m_allThreads keeps the last
    // result so that the signal goes out only on a real change. Code that alters either source has
    // to call this for the views to be told.
    QList<MarlChatThread> now = allThreads();
    if (now == m_allThreads)
        return;
    m_allThreads = std::move(now);
    emit allThreadsChanged();
}

QString MarlChatStore::title() const
{
    QString candidate = QStringLiteral("New chat");
    for (const MarlChatThread &t : allThreads()) {
        if (t.id == m_selectedID) {
            candidate = t.displayTitle();
            break;
        }
    }
    // The placeholder, in whatever letter case, gives way to the start of the first user message.
    // A selected thread that is in no list begins with the placeholder too, so it is named the
    // same way.
    if (candidate.toLower() != QLatin1String("new chat"))
        return candidate;
    for (const MarlChatMessage &m : m_messages) {
        if (m.role == QLatin1String("user"))
            return text::graphemePrefix(m.content.text, 80);
    }
    return candidate;
}

bool MarlChatStore::canSend() const
{
    // Attachments alone are enough to send. The limit counts UTF-16 units of the untrimmed draft,
    // so 4000 letters and a trailing space are refused. A kept retry body blocks sending, which
    // means canSend and canRetry are not true together.
    return m_owner && m_historyReady && !m_retryBody && !m_sending && !m_preparingAttachments
           && (!text::trimmed(m_draft).isEmpty() || !m_attachments.isEmpty()) && m_draft.size() <= 4000;
}

bool MarlChatStore::canRetry() const
{
    return m_retryBody && !m_sending && !m_preparingAttachments && m_historyReady;
}

bool MarlChatStore::canAttach() const
{
    // A kept retry body does not block attaching, though it does block canSend and canChoose.
    return m_owner && m_historyReady && !m_sending && !m_preparingAttachments && m_attachments.size() < 3;
}

bool MarlChatStore::canChoose() const
{
    return m_owner && m_historyReady && !m_retryBody && !m_sending && !m_preparingAttachments;
}

MarlChatStore::AttachmentContext MarlChatStore::attachmentContext() const
{
    // Taken when the user begins to attach and handed back with the files, so that addAttachments
    // can tell whether the chat or the analytics context changed in between.
    return {m_selection, analyticsContext()};
}

// ---- attachments ----

void MarlChatStore::addAttachments(const QList<MarlChatAttachment::Source> &sources, const AttachmentContext &context)
{
    // Files chosen for a chat that is no longer selected are dropped silently, without an error
    // message.
    if (context.selection != m_selection || !m_owner)
        return;
    if (sources.isEmpty())
        return;
    if (m_sending || m_preparingAttachments || !m_historyReady)
        return;
    // The batch is accepted or refused as a whole: with two attachments present, two more make
    // four, and neither is added.
    if (m_attachments.size() + sources.size() > 3) {
        if (analyticsContext() == context.analytics)
            capture(MacAnalyticsEvent::chatAttachmentResult, {{MacAnalyticsProperty::outcome, MacAnalyticsValue::limitReached}});
        setAttachmentError(attachmentLimit);
        return;
    }
    // Raised before the work starts, because this flag turns away a second call. The count checked
    // above could otherwise be out of date by the time the prepared files are appended.
    setPreparingAttachments(true);
    setAttachmentError(std::nullopt);
    auto task = std::make_shared<CancelSource>();
    // The worker gets a token of this job and the coroutine gets the job itself, so one cancel
    // reaches both.
    m_attachmentTask = task;
    // Re-encoding images is heavy: the preparation runs on a worker.
    QFuture<Result<QList<MarlChatAttachment>>> preparation = QtConcurrent::run(&prepareAll, sources, task->token());
    prepareAttachments(QPointer<MarlChatStore>(this), task, context, preparation);
}

QCoro::Task<void> MarlChatStore::prepareAttachments(QPointer<MarlChatStore> self, Job task, AttachmentContext context,
                                                    QFuture<Result<QList<MarlChatAttachment>>> preparation)
{
    // The store may be destroyed during this wait, so the coroutine goes through the QPointer and
    // keeps its other arguments by value.
    co_await preparation;
    const Result<QList<MarlChatAttachment>> result = preparation.result();
    // The null check must come first. An outdated job leaves without clearing the busy flag or
    // m_attachmentTask: cancelAttachmentPreparation has already done so, and by now they may
    // belong to a newer job.
    if (!self || self->m_selection != context.selection || task->isCancelled())
        co_return;
    // Compared after the wait, so the outcome is not reported under another analytics context. The
    // attachments themselves are added either way.
    const bool sameContext = self->analyticsContext() == context.analytics;
    if (result) {
        self->setAttachments(self->m_attachments + *result);
        if (sameContext)
            self->capture(MacAnalyticsEvent::chatAttachmentResult, {{MacAnalyticsProperty::outcome, MacAnalyticsValue::prepared}});
    } else if (!result.error().isCancelled()) {
        // A cancellation is not shown as an error; other failures are.
        self->setAttachmentError(result.error().message());
        if (sameContext)
            self->capture(MacAnalyticsEvent::chatAttachmentResult, {{MacAnalyticsProperty::outcome, MacAnalyticsValue::failed}});
    }
    self->setPreparingAttachments(false);
    self->m_attachmentTask.reset();
}

void MarlChatStore::removeAttachment(const QString &id)
{
    // The event is sent only if the id is really attached, while the error below is cleared in
    // either case, so an earlier limit message disappears on removal.
    const bool present = std::any_of(m_attachments.cbegin(), m_attachments.cend(), [&](const auto &a) { return a.id == id; });
    if (present)
        capture(MacAnalyticsEvent::chatAttachmentResult, {{MacAnalyticsProperty::outcome, MacAnalyticsValue::removed}});
    QList<MarlChatAttachment> kept = m_attachments;
    kept.removeIf([&](const MarlChatAttachment &a) { return a.id == id; });
    setAttachments(std::move(kept));
    setAttachmentError(std::nullopt);
}

void MarlChatStore::cancelAttachmentPreparation()
{
    // Does not wait for the worker. The flag falls at once, so a new preparation may start while
    // the old one is still winding down; the old coroutine then stops at its cancellation check.
    if (m_attachmentTask)
        m_attachmentTask->cancel();
    m_attachmentTask.reset();
    setPreparingAttachments(false);
    setAttachmentError(std::nullopt);
}

QVariantMap MarlChatStore::beginAttaching() const
{
    const AttachmentContext context = attachmentContext();
    return {{QStringLiteral("selection"), context.selection}, {QStringLiteral("analytics"), context.analytics}};
}

void MarlChatStore::addFiles(const QList<QUrl> &files, const QVariantMap &context)
{
    QList<MarlChatAttachment::Source> sources;
    for (const QUrl &url : files)
        sources.append(MarlChatAttachment::File{url});
    // A missing or unusable entry becomes a null id, which does not match the random selection id,
    // so files without a proper context are ignored.
    addAttachments(sources, {context.value(QStringLiteral("selection")).toUuid(), context.value(QStringLiteral("analytics")).toUuid()});
}

// ---- the views' forms ----

QVariantList MarlChatStore::serverThreadValues() const
{
    QVariantList out;
    for (const MarlChatThread &t : m_serverThreads)
        out.append(threadValue(t));
    return out;
}

QVariantList MarlChatStore::allThreadValues() const
{
    QVariantList out;
    for (const MarlChatThread &t : allThreads())
        out.append(threadValue(t));
    return out;
}

QVariantList MarlChatStore::messageValues() const
{
    QVariantList out;
    for (const MarlChatMessage &m : m_messages) {
        QVariantList attachments;
        for (const MarlChatAttachment &a : m.content.attachments)
            attachments.append(a.toVariant());
        // An absent status becomes an empty string here, whereas the note reference and the list
        // summary below are left out when absent. Both the stored text and the display text are
        // passed, since the latter may be empty for a message that has text.
        QVariantMap value{{QStringLiteral("id"), m.id},
                          {QStringLiteral("role"), m.role},
                          {QStringLiteral("kind"), m.kind},
                          {QStringLiteral("status"), m.status.value_or(QString())},
                          {QStringLiteral("text"), m.content.text},
                          {QStringLiteral("displayText"), m.content.displayText()},
                          {QStringLiteral("phoneDetails"), m.content.phoneDetails},
                          {QStringLiteral("attachments"), attachments},
                          {QStringLiteral("listedNotes"), MarlChatNoteReference::toVariantList(m.content.listedNotes)},
                          {QStringLiteral("noteChoices"), MarlChatNoteReference::toVariantList(m.content.noteChoices)},
                          {QStringLiteral("savedNotesToOpen"), MarlChatNoteReference::toVariantList(m.savedNotesToOpen())},
                          {QStringLiteral("local"), m.isLocal()}};
        if (m.content.noteReference)
            value.insert(QStringLiteral("noteReference"), m.content.noteReference->toVariant());
        if (m.content.noteListSummary)
            value.insert(QStringLiteral("noteListSummary"), *m.content.noteListSummary);
        out.append(value);
    }
    return out;
}

QVariantList MarlChatStore::attachmentValues() const
{
    QVariantList out;
    for (const MarlChatAttachment &a : m_attachments)
        out.append(a.toVariant());
    return out;
}

QVariantMap MarlChatStore::taskControlErrorValues() const
{
    QVariantMap out;
    for (auto it = m_taskControlErrors.cbegin(); it != m_taskControlErrors.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariantMap MarlChatStore::notePreview(const QString &id) const
{
    const auto it = m_notePreviews.constFind(id);
    // An id with no preview gives an empty map without a state, which the views can tell from one
    // that is still loading.
    if (it == m_notePreviews.constEnd())
        return {};
    QVariantMap out{{QStringLiteral("state"), rawValue(it->state)}};
    // The title and lines depend on a note being held, not on the state, so any state that holds a
    // note still shows it. A line's kind crosses as its enumerator's number, so the views rely on
    // that numbering.
    if (it->note) {
        out.insert(QStringLiteral("title"), it->note->title.value_or(QString()));
        QVariantList lines;
        for (const MarlSavedNote::Line &line : it->note->lines)
            lines.append(QVariantMap{{QStringLiteral("text"), line.text}, {QStringLiteral("kind"), int(line.kind)}});
        out.insert(QStringLiteral("lines"), lines);
    }
    return out;
}

QString rawValue(MarlNotePreview::State state)
{
    switch (state) {
    case MarlNotePreview::State::loaded: return QStringLiteral("loaded");
    case MarlNotePreview::State::stale: return QStringLiteral("stale");
    case MarlNotePreview::State::loading: return QStringLiteral("loading");
    case MarlNotePreview::State::unavailable: return QStringLiteral("unavailable");
    case MarlNotePreview::State::failed: return QStringLiteral("failed");
    }
    return {};
}

} // namespace marl
