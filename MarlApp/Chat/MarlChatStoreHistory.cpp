/*
 * Opens, saves and pages chats for the store, and keeps the list of chats current. Every switch of
 * chat goes through `openSelection()`, which files the outgoing chat in `m_drafts`, restores the
 * incoming one and renews `m_selection`; `selectTask()` then loads the history. The loaders are
 * static coroutines that copy their tokens, wait for the service and look at the store again
 * before writing. Background polls and loads someone waits on share `m_historyTask` or
 * `m_listTask`, and the latter kind takes over from a poll.
 */
#include "Chat/MarlChatStore.h"

#include "Runtime/Text.h"

#include <QSet>

namespace marl {

namespace {

// The id is made here, with no request, so a new chat can be keyed in `m_drafts` at once. It is 36
// characters, lower case and without braces.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace

QString MarlChatStore::message(const Error &error)
{
    // A backend error with status 0 gets a text of its own, chosen by code. Any other status, and
    // any error that is not a backend error, falls through to the error's own message.
    if (const BackendError *b = error.backend(); b && b->status == 0) {
        if (b->code == QLatin1String("timeout"))
            return QStringLiteral("Marl stopped responding. Refresh this chat before trying again.");
        return QStringLiteral("Could not reach Marl. Check your connection.");
    }
    return error.message();
}

void MarlChatStore::removeDraft(const QString &id)
{
    // `setDrafts()` notifies even when nothing changed, so an id without a draft must stop here.
    if (!m_drafts.contains(id))
        return;
    auto drafts = m_drafts;
    drafts.remove(id);
    setDrafts(std::move(drafts));
}

// Files the open chat's composer under `m_selectedID`, so it must run while that id and the fields
// still belong to the same chat. `openSelection()` calls it before changing either;
// `loadMessagesTask()` calls it again once a held send turns out to be answered.
void MarlChatStore::rememberSelection()
{
    // Text of spaces alone counts as empty. A chat left with nothing written, attached or held for
    // retry loses its old draft too, so an emptied composer does not come back later.
    if (text::trimmed(m_draft).isEmpty() && m_attachments.isEmpty() && !m_retryBody) {
        removeDraft(m_selectedID);
        return;
    }
    Draft draft;
    draft.text = m_draft;
    draft.attachments = m_attachments;
    draft.retryBody = m_retryBody;
    draft.assistantID = m_assistantID;
    // History can be fetched again, but the messages of a failed send may exist only here. They
    // are picked by the send's client id (the user's message) or by `m_assistantID` (the partial
    // reply). The error is kept only beside them, since it explains that send.
    if (m_retryBody) {
        for (const MarlChatMessage &m : m_messages) {
            if (m.clientMessageId == m_retryBody->clientMessageId || (m_assistantID && m.id == *m_assistantID))
                draft.pendingMessages.append(m);
        }
        draft.error = m_error;
    }
    draft.local = m_selectedIsLocal;
    // This is the time of leaving the chat, not of the last keystroke: each save renews it even if
    // the text is unchanged.
    draft.editedAt = m_clock.now();
    auto drafts = m_drafts;
    drafts.insert(m_selectedID, std::move(draft));
    setDrafts(std::move(drafts));
}

void MarlChatStore::openSelection(const QString &id, bool local)
{
    // While this is set, `write()` and `writeAlways()` emit each field's own signal but hold back
    // `changed()`, which follows once at the end.
    m_openingSelection = true;
    clearTaskActivity();
    clearNotePreviews();
    cancelAttachmentPreparation();
    if (m_historyTask)
        m_historyTask->cancel();
    // A cancelled poll clears this flag only when its request returns. Left set, it would make
    // `loadMessagesTask()` refuse a poll of the new chat until then.
    m_pollingMessages = false;
    // From here on, a load started for the previous chat no longer matches and drops its result.
    m_selection = QUuid::createUuid();
    rememberSelection();
    setSelectedID(id);
    setSelectedIsLocal(local);
    // Looked up only after `rememberSelection()`, which replaces `m_drafts` and would leave an
    // earlier iterator dangling.
    const auto saved = m_drafts.constFind(id);
    const bool found = saved != m_drafts.constEnd();
    // Whether the history is ready goes first: a chat whose history is still to come never reads
    // as an empty one on its way from the chat before (the page would build its welcome screen
    // and take it down again at every switch).
    setHistoryReady(local || (found && saved->retryBody));
    // The previous chat's load will not clear this itself, because its selection no longer
    // matches. If it stayed true, the new chat's first load would return at once.
    setLoadingMessages(false);
    setDraft(found ? saved->text : QString());
    setAttachments(found ? saved->attachments : QList<MarlChatAttachment>());
    setMessages(found ? saved->pendingMessages : QList<MarlChatMessage>());
    setRetryBody(found ? saved->retryBody : std::nullopt);
    m_assistantID = found ? saved->assistantID : std::nullopt;
    setError(found ? saved->error : std::nullopt);
    setHasOlder(false);
    m_openingSelection = false;
    emit changed();
}

void MarlChatStore::newChat()
{
    if (m_sending)
        return;
    MacAnalyticsValue action = MacAnalyticsValue::newChat;
    bool resumed = false;
    // With an empty composer, an existing unsent draft is reopened instead of adding another blank
    // chat. Drafts holding a failed send are passed over. The loop runs over a list returned by
    // value, so `id` stays valid while `openSelection()` rewrites `m_drafts`.
    if (m_draft.isEmpty() && m_attachments.isEmpty() && !m_retryBody) {
        for (const auto &[id, draft] : localDrafts()) {
            if (id != m_selectedID && draft.local && !draft.retryBody) {
                openSelection(id, true);
                action = MacAnalyticsValue::resumeDraft;
                resumed = true;
                break;
            }
        }
    }
    if (!resumed)
        openSelection(newId(), true);
    if (m_owner)
        capture(MacAnalyticsEvent::chatAction, {{MacAnalyticsProperty::action, action}});
}

void MarlChatStore::newChat(const QList<MarlChatAttachment::Source> &sources)
{
    if (m_sending)
        return;
    openSelection(newId(), true);
    if (m_owner)
        capture(MacAnalyticsEvent::chatAction, {{MacAnalyticsProperty::action, MacAnalyticsValue::newChat}});
    // The context must be taken after `openSelection()`: an earlier one would carry the previous
    // chat's selection, and the files would not be applied to this chat.
    addAttachments(sources, attachmentContext());
}

// The work is in a static function holding a QPointer, which reads null once the store is
// destroyed. A member coroutine would resume with a dangling `this`.
QCoro::Task<void> MarlChatStore::select(MarlChatThread thread, bool fromSearch)
{
    return selectTask(QPointer<MarlChatStore>(this), std::move(thread), fromSearch);
}

void MarlChatStore::selectThread(const QString &id, bool fromSearch)
{
    for (const MarlChatThread &t : allThreads()) {
        if (t.id == id) {
            select(t, fromSearch);
            return;
        }
    }
    // An id not in the list, such as a search result from a page not loaded yet, is opened with
    // the id alone. The returned task is dropped; QCoro tasks start eagerly and go on without an
    // awaiter.
    MarlChatThread thread;
    thread.id = id;
    select(thread, fromSearch);
}

QCoro::Task<void> MarlChatStore::selectTask(QPointer<MarlChatStore> self, MarlChatThread thread, bool fromSearch)
{
    // Choosing the chat that is already open does nothing, not even a reload.
    if (!self || self->m_sending || thread.id == self->m_selectedID)
        co_return;
    const auto saved = self->m_drafts.constFind(thread.id);
    // Copied out as a plain bool, because `openSelection()` replaces the map that `saved` points
    // into.
    const bool local = saved != self->m_drafts.constEnd() && saved->local;
    // A chat known neither as a draft nor as a listed thread is appended, so the open chat has an
    // entry in the list.
    if (saved == self->m_drafts.constEnd()
        && std::none_of(self->m_serverThreads.cbegin(), self->m_serverThreads.cend(), [&](const auto &t) { return t.id == thread.id; }))
        self->setServerThreads(self->m_serverThreads + QList<MarlChatThread>{thread});
    self->openSelection(thread.id, local);
    if (self->m_owner)
        self->capture(MacAnalyticsEvent::chatAction,
                      {{MacAnalyticsProperty::action, fromSearch ? MacAnalyticsValue::openSearchResult : MacAnalyticsValue::openThread}});
    // For a local chat without messages this returns at once, as there is no history to fetch.
    co_await self->refreshMessages(false);
}

QCoro::Task<void> MarlChatStore::refreshMessages(bool older)
{
    return loadMessagesTask(QPointer<MarlChatStore>(this), older, false);
}

QCoro::Task<void> MarlChatStore::pollMessages()
{
    return loadMessagesTask(QPointer<MarlChatStore>(this), false, true);
}

bool MarlChatStore::answeredOnPage(const QList<MarlChatMessage> &page, const QString &clientMessageId)
{
    // The send reached the service although its answer did not reach Marl: the user's message
    // is there, and the reply after it (before the next question) is whole.
    const auto sent = std::find_if(page.cbegin(), page.cend(), [&](const MarlChatMessage &m) {
        return m.role == QLatin1String("user") && m.clientMessageId == clientMessageId;
    });
    if (sent == page.cend())
        return false;
    // With c1 asked for, the page "user c1, assistant complete" gives true, while "user c1, user
    // c2, assistant complete" gives false: that reply answers c2. An assistant message that is not
    // complete is passed over and the search goes on.
    for (auto it = std::next(sent); it != page.cend(); ++it) {
        if (it->role == QLatin1String("user"))
            return false;
        if (it->role == QLatin1String("assistant") && it->status == QLatin1String("complete"))
            return true;
    }
    return false;
}

QList<MarlChatMessage> MarlChatStore::mergedWithNewest(const QList<MarlChatMessage> &shown, const QList<MarlChatMessage> &page,
                                                      bool *olderKept)
{
    QSet<QString> ids;
    QSet<QString> clientIDs;
    for (const MarlChatMessage &m : page) {
        ids.insert(m.id);
        if (m.clientMessageId)
            clientIDs.insert(*m.clientMessageId);
    }
    // The page runs oldest first, so this is its lower edge. If it is 101, a shown message with
    // seq 90 is kept, while one with seq 180 that the page lacks is dropped, since the page covers
    // that range. For an empty page the edge is 0, so shown messages with a positive seq go,
    // unless they are local.
    const qint64 first = page.isEmpty() ? 0 : page.first().seq;
    QList<MarlChatMessage> kept;
    bool older = false;
    for (const MarlChatMessage &m : shown) {
        if (ids.contains(m.id) || (m.clientMessageId && clientIDs.contains(*m.clientMessageId)))
            continue;
        if (m.seq < first || m.seq == MarlChatMessage::localSeq) {
            kept.append(m);
            older = older || m.seq < first;
        }
    }
    if (olderKept)
        *olderKept = older;
    return MarlChatMessage::visible(kept + page);
}

QCoro::Task<void> MarlChatStore::loadMessagesTask(QPointer<MarlChatStore> self, bool older, bool quiet)
{
    // A local chat is skipped only while it has no messages. One with a failed send is still
    // fetched, because that send may have reached the service.
    if (!self || !self->m_owner || self->m_sending || self->m_loadingMessages
        || (self->m_selectedIsLocal && self->m_messages.isEmpty()) || (quiet && self->m_pollingMessages))
        co_return;
    const QUuid generation = self->m_generation;
    const QUuid selection = self->m_selection;
    const QString thread = self->m_selectedID;
    std::optional<qint64> before;
    // The cursor is the smallest positive seq shown: with 240 and 101 on screen, the page before
    // 101 is asked for. Messages without a positive seq cannot serve as a position and are
    // ignored.
    if (older) {
        for (const MarlChatMessage &m : self->m_messages) {
            if (m.seq > 0 && (!before || m.seq < *before))
                before = m.seq;
        }
        if (!before || !self->m_hasOlder)
            co_return;
    }
    // A load someone waits on takes the place of a poll under way.
    if (self->m_pollingMessages && self->m_historyTask)
        self->m_historyTask->cancel();
    // A load someone waits on sets this to false, which also ends the state of the poll it has
    // just cancelled.
    self->m_pollingMessages = quiet;
    if (!quiet)
        self->setLoadingMessages(true);
    auto task = std::make_shared<CancelSource>();
    self->m_historyTask = task;
    MarlChatServing &client = self->m_client;
    const Result<QList<MarlChatMessage>> page = co_await client.messages(thread, before, task->token());
    if (!self)
        co_return;
    // Account and chat must both be the ones the request was made for. A page arriving during a
    // send is dropped as well, so it cannot replace the list under a reply in flight.
    const bool current = self->m_generation == generation && self->m_selection == selection;
    if (current && !self->m_sending && !task->isCancelled()) {
        if (page) {
            if (older) {
                QSet<QString> present;
                for (const MarlChatMessage &m : self->m_messages)
                    present.insert(m.id);
                QList<MarlChatMessage> merged;
                for (const MarlChatMessage &m : *page) {
                    if (!present.contains(m.id))
                        merged.append(m);
                }
                merged += self->m_messages;
                self->setMessages(MarlChatMessage::visible(merged));
                // A page of 200 counts as full, so more may precede it; 199 means the start was
                // reached. If exactly 200 remained, one further request returns an empty page and
                // turns this off.
                self->setHasOlder(page->size() == 200);
            } else {
                bool olderKept = false;
                self->setMessages(mergedWithNewest(self->m_messages, *page, &olderKept));
                // When older messages stay on screen, this page says nothing about what precedes
                // them. With 350 messages all loaded, the newest 200 form a full page, yet there
                // is nothing older left to fetch.
                if (!olderKept)
                    self->setHasOlder(page->size() == 200);
            }
            // A page with messages proves that the service has this chat.
            if (!page->isEmpty())
                self->setSelectedIsLocal(false);
            if (self->m_retryBody) {
                const bool finished = (self->m_assistantID && std::any_of(page->cbegin(), page->cend(), [&](const MarlChatMessage &m) {
                                          return m.id == *self->m_assistantID && m.role == QLatin1String("assistant")
                                              && m.status == QLatin1String("complete");
                                      }))
                    || answeredOnPage(*page, self->m_retryBody->clientMessageId);
                // The held send was answered after all, so a retry would ask twice. Saving again
                // rewrites or removes the draft, which could otherwise bring the old retry back.
                if (finished) {
                    self->setRetryBody(std::nullopt);
                    self->rememberSelection();
                }
            }
            self->setHistoryReady(true);
            if (!self->m_retryBody)
                self->setError(std::nullopt);
            // The service answers again: the chat list's error is likely stale too.
            if (self->m_listError && !self->m_loadingThreads)
                self->pollThreads();
        } else if (!page.error().isCancelled()) {
            const BackendError *b = page.error().backend();
            // A 404 is expected for a chat that is still local, as the service may never have
            // stored it; that chat keeps its messages and only shows an error. 403 and 410 count
            // as gone either way.
            const bool gone = b && (b->status == 403 || b->status == 410 || (b->status == 404 && !self->m_selectedIsLocal));
            if (gone) {
                // What the user wrote and had not sent (a held send included) is not the gone
                // chat's to lose: it moves to a new chat's composer.
                QString unsent = self->m_draft;
                // The held send was written first, so it goes first: held "A" and composer "B"
                // become "A", a blank line, "B". Attachments are joined in the same order.
                if (self->m_retryBody && !text::trimmed(self->m_retryBody->text).isEmpty())
                    unsent = text::trimmed(unsent).isEmpty() ? self->m_retryBody->text
                                                             : self->m_retryBody->text + QStringLiteral("\n\n") + unsent;
                QList<MarlChatAttachment> attachments = self->m_attachments;
                if (self->m_retryBody && self->m_retryBody->attachments)
                    attachments = *self->m_retryBody->attachments + attachments;
                const bool keep = !text::trimmed(unsent).isEmpty() || !attachments.isEmpty();
                self->setError(message(page.error()));
                self->clearNotePreviews();
                self->setMessages({});
                // The retry, text and attachments are emptied before `openSelection()` below,
                // whose `rememberSelection()` would otherwise file them again as a draft of the
                // gone chat.
                self->setRetryBody(std::nullopt);
                self->m_assistantID.reset();
                self->setHistoryReady(false);
                self->removeDraft(self->m_selectedID);
                self->setDraft({});
                self->setAttachments({});
                if (keep) {
                    // This renews `m_selection`, so the check at the end no longer matches;
                    // `openSelection()` has already cleared the loading state. Text, attachments
                    // and error are set afterwards because it resets all three.
                    self->openSelection(newId(), true);
                    self->setDraft(unsent);
                    self->setAttachments(attachments);
                    self->setError(chatGoneMovedDraft);
                }
            } else if (!(self->m_retryBody && self->m_error)) {
                // Reached only if no held send is already showing its error; that one explains the
                // retry and is not overwritten by a failed load.
                self->setError(message(page.error()));
            }
        }
    }
    // Each kind clears only its own state. A poll replaced by a newer task leaves the flag to that
    // task, and a load for a chat since left must not end the loading state of the chat now open.
    if (quiet) {
        if (self->m_historyTask == task)
            self->m_pollingMessages = false;
    } else if (self->m_generation == generation && self->m_selection == selection) {
        self->setLoadingMessages(false);
    }
}

QCoro::Task<void> MarlChatStore::refreshThreads(bool more)
{
    return loadThreadsTask(QPointer<MarlChatStore>(this), more, false);
}

QCoro::Task<void> MarlChatStore::pollThreads()
{
    return loadThreadsTask(QPointer<MarlChatStore>(this), false, true);
}

QCoro::Task<void> MarlChatStore::loadThreadsTask(QPointer<MarlChatStore> self, bool more, bool quiet)
{
    if (!self || !self->m_owner || self->m_loadingThreads || (more && !self->m_nextCursor) || (quiet && self->m_pollingThreads))
        co_return;
    const QUuid generation = self->m_generation;
    // A refresh someone waits on takes the place of a background one under way.
    if (self->m_pollingThreads && self->m_listTask)
        self->m_listTask->cancel();
    self->m_pollingThreads = quiet;
    if (!quiet)
        self->setLoadingThreads(true);
    auto task = std::make_shared<CancelSource>();
    self->m_listTask = task;
    MarlChatServing &client = self->m_client;
    const std::optional<QString> cursor = more ? self->m_nextCursor : std::nullopt;
    const Result<MarlChatPage> page = co_await client.threads(cursor, task->token());
    // Only the account is compared: the list does not depend on which chat is open, so switching
    // chats does not discard the page.
    if (!self || self->m_generation != generation)
        co_return;
    if (quiet && self->m_listTask != task)
        co_return; // replaced by a refresh someone waits on
    if (quiet)
        self->m_pollingThreads = false;
    if (page && !task->isCancelled()) {
        QList<MarlChatThread> threads;
        if (more) {
            threads = self->m_serverThreads;
            for (const MarlChatThread &t : page->threads) {
                if (std::none_of(threads.cbegin(), threads.cend(), [&](const auto &x) { return x.id == t.id; }))
                    threads.append(t);
            }
        } else {
            // The first page replaces the whole list, and further pages must be loaded again from
            // its cursor. The open chat's row is kept even if the page lacks it: with 60 rows
            // loaded, the open one being the 45th, a page of 20 leaves 21.
            std::optional<MarlChatThread> open;
            for (const MarlChatThread &t : self->m_serverThreads) {
                if (t.id == self->m_selectedID)
                    open = t;
            }
            threads = page->threads;
            if (open && std::none_of(threads.cbegin(), threads.cend(), [&](const auto &x) { return x.id == open->id; }))
                threads.append(*open);
        }
        // A chat on the page is known to the service, so its draft stops being local. The open
        // chat's flag is a separate field and is updated separately.
        auto drafts = self->m_drafts;
        bool draftsTouched = false;
        for (const MarlChatThread &t : page->threads) {
            if (auto it = drafts.find(t.id); it != drafts.end()) {
                it->local = false;
                draftsTouched = true;
            }
            if (t.id == self->m_selectedID && self->m_selectedIsLocal)
                self->setSelectedIsLocal(false);
        }
        if (draftsTouched)
            self->setDrafts(std::move(drafts));
        self->setServerThreads(std::move(threads));
        self->setNextCursor(page->nextCursor);
        self->setListError(std::nullopt);
    } else if (!page && !task->isCancelled() && !page.error().isCancelled()) {
        // On failure the threads already shown and the cursor stay, so the same page can be asked
        // for again.
        self->setListError(message(page.error()));
    }
    if (!quiet)
        self->setLoadingThreads(false);
}

QCoro::Task<Result<MarlChatPage>> MarlChatStore::searchThreads(QString query, std::optional<QString> cursor, CancelToken token)
{
    return searchTask(QPointer<MarlChatStore>(this), std::move(query), std::move(cursor), std::move(token));
}

QCoro::Task<Result<MarlChatPage>> MarlChatStore::searchTask(QPointer<MarlChatStore> self, QString query, std::optional<QString> cursor,
                                                            CancelToken token)
{
    if (!self || !self->m_owner)
        co_return failCancelled();
    const QUuid generation = self->m_generation;
    QList<MarlChatThread> local;
    // Local drafts are matched for the first page only; otherwise they would return with every
    // further page.
    if (!cursor) {
        const QString needle = query.toCaseFolded();
        for (const MarlChatThread &t : self->localDraftThreads()) {
            if (query.isEmpty() || t.displayTitle().toCaseFolded().contains(needle))
                local.append(t);
        }
    }
    MarlChatServing &client = self->m_client;
    Result<MarlChatPage> page = co_await client.searchThreads(query, cursor, token);
    // An answer for a previous account, or to a cancelled search, is turned into a cancellation
    // even if it succeeded, and leaves through the failure branch below.
    if (!self || self->m_generation != generation || token.isCancelled())
        page = failCancelled();
    if (!page) {
        if (!self || page.error().isCancelled() || local.isEmpty())
            co_return std::unexpected(page.error());
        // If the service fails, matching local drafts are still returned, as a last page without a
        // cursor. The error is then not reported; it reaches the caller only when no draft
        // matched.
        co_return MarlChatPage{local, std::nullopt};
    }
    auto drafts = self->m_drafts;
    bool touched = false;
    for (const MarlChatThread &t : page->threads) {
        if (auto it = drafts.find(t.id); it != drafts.end()) {
            it->local = false;
            touched = true;
        }
    }
    if (touched)
        self->setDrafts(std::move(drafts));
    MarlChatPage out;
    // Local matches come first, but one that the service returned as well is left to the service's
    // entry, so the chat is not listed twice.
    for (const MarlChatThread &t : std::as_const(local)) {
        if (std::none_of(page->threads.cbegin(), page->threads.cend(), [&](const auto &x) { return x.id == t.id; }))
            out.threads.append(t);
    }
    out.threads += page->threads;
    out.nextCursor = page->nextCursor;
    co_return out;
}

} // namespace marl
