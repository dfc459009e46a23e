/*
 * Plays the service's side of a conversation socket. Each connection gets a Peer, and its frames
 * go to received(), which wants an auth frame first and then changes the provider or works on the
 * selected session. A sent message is stored, and writeReply() runs on a timer until the answer is
 * out, so the reply belongs to the conversation and not to the connection that asked. Peers share
 * conversations by key, while the selected session is looked up in the snapshot each time it is
 * needed.
 */
#include "DevAssistant.h"

#include "FakeService.h"
#include "FakeWebSocketConnection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>

namespace marl {

namespace {

QString messageId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// A double because JSON numbers are doubles; present-day values are far below 2^53, so no
// millisecond is lost.
double millisNow()
{
    return double(QDateTime::currentMSecsSinceEpoch());
}

QString frameText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

DevAssistant::DevAssistant(FakeService &service, AccountOf account, Snapshot snapshot, QObject *parent)
    : QObject(parent), m_service(service), m_account(std::move(account)), m_snapshot(std::move(snapshot))
{
    m_service.onWebSocket(QString::fromLatin1(path), [this](FakeWebSocketConnection &connection) { adopt(connection); });
}

void DevAssistant::adopt(FakeWebSocketConnection &connection)
{
    auto peer = std::make_unique<Peer>();
    peer->connection = &connection;
    // The vector holds pointers, so this address stays the same while peers are added or erased.
    // Both lambdas below rely on that.
    Peer *raw = peer.get();
    m_peers.push_back(std::move(peer));
    connection.onText([this, raw](FakeWebSocketConnection &, const QString &text) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        // Text that is not a JSON object is dropped without an answer.
        if (document.isObject())
            received(*raw, document.object());
    });
    connect(&connection, &FakeWebSocketConnection::disconnected, this, [this, raw] {
        // This destroys the Peer, so raw must not be used afterwards. The conversation stays, and
        // a reply under way is still written to its end and stored.
        std::erase_if(m_peers, [raw](const std::unique_ptr<Peer> &p) { return p.get() == raw; });
    });
}

// Works as a series of gates: an auth frame is taken at any time, other frames are ignored until
// the account is known, a provider frame needs no session, and whatever comes after that must name
// the selected session.
void DevAssistant::received(Peer &peer, const QJsonObject &frame)
{
    const QString type = frame.value(u"type").toString();
    if (type == u"auth") {
        peer.account = m_account(frame.value(u"token").toString());
        if (!peer.account) {
            // As the service does for a token it no longer accepts: the client refreshes it.
            peer.connection->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Refresh session"));
            return;
        }
        sendState(peer);
        return;
    }
    if (!peer.account)
        return;
    if (type == u"provider") {
        const QString provider = frame.value(u"provider").toString();
        // An unknown provider leaves the peer on the one it had.
        if (provider != u"claude" && provider != u"codex" && provider != u"grok") {
            peer.connection->sendText(frameText({{QStringLiteral("type"), QStringLiteral("provider_error")},
                                            {QStringLiteral("provider"), provider},
                                            {QStringLiteral("message"), QStringLiteral("This assistant is not available.")}}));
            return;
        }
        peer.provider = provider;
        sendState(peer);
        return;
    }
    const auto current = selected(peer.provider);
    const QString sessionId = frame.value(u"sessionId").toString();
    // The frame must carry the whole key that sendState() gave out, such as "pc1/codex/s7". After
    // the selection has moved, a message meant for the old session is refused here instead of
    // landing in the new one.
    if (!current || current->first != sessionId) {
        peer.connection->sendText(frameText({{QStringLiteral("type"), QStringLiteral("error")},
                                        {QStringLiteral("code"), QStringLiteral("session_not_selected")},
                                        {QStringLiteral("message"), QStringLiteral("Open this session again.")}}));
        return;
    }
    const QString key = current->first;
    Conversation &c = conversation(key);
    if (type == u"send") {
        const QString requestId = frame.value(u"requestId").toString();
        const QString text = frame.value(u"text").toString();
        // A conversation takes one request at a time, whichever peer sent it. An empty request id
        // or text gets the same answer.
        if (c.activeRequest || requestId.isEmpty() || text.isEmpty()) {
            peer.connection->sendText(frameText({{QStringLiteral("type"), QStringLiteral("error")},
                                            {QStringLiteral("requestId"), requestId},
                                            {QStringLiteral("code"), QStringLiteral("busy")},
                                            {QStringLiteral("message"), QStringLiteral("The assistant is still answering.")}}));
            return;
        }
        const double at = millisNow();
        c.messages.append(Message{messageId(), QStringLiteral("user"), text, requestId, at});
        emit changed();
        c.activeRequest = requestId;
        c.written.clear();
        // Both values go in with one arg() call, so a percent sign and digit in the folder name
        // are not taken for a placeholder. The message is quoted up to 80 characters.
        c.reply = QStringLiteral("Done in %1: I read \u201c%2\u201d and made the change in this session's folder.")
                      .arg(current->second.value(u"cwd").toString(), text.left(80));
        // The sender gets this too, along with other peers on the session. The time is the stored
        // one, so it agrees with later state frames.
        broadcast(key, {{QStringLiteral("type"), QStringLiteral("accepted")},
                        {QStringLiteral("requestId"), requestId},
                        {QStringLiteral("text"), text},
                        {QStringLiteral("at"), at}});
        // The timer keeps the key and not the reference, because the hash may move its values when
        // another conversation is added.
        QTimer::singleShot(m_pace, this, [this, key] { writeReply(key); });
        return;
    }
    if (type == u"cancel") {
        if (!c.activeRequest) {
            peer.connection->sendText(frameText({{QStringLiteral("type"), QStringLiteral("cancel_error")},
                                            {QStringLiteral("message"), QStringLiteral("Nothing is running.")}}));
            return;
        }
        // The request stays active on purpose: the tick already pending finds nothing left to
        // write, stores what went out and sends "done", which is the answer to the cancel.
        c.reply.clear(); // the reply ends with what it had written
        return;
    }
    if (type == u"decision_response") {
        peer.connection->sendText(frameText({{QStringLiteral("type"), QStringLiteral("decision_submitted")},
                                        {QStringLiteral("decisionId"), frame.value(u"decisionId")}}));
        return;
    }
}

// One tick of a reply. While text is left, it sends a piece and schedules the next tick; the tick
// that finds none left stores the answer and ends the request. A reply of seven words takes three
// ticks to write and a fourth to finish.
void DevAssistant::writeReply(const QString &key)
{
    Conversation &c = conversation(key);
    if (!c.activeRequest)
        return;
    // A copy, because the id is still needed for the "done" frame after activeRequest is reset.
    const QString requestId = *c.activeRequest;
    if (!c.reply.isEmpty()) {
        // A few words at a time.
        qsizetype cut = 0;
        for (int words = 0; words < 3 && cut < c.reply.size(); ++words) {
            const qsizetype space = c.reply.indexOf(QLatin1Char(' '), cut);
            cut = space < 0 ? c.reply.size() : space + 1;
        }
        c.written += c.reply.left(cut);
        c.reply.remove(0, cut);
        // The frame carries all the text written so far, not only the new piece, so a peer that
        // joins midway can show the reply from this frame alone.
        broadcast(key, {{QStringLiteral("type"), QStringLiteral("delta")}, {QStringLiteral("requestId"), requestId}, {QStringLiteral("text"), c.written}});
        QTimer::singleShot(m_pace, this, [this, key] { writeReply(key); });
        return;
    }
    const double at = millisNow();
    // The answer is stored and the request cleared before the frames go out, so the state frame
    // sent last holds the answer and is no longer busy. It also brings the message id, which
    // "done" lacks.
    c.messages.append(Message{messageId(), QStringLiteral("assistant"), c.written, requestId, at});
    c.activeRequest.reset();
    emit changed();
    broadcast(key, {{QStringLiteral("type"), QStringLiteral("done")},
                    {QStringLiteral("requestId"), requestId},
                    {QStringLiteral("text"), c.written},
                    {QStringLiteral("at"), at}});
    broadcastState(key);
}

// Matches the provider's choice against the sessions listed in the snapshot. A choice whose
// session is no longer listed gives nothing, just as no match does.
std::optional<std::pair<QString, QJsonObject>> DevAssistant::selected(const QString &provider) const
{
    const QJsonObject snapshot = m_snapshot();
    const QJsonObject choice = snapshot.value(u"selected").toObject().value(provider).toObject();
    const QString device = choice.value(u"deviceId").toString();
    const QString id = choice.value(u"sessionId").toString();
    for (const QJsonValue &value : snapshot.value(u"sessions").toArray()) {
        const QJsonObject s = value.toObject();
        if (s.value(u"deviceId").toString() == device && s.value(u"id").toString() == id
            && s.value(u"provider").toString() == provider)
            return std::pair{device + u'/' + provider + u'/' + id, s};
    }
    return std::nullopt;
}

// Only messages are saved. A question whose answer is still being written is therefore saved
// without it.
QJsonObject DevAssistant::state() const
{
    QJsonObject out;
    for (auto it = m_conversations.constBegin(); it != m_conversations.constEnd(); ++it) {
        QJsonArray messages;
        for (const Message &m : it->messages) {
            QJsonObject o{{QStringLiteral("id"), m.id}, {QStringLiteral("role"), m.role}, {QStringLiteral("text"), m.text},
                          {QStringLiteral("at"), m.at}};
            if (m.requestId)
                o.insert(QStringLiteral("requestId"), *m.requestId);
            messages.append(o);
        }
        out.insert(it.key(), messages);
    }
    return out;
}

// Replaces conversations under the same key and leaves the others. Values that are not arrays and
// messages without an id or role are skipped. A restored conversation has no active request, and
// even an empty one counts as existing, so conversation() adds no opening exchange to it.
void DevAssistant::restore(const QJsonObject &state)
{
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        if (!it.value().isArray())
            continue;
        Conversation c;
        for (const QJsonValue &v : it.value().toArray()) {
            const QJsonObject o = v.toObject();
            Message m{o.value(u"id").toString(), o.value(u"role").toString(), o.value(u"text").toString(), std::nullopt,
                      o.value(u"at").toDouble()};
            if (o.value(u"requestId").isString())
                m.requestId = o.value(u"requestId").toString();
            if (!m.id.isEmpty() && !m.role.isEmpty())
                c.messages.append(m);
        }
        m_conversations.insert(it.key(), c);
    }
}

// Finds the conversation or makes it with an opening exchange, without emitting changed(). The
// reference holds only until another conversation is inserted.
DevAssistant::Conversation &DevAssistant::conversation(const QString &key)
{
    auto it = m_conversations.find(key);
    if (it == m_conversations.end()) {
        // What the session said before Marl joined it.
        const double at = millisNow() - 600000;
        // Dated ten minutes back, with the answer one second after the question, so both come
        // before anything sent now.
        Conversation c;
        c.messages = {Message{messageId(), QStringLiteral("user"), QStringLiteral("Where do the sign-in tests live?"), std::nullopt, at},
                      Message{messageId(), QStringLiteral("assistant"),
                              QStringLiteral("They live in tests/MarlApp/Environment. Run them with ctest -R Auth."), std::nullopt, at + 1000}};
        it = m_conversations.insert(key, c);
    }
    return *it;
}

// Starts from the frame for "no session selected" and overwrites its fields when there is one, so
// a client finds the same basic fields in both cases. The first look at a session also creates its
// conversation.
void DevAssistant::sendState(const Peer &peer)
{
    QJsonObject frame{{QStringLiteral("type"), QStringLiteral("state")},
                      {QStringLiteral("selectedProvider"), peer.provider},
                      {QStringLiteral("sessionId"), QString()},
                      {QStringLiteral("messages"), QJsonArray{}},
                      {QStringLiteral("busy"), false},
                      {QStringLiteral("decisions"), QJsonArray{}}};
    if (const auto current = selected(peer.provider)) {
        const auto &[key, session] = *current;
        const Conversation &c = conversation(key);
        QJsonArray messages;
        for (const Message &m : c.messages) {
            QJsonObject o{{QStringLiteral("id"), m.id}, {QStringLiteral("role"), m.role}, {QStringLiteral("text"), m.text}, {QStringLiteral("at"), m.at}};
            if (m.requestId)
                o.insert(QStringLiteral("requestId"), *m.requestId);
            messages.append(o);
        }
        frame.insert(QStringLiteral("sessionId"), key);
        frame.insert(QStringLiteral("messages"), messages);
        frame.insert(QStringLiteral("busy"), c.activeRequest.has_value());
        if (c.activeRequest)
            frame.insert(QStringLiteral("activeRequestId"), *c.activeRequest);
        frame.insert(QStringLiteral("terminal"), QJsonObject{{QStringLiteral("bound"), true},
                                                             {QStringLiteral("ready"), true},
                                                             {QStringLiteral("deviceId"), session.value(u"deviceId")},
                                                             {QStringLiteral("sessionId"), session.value(u"id")},
                                                             {QStringLiteral("title"), session.value(u"title")},
                                                             {QStringLiteral("cwd"), session.value(u"cwd")},
                                                             {QStringLiteral("state"), session.value(u"state")}});
    }
    // The QPointer is null once the connection object is gone.
    if (peer.connection)
        peer.connection->sendText(frameText(frame));
}

// Who hears a frame is decided at the moment it is sent. A peer that changes provider during a
// reply stops getting its pieces, and catches up from the state frame when it returns.
void DevAssistant::broadcast(const QString &key, const QJsonObject &frame)
{
    for (const auto &peer : m_peers) {
        const auto current = peer->account ? selected(peer->provider) : std::nullopt;
        if (peer->connection && current && current->first == key)
            peer->connection->sendText(frameText(frame));
    }
}

void DevAssistant::broadcastState(const QString &key)
{
    for (const auto &peer : m_peers) {
        const auto current = peer->account ? selected(peer->provider) : std::nullopt;
        if (current && current->first == key)
            sendState(*peer);
    }
}

// Call this after the snapshot has changed, since sendState() reads the selection from it. Peers
// that have not signed in are left out, because the frame holds the conversation.
void DevAssistant::selectionChanged()
{
    for (const auto &peer : m_peers) {
        if (peer->account)
            sendState(*peer);
    }
}

} // namespace marl
