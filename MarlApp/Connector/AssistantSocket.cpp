/*
 * Keeps one authenticated WebSocket open and folds the frames it receives into a conversation
 * state, announcing changes through stateChanged. connectNow starts an attempt, which fetches a
 * token, opens the socket and sends the token first; received applies later frames, while closed
 * and dropped lead through scheduleRetry back to connectNow. An attempt carries a ticket taken
 * from m_generation, and detach raises that number, so late callbacks from an old socket or token
 * request do nothing. Requests after authentication pass through write, which needs the connected
 * state that only an applied server event brings.
 */
#include "Connector/AssistantSocket.h"

#include "Runtime/Text.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QWebSocket>

namespace marl {

using namespace std::chrono_literals;

namespace {

const QString notConnectedText = QStringLiteral("Connecting to your assistants. Try again in a moment.");
const QString sendFailedText = QStringLiteral("Could not send. Check your connection.");
const QString unreachableText = QStringLiteral("Could not reach Marl. Marl tries again soon.");

QString json(const QJsonObject &object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return bytes.isEmpty() ? QStringLiteral("{}") : QString::fromUtf8(bytes);
}

} // namespace

AssistantSocket::AssistantSocket(QUrl url, TokenProvider token, Clock &clock, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_token(std::move(token)), m_clock(clock)
{
}

AssistantSocket::~AssistantSocket()
{
    // The timer callbacks capture this, so none may stay scheduled once the object is gone.
    for (quint64 timer : {m_retry, m_stopTimer, m_answerCheck}) {
        if (timer)
            m_clock.cancel(timer);
    }
    detach();
}

bool AssistantSocket::addressAllowed(const QUrl &url)
{
    // The token travels in the first frame: in the clear only to this machine.
    if (url.scheme() == QLatin1String("wss"))
        return true;
    if (url.scheme() != QLatin1String("ws"))
        return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void AssistantSocket::setState(AssistantConversationState next)
{
    // An unchanged state emits nothing, so callers can mutate freely. Directly connected slots run
    // inside the emit and may call back into this object, so code after a mutate must not assume
    // that the connection is still the same.
    if (next == m_state)
        return;
    m_state = std::move(next);
    emit stateChanged();
}

void AssistantSocket::start()
{
    if (m_enabled)
        return;
    m_enabled = true;
    m_attempts = 0;
    connectNow();
}

void AssistantSocket::stop()
{
    // Cleared before detach so that nothing can schedule a retry afterwards. Unconfirmed answers
    // and a waiting provider choice are dropped too, and a later start begins from a default
    // state.
    m_enabled = false;
    detach();
    if (m_answerCheck)
        m_clock.cancel(m_answerCheck);
    m_answerCheck = 0;
    m_unconfirmedAnswers.clear();
    m_pendingProvider.reset();
    setState(AssistantConversationState{});
}

void AssistantSocket::connectNow()
{
    // At most one socket exists at a time. The new ticket also invalidates an attempt that is
    // still waiting for its token and has no socket yet.
    if (!m_enabled || m_socket)
        return;
    const quint64 ticket = ++m_generation;
    const AssistantConnection connection = m_attempts != 0 ? AssistantConnection::reconnecting : AssistantConnection::connecting;
    mutate([&](AssistantConversationState &s) { s.connection = connection; });
    attempt(QPointer<AssistantSocket>(this), ticket);
}

// Static, with a guarded pointer, because the coroutine can outlive the object while it waits for
// the token. After the wait, self is checked before any member is touched.
QCoro::Task<> AssistantSocket::attempt(QPointer<AssistantSocket> self, quint64 ticket)
{
    if (!self)
        co_return;
    // A refused address schedules no retry, since the URL does not change between attempts.
    if (!addressAllowed(self->m_url)) {
        self->mutate([](AssistantConversationState &s) {
            s.connection = AssistantConnection::offline;
            s.error = unreachableText;
        });
        co_return;
    }
    // The local copy keeps the callable alive in the coroutine frame even if the socket object is
    // destroyed during the wait.
    TokenProvider provider = self->m_token;
    Result<QString> token = failUser(unreachableText);
    if (provider) {
        auto pending = provider();
        token = co_await std::move(pending);
    }
    if (!self)
        co_return;
    if (!token) {
        if (ticket != self->m_generation)
            co_return;
        const QString message = token.error().userFacing() ? token.error().userFacing()->message : unreachableText;
        self->mutate([&](AssistantConversationState &s) {
            s.connection = AssistantConnection::offline;
            s.error = message;
        });
        self->scheduleRetry();
        co_return;
    }
    // stop, or a newer attempt, may have run while the token was being fetched; opening a socket
    // now would leave two or revive a stopped one.
    if (ticket != self->m_generation || !self->m_enabled)
        co_return;

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, self.data());
    socket->setMaxAllowedIncomingMessageSize(quint64(maximumIncomingMessage));
    self->m_socket = socket;
    AssistantSocket *owner = self.data();
    const QString secret = *token;
    // The secret is captured by value because the handshake finishes after this coroutine has
    // returned. The token must be the first frame, so nothing else is sent from here.
    QObject::connect(socket, &QWebSocket::connected, owner, [owner, ticket, socket, secret] {
        if (ticket != owner->m_generation || owner->m_socket != socket)
            return;
        const QString auth = json(QJsonObject{{QStringLiteral("type"), QStringLiteral("auth")}, {QStringLiteral("token"), secret}});
        if (socket->sendTextMessage(auth) <= 0)
            owner->dropped(ticket, false);
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, owner,
                     [owner, ticket](const QString &text) { owner->received(ticket, text); });
    QObject::connect(socket, &QWebSocket::disconnected, owner, [owner, ticket] { owner->closed(ticket); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), owner, [owner, ticket, socket](QAbstractSocket::SocketError) {
        // A failed opening handshake never reports disconnected.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            owner->closed(ticket);
    });
    socket->open(self->m_url);
}

// Both disconnected and error can report the same end. The first one gets through, and detach then
// changes the generation, so the second is ignored. The close code and reason are read here
// because detach gives up the socket.
void AssistantSocket::closed(quint64 ticket)
{
    if (ticket != m_generation || !m_socket)
        return;
    const bool refresh = m_socket->closeCode() == QWebSocketProtocol::CloseCodePolicyViolated
                         && m_socket->closeReason() == QLatin1String("Refresh session");
    dropped(ticket, refresh);
}

void AssistantSocket::received(quint64 ticket, const QString &text)
{
    if (ticket != m_generation)
        return;
    const QDateTime now = m_clock.now();
    const AssistantServerEvent event = AssistantServerEvent::decode(text, now);
    if (const auto *submitted = std::get_if<AssistantServerEvent::DecisionSubmitted>(&event.payload))
        m_unconfirmedAnswers.remove(submitted->decisionId);
    if (const auto *failed = std::get_if<AssistantServerEvent::DecisionError>(&event.payload))
        m_unconfirmedAnswers.remove(failed->decisionId);
    const bool isState = std::holds_alternative<AssistantServerEvent::StatePayload>(event.payload);
    bool firstState = false;
    // Back-off is reset by a state frame and not by the handshake, so a server that accepts and
    // then drops connections still meets growing delays. Only the first state frame of a
    // connection sets m_connectedAt.
    if (isState) {
        m_attempts = 0;
        if (!m_connectedAt) {
            m_connectedAt = m_clock.monotonic();
            firstState = true;
        }
    }
    mutate([&](AssistantConversationState &s) { s.apply(event, now); });
    // The applied state is the authority: an answer that it no longer lists as being answered
    // needs no confirmation check.
    for (auto it = m_unconfirmedAnswers.begin(); it != m_unconfirmedAnswers.end();) {
        if (m_state.answeringDecisions.contains(*it))
            ++it;
        else
            it = m_unconfirmedAnswers.erase(it);
    }
    if (!event.isIgnored() && onEvent)
        onEvent(event);
    if (!m_state.stopping && m_stopTimer) {
        m_clock.cancel(m_stopTimer);
        m_stopTimer = 0;
    }
    // The state change or onEvent may have stopped or replaced the connection, hence the second
    // ticket check.
    if (firstState && ticket == m_generation)
        sendPendingProvider();
}

void AssistantSocket::dropped(quint64 ticket, bool refresh)
{
    if (ticket != m_generation)
        return;
    // A session refresh after at least 30 s of connection reconnects at once. One that comes
    // sooner takes the normal retry path, which stops a tight loop: after 45 s there is no delay,
    // after 10 s the wait is 500 ms, because the state frame had set m_attempts to 0.
    if (refresh && m_connectedAt) {
        const auto up = m_clock.monotonic() - *m_connectedAt;
        detach();
        checkAnswersAfterReconnect();
        if (up >= refreshAfter) {
            m_attempts = 0;
            mutate([](AssistantConversationState &s) { s.connection = AssistantConnection::reconnecting; });
            connectNow();
            return;
        }
    } else {
        detach();
        checkAnswersAfterReconnect();
    }
    mutate([](AssistantConversationState &s) { s.connection = AssistantConnection::offline; });
    scheduleRetry();
}

void AssistantSocket::scheduleRetry()
{
    if (!m_enabled || m_retry)
        return;
    // The waits are 500, 1500, 4000 and 8000 ms, then 60 s each time. The first four show as
    // reconnecting; from the fifth on, m_attempts is above 4 and the state stays offline during
    // the wait.
    const auto delay = m_attempts < 4 ? retries[m_attempts] : slowRetry;
    ++m_attempts;
    if (m_attempts <= 4)
        mutate([](AssistantConversationState &s) { s.connection = AssistantConnection::reconnecting; });
    m_retry = m_clock.schedule(delay, [this] {
        m_retry = 0;
        connectNow();
    });
}

void AssistantSocket::detach()
{
    // Raised first, so that everything holding the old ticket is stale before the socket is
    // touched.
    ++m_generation;
    m_connectedAt.reset();
    if (m_retry)
        m_clock.cancel(m_retry);
    m_retry = 0;
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        // Disconnected before close, so that closing does not come back as a drop. deleteLater is
        // needed because this can run inside one of the socket's own signals.
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        socket->deleteLater();
    }
}

bool AssistantSocket::write(const QJsonObject &object)
{
    if (m_state.connection == AssistantConnection::connected && m_socket) {
        if (m_socket->sendTextMessage(json(object)) <= 0)
            mutate([](AssistantConversationState &s) { s.error = sendFailedText; });
        return true;
    }
    mutate([](AssistantConversationState &s) { s.error = notConnectedText; });
    return false;
}

void AssistantSocket::setProvider(AssistantProvider provider)
{
    if (provider == m_state.selectedProvider && m_state.sessionKey)
        return;
    // Only the latest choice is kept; it goes out after the first state frame of a connection.
    if (m_state.connection != AssistantConnection::connected || !m_socket) {
        // Not lost: sent as soon as this connection (or the next) is up.
        m_pendingProvider = provider;
        return;
    }
    m_pendingProvider.reset();
    write(QJsonObject{{QStringLiteral("type"), QStringLiteral("provider")}, {QStringLiteral("provider"), rawValue(provider)}});
}

void AssistantSocket::sendPendingProvider()
{
    if (!m_pendingProvider)
        return;
    const AssistantProvider provider = *m_pendingProvider;
    // Cleared before the call, because setProvider stores the choice again if it still cannot
    // send.
    m_pendingProvider.reset();
    setProvider(provider);
}

std::optional<QString> AssistantSocket::send(const QString &text)
{
    // The limit applies to the trimmed text and counts graphemes, not UTF-16 units, so an emoji
    // built from several units counts once.
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty() || text::exceedsGraphemes(trimmed, maximumMessageText))
        return std::nullopt;
    if (!m_state.canSend() || !m_state.sessionKey)
        return std::nullopt;
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const bool sent = write(QJsonObject{{QStringLiteral("type"), QStringLiteral("send")},
                                        {QStringLiteral("requestId"), requestId},
                                        {QStringLiteral("text"), trimmed},
                                        {QStringLiteral("provider"), rawValue(m_state.selectedProvider)},
                                        {QStringLiteral("sessionId"), *m_state.sessionKey}});
    if (!sent)
        return std::nullopt;
    // The message appears locally before the server reports it, under the same request id that was
    // sent.
    const QDateTime now = m_clock.now();
    mutate([&](AssistantConversationState &s) { s.addOptimistic(requestId, trimmed, now); });
    return requestId;
}

bool AssistantSocket::answer(const TerminalDecision &decision, const DecisionAnswer &answer)
{
    if (m_state.connection != AssistantConnection::connected || !m_state.sessionKey)
        return false;
    const bool listed = std::any_of(m_state.decisions.cbegin(), m_state.decisions.cend(),
                                    [&](const TerminalDecision &d) { return d.id == decision.id; });
    // Refuses a decision the server no longer lists, a second answer while one is pending, and an
    // answer that does not fit the decision.
    if (!listed || m_state.answeringDecisions.contains(decision.id) || !answer.isValid(decision))
        return false;
    QJsonObject message{{QStringLiteral("type"), QStringLiteral("decision_response")},
                        {QStringLiteral("provider"), rawValue(m_state.selectedProvider)},
                        {QStringLiteral("sessionId"), *m_state.sessionKey},
                        {QStringLiteral("decisionId"), decision.id}};
    if (answer.answers) {
        QJsonObject answers;
        for (auto it = answer.answers->cbegin(); it != answer.answers->cend(); ++it)
            answers.insert(it.key(), QJsonArray::fromStringList(it.value()));
        message.insert(QStringLiteral("answers"), answers);
    }
    if (answer.choice)
        message.insert(QStringLiteral("choice"), *answer.choice);
    if (!write(message))
        return false;
    const QString id = decision.id;
    mutate([&](AssistantConversationState &s) {
        s.answeringDecisions.insert(id);
        s.decisionErrors.remove(id);
    });
    m_unconfirmedAnswers.insert(id);
    return true;
}

void AssistantSocket::checkAnswersAfterReconnect()
{
    // One timer covers all waiting answers, including those added before it fires. It gives the
    // new connection 20 s to settle them; whatever is left becomes answerable again, with an error
    // if the decision is still listed.
    if (m_unconfirmedAnswers.isEmpty() || m_answerCheck)
        return;
    m_answerCheck = m_clock.schedule(answerConfirmation, [this] {
        m_answerCheck = 0;
        const QSet<QString> unconfirmed = m_unconfirmedAnswers;
        m_unconfirmedAnswers.clear();
        mutate([&](AssistantConversationState &s) {
            for (const QString &id : unconfirmed) {
                if (!s.answeringDecisions.contains(id))
                    continue;
                s.answeringDecisions.remove(id);
                const bool listed = std::any_of(s.decisions.cbegin(), s.decisions.cend(),
                                                [&](const TerminalDecision &d) { return d.id == id; });
                if (listed)
                    s.decisionErrors.insert(id, QStringLiteral("Marl could not confirm your answer. Try again."));
            }
        });
    });
}

bool AssistantSocket::cancel()
{
    if (m_state.connection != AssistantConnection::connected || m_state.stopping || !m_state.sessionKey)
        return false;
    QJsonObject message{{QStringLiteral("type"), QStringLiteral("cancel")},
                        {QStringLiteral("provider"), rawValue(m_state.selectedProvider)},
                        {QStringLiteral("sessionId"), *m_state.sessionKey}};
    if (m_state.activeRequestId)
        message.insert(QStringLiteral("requestId"), *m_state.activeRequestId);
    if (!write(message))
        return false;
    // While stopping is set, another cancel is refused. received cancels the timer once a frame
    // clears the flag; otherwise it gives up after 20 s and shows stopError.
    mutate([](AssistantConversationState &s) {
        s.stopping = true;
        s.stopError.reset();
    });
    if (m_stopTimer)
        m_clock.cancel(m_stopTimer);
    m_stopTimer = m_clock.schedule(stopConfirmation, [this] {
        m_stopTimer = 0;
        if (!m_state.stopping)
            return;
        mutate([](AssistantConversationState &s) {
            s.stopping = false;
            s.stopError = QStringLiteral("Stop was not confirmed. Check your computer.");
        });
    });
    return true;
}

QCoro::Task<bool> AssistantSocket::waitForSession(QString id, std::chrono::milliseconds timeout, CancelToken token)
{
    QPointer<AssistantSocket> self(this);
    // The clock is held by reference apart from self, since the loop condition reads it after a
    // sleep in which the socket may have been destroyed. The clock must therefore outlive this
    // coroutine.
    Clock &clock = m_clock;
    const auto deadline = clock.monotonic() + timeout;
    while (clock.monotonic() < deadline) {
        if (!self)
            co_return false;
        if (self->m_state.sessionKey == id && self->m_state.connection == AssistantConnection::connected)
            co_return true;
        if (!co_await sleepFor(clock, 150ms, token))
            co_return false;
    }
    co_return self && self->m_state.sessionKey == id;
}

} // namespace marl
