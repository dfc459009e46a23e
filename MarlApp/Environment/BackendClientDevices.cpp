/*
 * Carries out the Mac, session, decision and profile calls of the client and turns the replies
 * into typed values. Identifiers become path segments or JSON body fields, the request goes out
 * through send(), and the body of a 2xx reply goes to a decoder that needs no network. The calls
 * that change a device, a selection or a decision share snapshotRequest(), so their success is a
 * MacSnapshot decoded from the reply. Failures travel as Result values: errors from send() are
 * passed on, with one status reworded in answer().
 */
#include "Environment/BackendClient.h"

#include "Models/AssistantConversationState.h"
#include "Models/AssistantServerEvent.h"
#include "Models/DecisionAnswer.h"
#include "Models/MacSession.h"
#include "Models/MacSnapshot.h"
#include "Models/MacSnapshotDecoder.h"
#include "Models/PendingDecision.h"
#include "Runtime/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace marl {

namespace {

using namespace std::chrono_literals;

// One sentence for all the ways a session read can be refused, from bad JSON to a reply about
// another session.
const QString unreadableSession = QStringLiteral("Marl could not read this session\u2019s messages.");

// The payload under "data" when that is an object, else the top level.
QJsonObject payloadOf(const QJsonObject &top)
{
    const QJsonValue data = top.value(u"data");
    // A missing "data" is undefined and so no object: {"code":"123456"} and
    // {"data":{"code":"123456"}} read alike.
    return data.isObject() ? data.toObject() : top;
}

// A fixed time, handed to the message parser in decodeSessionRead() where the current time would
// make two decodings of one body differ.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace

// The arguments are taken by value because the coroutine suspends in send(), when a caller's
// temporaries may already be gone.
QCoro::Task<Result<MacSnapshot>> BackendClient::snapshotRequest(QString method, QString path,
                                                                 std::optional<QJsonObject> body,
                                                                 std::chrono::milliseconds timeout) const
{
    const auto data = co_await send(std::move(method), std::move(path), Query(), std::move(body), Headers(), timeout);
    if (!data)
        co_return fail(data.error());
    co_return MacSnapshotDecoder::decode(*data);
}

QCoro::Task<Result<MacSnapshot>> BackendClient::snapshot() const
{
    // Not a coroutine itself: it hands on the task of snapshotRequest(), whose frame owns the
    // arguments. The client must outlive that task.
    return snapshotRequest(QStringLiteral("GET"), QStringLiteral("mac/sessions"), std::nullopt, 15s);
}

QCoro::Task<Result<std::optional<AccountProfile>>> BackendClient::profile() const
{
    const auto data = co_await send(QStringLiteral("GET"), QStringLiteral("profile"), Query(), std::nullopt, Headers(), 15s);
    if (!data)
        co_return fail(data.error());
    co_return decodeProfile(*data);
}

Result<std::optional<AccountProfile>> BackendClient::decodeProfile(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return failUser(unreadableReply);
    const QJsonValue data = doc.object().value(u"data");
    // No profile is a success with an empty optional, so {} and {"data":null} both end here.
    // Unlike payloadOf(), the top level is not tried as the profile.
    if (data.isUndefined() || data.isNull())
        return std::optional<AccountProfile>();
    auto profile = AccountProfile::fromJson(data);
    if (!profile)
        return failUser(unreadableReply);
    return std::optional<AccountProfile>(*profile);
}

// Device and meeting ids are encoded as one path segment each, like every other identifier.
QCoro::Task<Result<MacSnapshot>> BackendClient::approve(QString deviceId, bool allow) const
{
    // The qualified name is needed: the local `path` is already in scope in its own initialiser
    // and would hide the static function.
    const auto path = BackendClient::path({QStringLiteral("mac"), QStringLiteral("devices"), deviceId, QStringLiteral("approval")});
    // An empty deviceId fails here, before anything is sent; otherwise the path would become
    // "mac/devices//approval".
    if (!path)
        co_return fail(path.error());
    QJsonObject body;
    body.insert(QStringLiteral("allow"), allow);
    co_return co_await snapshotRequest(QStringLiteral("POST"), *path, body, 15s);
}

QCoro::Task<Result<QString>> BackendClient::createPairingCode() const
{
    // An empty object, not std::nullopt, so this POST has a JSON body; archiveDevice() passes
    // none.
    const auto data = co_await send(QStringLiteral("POST"), QStringLiteral("mac/pair/code"), Query(), QJsonObject(),
                                    Headers(), 15s);
    if (!data)
        co_return fail(data.error());
    co_return decodePairingCode(*data);
}

Result<QString> BackendClient::decodePairingCode(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue code = payloadOf(doc.object()).value(u"code");
        // Only a string is accepted, which keeps a leading zero as in "012345"; a JSON number is
        // refused.
        if (code.isString()) {
            const QString text = code.toString();
            // Counts code points, not UTF-16 units, since a character outside the basic plane
            // takes two units in a QString. "12345" fails on its length and "12a456" on its
            // letter.
            const QList<uint> points = text.toUcs4();
            bool allNumbers = points.size() == 6;
            for (uint c : points)
                allNumbers = allNumbers && QChar::isNumber(char32_t(c));
            if (allNumbers)
                return text;
        }
    }
    return failUser(QStringLiteral("Marl could not create a secure link. Try again."));
}

QCoro::Task<Result<MacSnapshot>> BackendClient::setConnection(QString deviceId, bool enabled) const
{
    const auto path = BackendClient::path({QStringLiteral("mac"), QStringLiteral("devices"), deviceId, QStringLiteral("connection")});
    if (!path)
        co_return fail(path.error());
    QJsonObject body;
    body.insert(QStringLiteral("enabled"), enabled);
    co_return co_await snapshotRequest(QStringLiteral("POST"), *path, body, 15s);
}

QCoro::Task<Result<MacSnapshot>> BackendClient::removeDevice(QString deviceId) const
{
    // The path stops at the device id, so the DELETE method alone says what happens to it.
    const auto path = BackendClient::path({QStringLiteral("mac"), QStringLiteral("devices"), deviceId});
    if (!path)
        co_return fail(path.error());
    co_return co_await snapshotRequest(QStringLiteral("DELETE"), *path, std::nullopt, 15s);
}

QCoro::Task<Result<MacSnapshot>> BackendClient::archiveDevice(QString deviceId) const
{
    const auto path = BackendClient::path({QStringLiteral("mac"), QStringLiteral("devices"), deviceId, QStringLiteral("archive")});
    if (!path)
        co_return fail(path.error());
    co_return co_await snapshotRequest(QStringLiteral("POST"), *path, std::nullopt, 15s);
}

QCoro::Task<Result<MacSnapshot>> BackendClient::select(MacSession session) const
{
    // The identifiers travel as JSON values under a fixed path, so there is no segment to check;
    // readSession() puts the same three into its path.
    QJsonObject body;
    body.insert(QStringLiteral("deviceId"), session.deviceId());
    body.insert(QStringLiteral("provider"), rawValue(session.provider()));
    body.insert(QStringLiteral("sessionId"), session.id());
    co_return co_await snapshotRequest(QStringLiteral("POST"), QStringLiteral("mac/select"), body, 25s);
}

QCoro::Task<Result<MacSnapshot>> BackendClient::answer(PendingDecision decision, DecisionAnswer answer) const
{
    QJsonObject body;
    body.insert(QStringLiteral("deviceId"), decision.deviceId);
    body.insert(QStringLiteral("provider"), rawValue(decision.provider));
    body.insert(QStringLiteral("sessionId"), decision.sessionId);
    body.insert(QStringLiteral("decisionId"), decision.decision.id);
    // The two parts are independent, and a key is written only when its part is set, so an empty
    // set of answers still differs from none. Answers "a" and "b" under the key "q1" become
    // {"answers":{"q1":["a","b"]}}.
    if (answer.answers) {
        QJsonObject answers;
        for (auto it = answer.answers->cbegin(); it != answer.answers->cend(); ++it)
            answers.insert(it.key(), QJsonArray::fromStringList(it.value()));
        body.insert(QStringLiteral("answers"), answers);
    }
    if (answer.choice)
        body.insert(QStringLiteral("choice"), *answer.choice);
    auto result = co_await snapshotRequest(QStringLiteral("POST"), QStringLiteral("mac/decisions/respond"), body, 25s);
    // The order of the tests matters: error() is read only on a failed result, and status only
    // when the failure is a BackendError. Other failures keep their own error.
    if (!result && result.error().backend() && result.error().backend()->status == 404)
        co_return failUser(QStringLiteral("This service cannot answer this request yet. Answer it in the assistant's terminal."));
    co_return result;
}

QCoro::Task<Result<AssistantConversationState>> BackendClient::readSession(MacSession session) const
{
    const auto path = BackendClient::path({QStringLiteral("mac"), QStringLiteral("sessions"), session.deviceId(),
                                           rawValue(session.provider()), session.id()});
    if (!path)
        co_return fail(path.error());
    const auto data = co_await send(QStringLiteral("GET"), *path, Query(), std::nullopt, Headers(), 20s);
    if (!data)
        co_return fail(data.error());
    // The session goes along so that the decoder can compare the reply with what was asked for.
    co_return decodeSessionRead(*data, session);
}

Result<AssistantConversationState> BackendClient::decodeSessionRead(const QByteArray &body, const MacSession &session)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return failUser(unreadableSession);
    const QJsonObject read = payloadOf(doc.object());
    const QJsonValue about = read.value(u"session");
    if (!about.isObject())
        return failUser(unreadableSession);
    const QJsonObject s = about.toObject();
    // The isString() test matters for an empty expected value: toString() on a missing field also
    // gives an empty string, which would then match.
    const auto matches = [&](QStringView key, const QString &expected) {
        const QJsonValue v = s.value(key);
        return v.isString() && v.toString() == expected;
    };
    // The state's key and provider below come from the request, so a reply about another session
    // would be filed under the wrong one.
    if (!matches(u"deviceId", session.deviceId()) || !matches(u"provider", rawValue(session.provider()))
        || !matches(u"id", session.id()))
        return failUser(unreadableSession);
    const QJsonValue messages = read.value(u"messages");
    // A list of exactly maximumMessages passes; a longer one is refused, not cut.
    if (!messages.isArray() || messages.toArray().size() > AssistantConversationState::maximumMessages)
        return failUser(unreadableSession);

    AssistantConversationState state;
    state.sessionKey = session.conversationKey();
    state.selectedProvider = session.provider();
    // Accepts a boolean or a number, of which only 1 means busy: 0 and 2 give false. With neither,
    // the state keeps its initial value.
    const QJsonValue busy = read.value(u"busy");
    if (busy.isBool())
        state.busy = busy.toBool();
    else if (const auto n = json::number(busy))
        state.busy = *n == 1;

    QSet<QString> ids;
    for (const QJsonValue &element : messages.toArray()) {
        auto message = AssistantServerEvent::message(element, distantPast());
        // Ids stay unique within a state. One unreadable or repeated message refuses the whole
        // read, so a conversation with gaps is not returned; accepted messages keep the reply's
        // order.
        if (!message || ids.contains(message->id))
            return failUser(unreadableSession);
        ids.insert(message->id);
        state.messages.append(*message);
    }
    return state;
}

} // namespace marl
