/*
 * Carries a chat search from the typed query to the opened chat. Query changes, open, tryAgain and
 * showMore lead to the search coroutine, which may wait, asks the store and writes results,
 * cursor, loading and error through setters that signal only real changes. The coroutine is static
 * and holds the controller by QPointer, since the palette can close while it is suspended; self
 * must be tested after each co_await. activate turns an index into a chat or a quick action and
 * closes the palette.
 */
#include "ChatViews/ChatSearchController.h"

#include "AppModel/AppModel.h"
#include "Chat/MarlChatStore.h"
#include "Runtime/Clock.h"
#include "Runtime/Text.h"
#include "Components/ViewClock.h"

#include <QTimer>

#include <algorithm>

namespace marl {

namespace {

constexpr std::chrono::milliseconds debounce{250};

} // namespace

ChatSearchController::ChatSearchController(QObject *parent)
    : ChatSearchController(*AppModel::instance(), ViewClock::current(), parent)
{
}

ChatSearchController::ChatSearchController(AppModel &model, Clock &clock, QObject *parent)
    : QObject(parent), m_model(&model), m_clock(&clock)
{
    if (MarlChatStore *chat = store())
        connect(chat, &MarlChatStore::sendingChanged, this, &ChatSearchController::sendingChanged);
}

ChatSearchController::~ChatSearchController()
{
    // Closing ends the search that typing started; the others run to their end and find no one.
    if (m_keyed)
        m_keyed->cancel();
}

MarlChatStore *ChatSearchController::store() const
{
    return m_model ? m_model->chat() : nullptr;
}

bool ChatSearchController::sending() const
{
    const MarlChatStore *chat = store();
    return chat && chat->sending();
}

QString ChatSearchController::trimmedQuery() const
{
    return text::trimmed(m_query);
}

qsizetype ChatSearchController::queryLength() const
{
    // Counts code points, not UTF-16 units: "ab" and one emoji outside the basic plane make 3, a
    // valid query, where QString::size() gives 4.
    return trimmedQuery().toUcs4().size();
}

bool ChatSearchController::validQuery() const
{
    const qsizetype length = queryLength();
    // Zero is valid because an empty query asks for the recent chats.
    return length == 0 || (length >= 3 && length <= 100);
}

void ChatSearchController::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    const QString before = trimmedQuery();
    m_query = query;
    emit queryChanged();
    emit layoutChanged();
    // White space typed or deleted at the ends changes no search.
    if (trimmedQuery() != before)
        startKeyedSearch();
}

void ChatSearchController::open()
{
    startKeyedSearch();
}

void ChatSearchController::startKeyedSearch()
{
    if (m_keyed)
        m_keyed->cancel();
    // Each keyed search gets its own source, so cancelling the earlier one leaves the new one
    // running.
    m_keyed = std::make_shared<CancelSource>();
    search(QPointer<ChatSearchController>(this), false, m_keyed->token());
}

void ChatSearchController::tryAgain()
{
    // The default token is tied to no source here, so a query change cannot cancel this search;
    // its late reply is dropped by the text and id tests instead.
    search(QPointer<ChatSearchController>(this), false, CancelToken());
}

void ChatSearchController::showMore()
{
    search(QPointer<ChatSearchController>(this), true, CancelToken());
}

QCoro::Task<void> ChatSearchController::search(QPointer<ChatSearchController> self, bool more, CancelToken token)
{
    if (!self)
        co_return;
    const QString text = self->trimmedQuery();
    // Refused before a new id is made, so a call without a cursor or during a load does not
    // displace the running search.
    if (more && (self->m_loading || !self->m_cursor))
        co_return;
    const QUuid id = QUuid::createUuid();
    // From here on older searches fail the id test. Two tryAgain calls for the same text differ in
    // nothing else.
    self->m_requestID = id;
    if (!more) {
        self->setResults({});
        self->setCursor(std::nullopt);
        self->setSelected(0);
    }
    self->setError(std::nullopt);
    if (!self->validQuery()) {
        // No request for 1–2 or more than 100 scalars.
        self->setLoading(false);
        co_return;
    }
    self->setLoading(true);
    bool failed = false;
    // Recent chats and further pages skip the wait.
    if (!text.isEmpty() && !more) {
        Clock &clock = *self->m_clock;
        const bool waited = co_await sleepFor(clock, debounce, token);
        // A failed wait sends no request. If the token was cancelled the search then ends
        // silently, otherwise it ends in the error message.
        failed = !waited;
    }
    std::optional<Result<MarlChatPage>> page;
    if (self && !failed) {
        MarlChatStore *chat = self->store();
        if (chat) {
            // The text and the cursor are locals, so they stay valid during the request even if
            // the controller goes away.
            const std::optional<QString> cursor = more ? self->m_cursor : std::nullopt;
            Result<MarlChatPage> reply = co_await chat->searchThreads(text, cursor, token);
            page = std::move(reply);
        }
    }
    // Leaves the loading flag alone: when the query has changed, the search started by that change
    // looks after it.
    if (!self || token.isCancelled() || self->trimmedQuery() != text)
        co_return;
    // An empty page (no store, or a failed wait) and a reply that holds an error both pass on to
    // the failure code below.
    if (page && *page) {
        if (self->m_requestID != id)
            co_return;
        const MarlChatPage &received = **page;
        if (more) {
            QList<MarlChatThread> merged = self->m_results;
            const QList<MarlChatThread> before = self->m_results;
            for (const MarlChatThread &thread : received.threads) {
                // Pages can overlap when chats change between requests. Rows a, b followed by a
                // page b, c give a, b, c, and the row already shown keeps its place.
                if (std::none_of(before.cbegin(), before.cend(), [&](const MarlChatThread &t) { return t.id == thread.id; }))
                    merged.append(thread);
            }
            self->setResults(std::move(merged));
        } else {
            self->setResults(received.threads);
        }
        // Without a next cursor hasMore turns false and showMore does nothing.
        self->setCursor(received.nextCursor);
        self->setLoading(false);
        co_return;
    }
    // A failure of the wait or of the request: shown only for the newest search.
    if (self->m_requestID != id)
        co_return;
    // Results and cursor are kept, so after a failed further page the rows stay and showMore can
    // ask for it again.
    self->setError(couldNotLoad);
    self->setLoading(false);
}

void ChatSearchController::move(int step)
{
    // Stops at both ends instead of wrapping. With 5 rows, 5 is "New chat" and 6 is "Settings",
    // and a step down from 6 stays there.
    setSelected(std::clamp(m_selected + step, 0, resultCount() + 1));
}

void ChatSearchController::activate(int index)
{
    const int count = resultCount();
    if (index < 0 || index > count + 1 || !m_model)
        return;
    // A search without rows yet blocks the quick actions too.
    if (m_loading && m_results.isEmpty())
        return;
    // A local copy, as closing the palette can destroy this controller and m_model with it.
    QPointer<AppModel> model = m_model;
    // Handled before the store is looked at, so settings open without a chat store and while a
    // reply is being sent.
    if (index == count + 1) {
        model->setShowingChatSearch(false);
        model->showSettings();
        return;
    }
    MarlChatStore *chat = store();
    if (!chat || chat->sending())
        return;
    if (index == count) {
        chat->newChat();
        model->setPage(AppPage::home);
        model->setShowingChatSearch(false);
        return;
    }
    // Copied by value: m_results does not outlive the controller.
    const MarlChatThread thread = m_results[index];
    model->setPage(AppPage::home);
    // Closing the palette destroys this controller: what follows must not need it.
    const QString user = model->userId();
    QPointer<MarlChatStore> target = chat;
    model->setShowingChatSearch(false);
    // The chat opens a moment later, and only for the account that chose it.
    QTimer::singleShot(0, target, [model, target, thread, user] {
        // The event loop runs before this, so the model may be gone or the account may have
        // changed.
        if (!model || !target || model->userId() != user)
            return;
        target->select(thread, true);
    });
}

void ChatSearchController::close()
{
    if (m_keyed)
        m_keyed->cancel();
    if (m_model)
        m_model->setShowingChatSearch(false);
}

QVariantList ChatSearchController::resultValues() const
{
    QVariantList out;
    const bool recent = queryEmpty();
    for (const MarlChatThread &thread : m_results) {
        QString excerpt;
        // Recent rows leave the excerpt empty even if the thread carries a match.
        if (!recent && thread.match)
            excerpt = thread.match->excerpt;
        out.append(QVariantMap{{QStringLiteral("id"), thread.id},
                               {QStringLiteral("title"), thread.displayTitle()},
                               {QStringLiteral("excerpt"), excerpt},
                               {QStringLiteral("recent"), recent}});
    }
    return out;
}

int ChatSearchController::resultHeight() const
{
    const int rowHeight = queryEmpty() ? 38 : 54;
    // Three recent chats give 38 × 3 + 44 = 158, or 200 with a further page. Five search rows give
    // 314, cut to 300 at the end. No rows give 98, which leaves room for the message.
    int height = rowHeight * resultCount() + 44;
    if (m_results.isEmpty())
        height += 54;
    if (m_cursor)
        height += 42;
    return std::min(height, 300);
}

QString ChatSearchController::sectionTitle() const
{
    return queryEmpty() ? QStringLiteral("Recent chats") : QStringLiteral("Chats");
}

QString ChatSearchController::stateMessage() const
{
    if (!validQuery())
        return queryLength() < 3 ? tooShort : tooLong;
    if (m_error)
        return *m_error;
    // Nothing is said while loading, so "No chats" does not flash up before the reply.
    if (m_results.isEmpty() && !m_loading)
        return queryEmpty() ? noChats : noneFound;
    return {};
}

bool ChatSearchController::showsTryAgain() const
{
    return validQuery() && m_error.has_value();
}

QString ChatSearchController::footerText() const
{
    return sending() ? QStringLiteral("Finish the reply to open another chat.") : QStringLiteral("Search titles and messages");
}

void ChatSearchController::setResults(QList<MarlChatThread> results)
{
    if (results == m_results)
        return;
    m_results = std::move(results);
    emit resultsChanged();
    // The height and the state message both depend on the rows, so a change of rows must announce
    // them too.
    emit layoutChanged();
}

void ChatSearchController::setCursor(std::optional<QString> cursor)
{
    if (cursor == m_cursor)
        return;
    m_cursor = std::move(cursor);
    emit cursorChanged();
    emit layoutChanged();
}

void ChatSearchController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
    emit layoutChanged();
}

void ChatSearchController::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
    emit layoutChanged();
}

void ChatSearchController::setSelected(int selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    emit selectedChanged();
}

} // namespace marl
