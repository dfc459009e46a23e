/*
 * Carries a chat message from the draft to a streamed reply. send() and retry() hand a body to
 * begin(), which stamps a new m_selection and starts sendTask(). Events from the stream edit the
 * message list in receive(), while sendTask() settles the outcome when the stream ends.
 * m_generation and m_selection tie async work to the view it began in, so late results are
 * dropped. m_retryBody and m_assistantID outlive a failed send, which lets retry() or
 * discardFailedReply() find what it left behind.
 */
#include "Chat/MarlChatStore.h"

#include "Runtime/Text.h"

#include <QTimeZone>

namespace marl {

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

MacAnalyticsValue attachmentCount(const MarlChatSend &body)
{
    const qsizetype n = body.attachments ? body.attachments->size() : 0;
    if (n == 0)
        return MacAnalyticsValue::zero;
    if (n == 1)
        return MacAnalyticsValue::one;
    if (n == 2)
        return MacAnalyticsValue::two;
    // Three stands for three or more: a body with 7 attachments also reports three.
    return MacAnalyticsValue::three;
}

// The localSeq marker sets a row made here apart from stored ones; receive() and
// discardFailedReply() test it before removing a row.
MarlChatMessage localMessage(QString id, QString role, QString status)
{
    MarlChatMessage m;
    m.id = std::move(id);
    m.seq = MarlChatMessage::localSeq;
    m.role = std::move(role);
    m.kind = QStringLiteral("text");
    m.status = std::move(status);
    return m;
}

} // namespace

MacAnalyticsValue MarlChatStore::failureCategory(const Error &error)
{
    const BackendError *b = error.backend();
    if (!b)
        return MacAnalyticsValue::failed;
    // Status 0 is split by code before the other statuses are tested: a timeout reports as
    // timeout, other codes as offline.
    if (b->status == 0)
        return b->code == QLatin1String("timeout") ? MacAnalyticsValue::timeout : MacAnalyticsValue::offline;
    if (b->status == 401)
        return MacAnalyticsValue::signedOut;
    if (b->status == 403)
        return MacAnalyticsValue::permissionDenied;
    if (b->status == 429)
        return MacAnalyticsValue::rateLimited;
    return MacAnalyticsValue::failed;
}

MarlChatSend MarlChatStore::makeBody(QString text, std::optional<QList<MarlChatAttachment>> attachments,
                                     std::optional<MarlChatSend::NoteSelection> note) const
{
    const QTimeZone zone(QTimeZone::systemTimeZoneId());
    return MarlChatSend::make(std::move(text), std::move(attachments), std::move(note),
                              currentDeviceID ? currentDeviceID() : std::nullopt, m_clock.now(), zone);
}

MarlChatMessage MarlChatStore::pendingMessage(const MarlChatSend &body)
{
    MarlChatMessage m = localMessage(body.clientMessageId, QStringLiteral("user"), QStringLiteral("pending"));
    // The client id doubles as the row id for now. receive() later overwrites id with the one from
    // the start event, so clientMessageId is the key that still finds this row.
    m.clientMessageId = body.clientMessageId;
    m.content.text = body.text;
    if (body.attachments)
        m.content.attachments = *body.attachments;
    return m;
}

void MarlChatStore::send()
{
    if (!(allowsNewWork ? allowsNewWork() : true) || !canSend())
        return;
    QString text = text::trimmed(m_draft);
    if (text.isEmpty())
        text = attachmentsOnly;
    MarlChatSend body = makeBody(text, m_attachments.isEmpty() ? std::nullopt : std::optional(m_attachments), std::nullopt);
    setDraft({});
    setAttachments({});
    setAttachmentError(std::nullopt);
    removeDraft(m_selectedID);
    setMessages(m_messages + QList<MarlChatMessage>{pendingMessage(body)});
    // Forgetting the previous reply matters here: the start event removes the row m_assistantID
    // names if it is still local, which would delete an earlier answer from the chat.
    m_assistantID.reset();
    begin(std::move(body), false);
}

void MarlChatStore::retry()
{
    if (!(allowsNewWork ? allowsNewWork() : true) || !canRetry())
        return;
    // Sends the stored body again, so the same clientMessageId goes out and no second user row is
    // added. m_assistantID stays set, which lets the next start event replace the failed reply.
    begin(*m_retryBody, true);
}

void MarlChatStore::begin(MarlChatSend body, bool retrying)
{
    const MacAnalyticsValue action = retrying ? MacAnalyticsValue::retry : MacAnalyticsValue::send;
    m_analyticsAttempt = Attempt{action, m_clock.monotonic(), analyticsContext()};
    capture(MacAnalyticsEvent::chatSendStarted,
            {{MacAnalyticsProperty::action, action}, {MacAnalyticsProperty::attachmentCount, attachmentCount(body)}});
    if (m_historyTask)
        m_historyTask->cancel();
    setLoadingMessages(false);
    m_pollingMessages = false;
    // From here on, receivers and tasks holding the old value fail their checks. The copies for
    // the new request must be taken after this.
    m_selection = QUuid::createUuid();
    const QUuid epoch = m_generation;
    const QUuid view = m_selection;
    const QString thread = m_selectedID;
    setSending(true);
    setError(std::nullopt);
    setActivity(thinking);
    // Stored up front, so a failure needs no extra step to keep the body for retry(). Success,
    // stop() and discardFailedReply() clear it.
    setRetryBody(body);
    auto task = std::make_shared<CancelSource>();
    m_sendTask = task;
    auto receive = receiver(epoch, view, body.clientMessageId);
    sendTask(QPointer<MarlChatStore>(this), task, epoch, view, thread, std::move(body), std::move(receive));
}

MarlChatServing::Receiver MarlChatStore::receiver(QUuid epoch, QUuid view, QString clientID)
{
    QPointer<MarlChatStore> self(this);
    return [self, epoch, view, clientID](const MarlChatEvent &event) {
        if (self)
            self->receive(event, epoch, view, clientID);
    };
}

// Works through a QPointer rather than this, because the store can be destroyed while the
// coroutine is suspended. A stale or cancelled run returns without touching state.
QCoro::Task<void> MarlChatStore::sendTask(QPointer<MarlChatStore> self, Job task, QUuid epoch, QUuid view, QString thread,
                                          MarlChatSend body, MarlChatServing::Receiver receive)
{
    MarlChatServing &client = self->m_client;
    const Result<> result = co_await client.stream(thread, body, std::move(receive), task->token());
    const auto current = [&] {
        return self && self->m_generation == epoch && self->m_selection == view && !task->isCancelled();
    };
    if (!current())
        co_return;
    if (result) {
        self->recordSendResult(MacAnalyticsValue::completed, std::nullopt);
        self->setRetryBody(std::nullopt);
        self->rememberSelection();
    } else {
        self->recordSendResult(MacAnalyticsValue::failed, failureCategory(result.error()));
        self->setError(message(result.error()));
    }
    // Ownership is tested again after the result handling, so that the sending flag of a newer
    // request is not cleared.
    if (!current())
        co_return;
    self->setSending(false);
    co_await self->pollMessages();
    if (self)
        co_await self->pollThreads();
}

void MarlChatStore::receive(const MarlChatEvent &event, const QUuid &epoch, const QUuid &view, const QString &clientID)
{
    // A delta delivered after stop() has cleared m_sending ends here, as does an event from a
    // replaced send.
    if (m_generation != epoch || m_selection != view || !m_sending)
        return;
    QList<MarlChatMessage> messages = m_messages;
    bool touched = false;
    bool textOnly = false;
    if (event.type == QLatin1String("start")) {
        if (event.userMessageId) {
            for (MarlChatMessage &m : messages) {
                if (m.clientMessageId == clientID) {
                    m.id = *event.userMessageId;
                    m.status = QStringLiteral("complete");
                    break;
                }
            }
        }
        const QString replyId = event.assistantMessageId.value_or(newId());
        // On a retry the earlier reply row is dropped if it is still local or carries the id about
        // to be appended, which prevents a duplicate. A row with another seq and another id stays.
        if (m_assistantID) {
            const QString old = *m_assistantID;
            messages.removeIf([&](const MarlChatMessage &m) {
                return m.id == old && (m.id == replyId || m.seq == MarlChatMessage::localSeq);
            });
        }
        setSelectedIsLocal(false);
        m_assistantID = replyId;
        messages.append(localMessage(replyId, QStringLiteral("assistant"), QStringLiteral("streaming")));
        setMessages(std::move(messages));
        return;
    }
    // Handled ahead of the m_assistantID check, so a label shows even before the start event has
    // created a reply row.
    if (event.type == QLatin1String("status") && event.label && !event.label->isEmpty())
        setActivity(*event.label);
    if (!m_assistantID)
        return;
    MarlChatMessage *reply = nullptr;
    for (MarlChatMessage &m : messages) {
        if (m.id == *m_assistantID) {
            reply = &m;
            break;
        }
    }
    if (!reply)
        return;
    MarlChatMessage::Content &content = reply->content;
    static const QStringList phoneOnly = {QStringLiteral("connection_cards"), QStringLiteral("memoryApproval"),
                                          QStringLiteral("actions"), QStringLiteral("website"), QStringLiteral("answer_actions")};
    if (event.type == QLatin1String("status")) {
        if (event.activity && event.toolCallId) {
            touched = true;
            // Keeps one entry per toolCallId: two status events for the same id leave one entry,
            // with the first activity.
            auto call = std::find_if(content.toolCalls.begin(), content.toolCalls.end(),
                                     [&](const MarlChatToolCall &c) { return c.id == *event.toolCallId; });
            if (call == content.toolCalls.end())
                content.toolCalls.append(MarlChatToolCall{*event.toolCallId, event.activity, std::nullopt});
            else if (!call->activity)
                call->activity = event.activity;
        }
    } else if (event.type == QLatin1String("delta")) {
        touched = true;
        textOnly = true;
        content.text += event.text.value_or(QString());
    } else if (event.type == QLatin1String("sources")) {
        touched = true;
        content.sources = event.items.value_or(QList<MarlChatSource>());
    } else if (phoneOnly.contains(event.type)) {
        touched = true;
        content.phoneDetails = true;
    } else if (event.type == QLatin1String("done")) {
        touched = true;
        reply->status = QStringLiteral("complete");
        if (event.needs)
            content.phoneDetails = true;
    }
    // Only a delta that adds text goes through setStreamedText(). An empty delta, like the other
    // changes, is published through setMessages().
    if (touched && textOnly && !event.text.value_or(QString()).isEmpty())
        setStreamedText(std::move(messages));
    else if (touched)
        setMessages(std::move(messages));
}

void MarlChatStore::recordSendResult(MacAnalyticsValue outcome, std::optional<MacAnalyticsValue> reason)
{
    if (!m_analyticsAttempt)
        return;
    const Attempt attempt = *m_analyticsAttempt;
    // Cleared on the first report, so an attempt yields at most one result: after stop() records a
    // cancellation, a later call finds nothing.
    m_analyticsAttempt.reset();
    // The count is divided by 1000, so a difference of 2500 is reported as 2.5.
    const double seconds = double((m_clock.monotonic() - attempt.start).count()) / 1000.0;
    MacAnalyticsProperties properties{{MacAnalyticsProperty::action, attempt.action},
                                      {MacAnalyticsProperty::outcome, outcome},
                                      {MacAnalyticsProperty::duration, MacAnalyticsValue::duration(seconds)}};
    if (reason)
        properties.insert({MacAnalyticsProperty::reason, *reason});
    if (analyticsContext() == attempt.context)
        capture(MacAnalyticsEvent::chatSendResult, properties);
}

void MarlChatStore::stop()
{
    if (!m_sending)
        return;
    recordSendResult(MacAnalyticsValue::cancelled, std::nullopt);
    if (m_sendTask)
        m_sendTask->cancel();
    // With a new selection sendTask() no longer counts as current and skips its own cleanup, so
    // the sending flag and the error are set here.
    m_selection = QUuid::createUuid();
    setSending(false);
    setError(stoppedReply);
    setRetryBody(std::nullopt);
    if (m_assistantID) {
        QList<MarlChatMessage> messages = m_messages;
        for (MarlChatMessage &m : messages) {
            if (m.id == *m_assistantID) {
                m.status = QStringLiteral("interrupted");
                // The list is moved from here while m still refers into it, so the loop has to end
                // at once.
                setMessages(std::move(messages));
                break;
            }
        }
    }
}

// Removes what a failed send left: the user row matched by client id and the partial reply matched
// by m_assistantID. Rows without the local seq are kept. Both ids are copied first because their
// sources are cleared further down.
void MarlChatStore::discardFailedReply()
{
    if (!canRetry() || !m_retryBody)
        return;
    const QString clientID = m_retryBody->clientMessageId;
    const std::optional<QString> assistant = m_assistantID;
    QList<MarlChatMessage> messages = m_messages;
    messages.removeIf([&](const MarlChatMessage &m) {
        return m.seq == MarlChatMessage::localSeq && (m.clientMessageId == clientID || (assistant && m.id == *assistant));
    });
    setMessages(std::move(messages));
    setRetryBody(std::nullopt);
    m_assistantID.reset();
    setError(std::nullopt);
    capture(MacAnalyticsEvent::chatAction, {{MacAnalyticsProperty::action, MacAnalyticsValue::discardReply}});
    rememberSelection();
}

} // namespace marl
