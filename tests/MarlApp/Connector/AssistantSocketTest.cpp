/*
 * Drives an AssistantSocket against a fake WebSocket service and checks the frames it sends and
 * the state it shows. A test builds the socket with make(), which gives it a counting token
 * source, then reads the auth frame from the fake connection and replies with a frame from
 * stateFrame(). Back-off, confirmation and wait limits run on a VirtualClock shared with the
 * socket, so they pass only when a test calls advance(), while network traffic is awaited with
 * waitUntil(). Tests therefore wait for the socket to notice an event first and move the clock
 * after that.
 */
#include "Connector/AssistantSocket.h"
#include "FakeConnector.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

// The count goes up before the outcome is chosen, so failed requests are counted as well. It also
// becomes part of the token: the first call gives token-1, the second token-2, which lets a test
// see from an auth frame whether a reconnect asked for a new one.
QCoro::Task<Result<QString>> tokenFrom(int *requests, bool fail)
{
    ++*requests;
    if (fail)
        co_return failUser(QStringLiteral("Sign in to Marl first."));
    co_return QStringLiteral("token-%1").arg(*requests);
}

// Builds the compact JSON of a server state frame. A busy frame names r-1 as the active request;
// an idle one carries a JSON null there, because a default QJsonValue is null. The terminal is
// reported ready and bound, so tests vary only the session, provider, busy flag and decisions.
QString stateFrame(const QString &session, const QString &provider = QStringLiteral("codex"), bool busy = false,
                   const QJsonArray &decisions = {})
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{
                                               {QStringLiteral("type"), QStringLiteral("state")},
                                               {QStringLiteral("sessionId"), session},
                                               {QStringLiteral("messages"), QJsonArray{}},
                                               {QStringLiteral("selectedProvider"), provider},
                                               {QStringLiteral("busy"), busy},
                                               {QStringLiteral("activeRequestId"), busy ? QJsonValue(QStringLiteral("r-1")) : QJsonValue()},
                                               {QStringLiteral("terminal"), QJsonObject{{QStringLiteral("ready"), true}, {QStringLiteral("bound"), true}}},
                                               {QStringLiteral("decisions"), decisions},
                                           })
                                 .toJson(QJsonDocument::Compact));
}

// A single pending decision, d1, whose only choice is allow. The answers in the tests are accepted
// or refused by these two ids.
const QJsonArray oneDecision{QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")},
                                         {QStringLiteral("title"), QStringLiteral("Run the tests?")},
                                         {QStringLiteral("kind"), QStringLiteral("command")},
                                         {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("allow")},
                                                                                            {QStringLiteral("label"), QStringLiteral("Allow")}}}}}};

// Text that is not a JSON object gives an empty object, so a bad frame shows up as a missing value
// in a comparison.
QJsonObject parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

class AssistantSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running. The empty handler below means
        // that nothing answers a client by itself; each reply is sent by a test.
        ASSERT_TRUE(service.listen());
        service.onWebSocket(QStringLiteral("/v1/codex-demo/socket"), [](FakeWebSocketConnection &) {});
    }

    // The token callback captures the fixture and counts in tokenRequests. Calling this twice in
    // one test destroys the first socket, so a reference returned earlier must not be used after
    // that.
    AssistantSocket &make(bool failToken = false)
    {
        const QUrl url = service.webSocketUrl(QStringLiteral("/v1/codex-demo/socket"));
        socket = std::make_unique<AssistantSocket>(
            url, [this, failToken] { return tokenFrom(&tokenRequests, failToken); }, clock);
        return *socket;
    }

    // Indexes start at 0, so connection(1) is the one made by the first reconnect. The result is
    // null if it does not turn up in time.
    FakeWebSocketConnection *connection(int index)
    {
        if (!waitUntil([&] { return service.webSocketConnections().size() > index; }))
            return nullptr;
        return service.webSocketConnections().at(index);
    }

    // Returns all the text received so far, which can be more than atLeast, so a test that needs
    // an exact number compares the size itself. An empty list means that the connection or its
    // frames did not arrive in time.
    QStringList framesOf(int index, int atLeast)
    {
        FakeWebSocketConnection *c = connection(index);
        if (!c || !waitUntil([&] { return c->receivedText().size() >= atLeast; }))
            return {};
        return c->receivedText();
    }

    // Opens the socket and answers its auth with a state frame.
    FakeWebSocketConnection *connected(AssistantSocket &s, const QString &state)
    {
        s.start();
        // No event loop has run since start(), so the list still holds just the older connections
        // and its size is the index the new one will get: 0 in a fresh fixture.
        FakeWebSocketConnection *c = connection(int(service.webSocketConnections().size()));
        // The reply waits for the auth frame. Whatever a test makes the socket send afterwards
        // therefore starts at index 1 of the received frames.
        if (!c || framesOf(c->index(), 1).isEmpty())
            return nullptr;
        c->sendText(state);
        if (!waitUntil([&] { return s.state().connection == AssistantConnection::connected; }))
            return nullptr;
        return c;
    }

    VirtualClock clock;
    FakeService service;
    // Declared after clock and service. Members are destroyed in reverse order, so the socket goes
    // while the clock it was given and the service it talks to still exist.
    std::unique_ptr<AssistantSocket> socket;
    int tokenRequests = 0;
};

} // namespace

TEST_F(AssistantSocketTest, AuthIsTheFirstFrameAndStateFramesConnect)
{
    AssistantSocket &s = make();
    int changes = 0;
    QObject::connect(&s, &AssistantSocket::stateChanged, [&] { ++changes; });
    QList<AssistantServerEvent> events;
    s.onEvent = [&](const AssistantServerEvent &e) { events.append(e); };
    s.start();
    // A second start() while the first is under way must neither open another connection nor ask
    // for another token, as the counts of 1 below check.
    s.start();
    EXPECT_EQ(s.state().connection, AssistantConnection::connecting);
    const QStringList frames = framesOf(0, 1);
    ASSERT_EQ(frames.size(), 1);
    // Qt writes the keys of a JSON object in sorted order, so the exact text can be compared, with
    // token before type.
    EXPECT_EQ(frames[0].toStdString(), R"({"token":"token-1","type":"auth"})");

    FakeWebSocketConnection *c = connection(0);
    // Frames arrive in the order they were sent. Once the state frame has taken effect, the two
    // before it have been handled too, so a count of one event is final and not just early.
    c->sendText(QStringLiteral("not json"));
    c->sendBinary("ignored");
    c->sendText(stateFrame(QStringLiteral("s-1")));
    ASSERT_TRUE(waitUntil([&] { return s.state().connection == AssistantConnection::connected; }));
    EXPECT_EQ(s.state().sessionKey, "s-1");
    EXPECT_EQ(events.size(), 1); // the undecodable frame is not passed on
    EXPECT_EQ(service.webSocketConnections().size(), 1);
    EXPECT_EQ(tokenRequests, 1);
    EXPECT_GT(changes, 0);

    s.stop();
    // The state is back to its default as soon as stop() returns, while the closing of the
    // connection reaches the other side later and has to be awaited.
    EXPECT_EQ(s.state(), AssistantConversationState{});
    ASSERT_TRUE(waitUntil([&] { return !c->isOpen(); }));
    EXPECT_EQ(c->socket()->closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
}

TEST_F(AssistantSocketTest, BackOffOnTheVirtualClock)
{
    AssistantSocket &s = make(true);
    s.start();
    // Waiting for attempts() as well makes sure that the failure has been handled before the clock
    // moves. The request count alone goes up before the socket has seen the result.
    ASSERT_TRUE(waitUntil([&] { return tokenRequests == 1 && s.attempts() == 1; }));
    EXPECT_EQ(s.state().connection, AssistantConnection::reconnecting);
    EXPECT_EQ(s.state().error, "Sign in to Marl first.");
    // The wait before each further try. The last value appears twice to show that the delay stays
    // at 60 seconds.
    const std::chrono::milliseconds delays[] = {500ms, 1500ms, 4000ms, 8000ms, 60000ms, 60000ms};
    int expected = 1;
    for (auto delay : delays) {
        // Stops one millisecond short. For the first delay, 499 ms must cause no request and the
        // next millisecond exactly one. Running the event loop gives a request made too early the
        // chance to show up.
        clock.advance(delay - 1ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(tokenRequests, expected) << delay.count();
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return tokenRequests == expected + 1; })) << delay.count();
        ++expected;
        // The number of tries made so far decides what is shown. After the 4000 ms delay it is 4
        // and still reconnecting; after the 8000 ms delay it is 5 and the socket is offline,
        // though it goes on trying.
        const AssistantConnection shown = expected <= 4 ? AssistantConnection::reconnecting : AssistantConnection::offline;
        ASSERT_TRUE(waitUntil([&] { return s.state().connection == shown; })) << delay.count();
    }
    s.stop();
    // Twice the longest delay, so a retry that survived stop() would have come due.
    clock.advance(120s);
    EXPECT_EQ(tokenRequests, expected);
}

TEST_F(AssistantSocketTest, ADroppedConnectionReconnectsAndAStateFrameResetsTheDelays)
{
    AssistantSocket &s = make();
    FakeWebSocketConnection *first = connected(s, stateFrame(QStringLiteral("s-1")));
    ASSERT_TRUE(first);
    first->abort();
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    EXPECT_EQ(s.state().connection, AssistantConnection::reconnecting);
    clock.advance(500ms);
    FakeWebSocketConnection *second = connection(1);
    ASSERT_TRUE(second);
    ASSERT_EQ(framesOf(1, 1).size(), 1);
    second->sendText(stateFrame(QStringLiteral("s-1")));
    ASSERT_TRUE(waitUntil([&] { return s.state().connection == AssistantConnection::connected; }));
    // With the count back at 0, another drop would start again from the 500 ms delay and not go on
    // to 1500 ms.
    EXPECT_EQ(s.attempts(), 0);
    EXPECT_EQ(parsed(second->receivedText()[0]).value(QStringLiteral("token")).toString(), "token-2");
}

// A close with the reason "Refresh session" brings an immediate reconnect only if the connection
// has been up long enough. The test shows 45 seconds to be enough and 10 to be too few; it does
// not fix the exact limit between them.
TEST_F(AssistantSocketTest, RefreshClose)
{
    AssistantSocket &s = make();
    FakeWebSocketConnection *c = connected(s, stateFrame(QStringLiteral("s-1")));
    ASSERT_TRUE(c);
    clock.advance(45s);
    std::vector<AssistantConnection> seen;
    // Records the connection at every change, so a brief offline would be caught even if it were
    // gone again by the time of the check.
    QObject::connect(&s, &AssistantSocket::stateChanged, [&] { seen.push_back(s.state().connection); });
    c->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Refresh session"));
    ASSERT_TRUE(connection(1)); // at once, no timer needed
    EXPECT_EQ(std::count(seen.begin(), seen.end(), AssistantConnection::offline), 0);

    // The same close 10 seconds after the first state frame is an ordinary drop.
    FakeWebSocketConnection *again = connection(1);
    ASSERT_FALSE(framesOf(1, 1).isEmpty());
    again->sendText(stateFrame(QStringLiteral("s-1")));
    ASSERT_TRUE(waitUntil([&] { return s.state().connection == AssistantConnection::connected; }));
    clock.advance(10s);
    again->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Refresh session"));
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    // Still two connections, because this drop has to wait out its delay; the third comes after
    // the 500 ms below.
    EXPECT_EQ(service.webSocketConnections().size(), 2);
    clock.advance(500ms);
    ASSERT_TRUE(connection(2));

    // Another reason is an ordinary drop too.
    FakeWebSocketConnection *third = connection(2);
    ASSERT_FALSE(framesOf(2, 1).isEmpty());
    third->sendText(stateFrame(QStringLiteral("s-1")));
    ASSERT_TRUE(waitUntil([&] { return s.state().connection == AssistantConnection::connected; }));
    // Long enough for a refresh, which leaves the different reason text as the cause of the
    // ordinary drop.
    clock.advance(45s);
    third->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Go away"));
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    EXPECT_EQ(service.webSocketConnections().size(), 3);
}

TEST_F(AssistantSocketTest, SendingMessages)
{
    AssistantSocket &s = make();
    EXPECT_FALSE(s.send(QStringLiteral("before any state")));
    FakeWebSocketConnection *c = connected(s, stateFrame(QStringLiteral("s-1")));
    ASSERT_TRUE(c);
    EXPECT_FALSE(s.send(QStringLiteral(" \n\t ")));
    EXPECT_FALSE(s.send(QString(32001, QLatin1Char('a'))));
    // The limit applies to the trimmed text. These 32003 characters, two spaces, 32000 letters and
    // a line break, are accepted and go out as 32000, while 32001 letters are refused above.
    const auto id = s.send(QStringLiteral("  ") + QString(32000, QLatin1Char('a')) + QStringLiteral("\n"));
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, id->toLower());
    const QStringList frames = framesOf(c->index(), 2);
    ASSERT_EQ(frames.size(), 2);
    const QJsonObject sent = parsed(frames[1]);
    EXPECT_EQ(sent.value(QStringLiteral("type")).toString(), "send");
    EXPECT_EQ(sent.value(QStringLiteral("requestId")).toString(), *id);
    EXPECT_EQ(sent.value(QStringLiteral("text")).toString().size(), 32000);
    EXPECT_EQ(sent.value(QStringLiteral("provider")).toString(), "codex");
    EXPECT_EQ(sent.value(QStringLiteral("sessionId")).toString(), "s-1");
    // Set by send() itself: the one state frame received so far said that the assistant was not
    // busy.
    EXPECT_TRUE(s.state().busy);

    // A pending decision blocks sending.
    c->sendText(stateFrame(QStringLiteral("s-1"), QStringLiteral("codex"), false, oneDecision));
    // The frame just sent also reports busy as false, so the refusal that follows comes from the
    // decision alone.
    ASSERT_TRUE(waitUntil([&] { return !s.state().decisions.isEmpty(); }));
    EXPECT_FALSE(s.send(QStringLiteral("hello")));
}

TEST_F(AssistantSocketTest, DecisionAnswersAreConfirmedOrReportedAfterADrop)
{
    AssistantSocket &s = make();
    FakeWebSocketConnection *c = connected(s, stateFrame(QStringLiteral("s-1"), QStringLiteral("claude"), true, oneDecision));
    ASSERT_TRUE(c);
    const TerminalDecision decision = s.state().decisions.first();
    TerminalDecision unknown = decision;
    unknown.id = QStringLiteral("d-unknown");
    EXPECT_FALSE(s.answer(unknown, DecisionAnswer{std::nullopt, QStringLiteral("allow")}));
    EXPECT_FALSE(s.answer(decision, DecisionAnswer{std::nullopt, QStringLiteral("not-a-choice")}));
    ASSERT_TRUE(s.answer(decision, DecisionAnswer{std::nullopt, QStringLiteral("allow")}));
    // The first answer is still unconfirmed, so a second is refused. Finding just two frames
    // below, auth and one answer, shows that none of the refused answers was sent.
    EXPECT_FALSE(s.answer(decision, DecisionAnswer{std::nullopt, QStringLiteral("allow")}));
    const QStringList frames = framesOf(c->index(), 2);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(parsed(frames[1]), (QJsonObject{{QStringLiteral("type"), QStringLiteral("decision_response")},
                                              {QStringLiteral("provider"), QStringLiteral("claude")},
                                              {QStringLiteral("sessionId"), QStringLiteral("s-1")},
                                              {QStringLiteral("decisionId"), QStringLiteral("d1")},
                                              {QStringLiteral("choice"), QStringLiteral("allow")}}));

    c->abort();
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    // No virtual time has passed since the answer, so 19 seconds is still inside the limit and one
    // more reaches it. The same step passes the 500 ms retry delay, so the second connection used
    // below needs no further advance.
    clock.advance(19s);
    EXPECT_TRUE(s.state().answeringDecisions.contains(QStringLiteral("d1")));
    clock.advance(1s);
    EXPECT_FALSE(s.state().answeringDecisions.contains(QStringLiteral("d1")));
    EXPECT_EQ(s.state().decisionErrors.value(QStringLiteral("d1")), "Marl could not confirm your answer. Try again.");

    // After reconnecting the decision can be answered again; a confirmation ends the check.
    FakeWebSocketConnection *next = connection(1);
    ASSERT_TRUE(next);
    ASSERT_FALSE(framesOf(1, 1).isEmpty());
    next->sendText(stateFrame(QStringLiteral("s-1"), QStringLiteral("claude"), true, oneDecision));
    ASSERT_TRUE(waitUntil([&] { return s.state().connection == AssistantConnection::connected; }));
    ASSERT_TRUE(s.answer(decision, DecisionAnswer{std::nullopt, QStringLiteral("allow")}));
    EXPECT_FALSE(s.state().decisionErrors.contains(QStringLiteral("d1")));
    next->sendText(QStringLiteral(R"({"type":"decision_submitted","decisionId":"d1"})"));
    // The confirmation has to be handled before the drop, or the check would still be open.
    // Waiting for the answer to arrive and then running the event loop once more gives it time to
    // be read.
    ASSERT_TRUE(waitUntil([&] { return framesOf(1, 2).size() == 2; }));
    QCoreApplication::processEvents();
    next->abort();
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    clock.advance(20s);
    EXPECT_FALSE(s.state().decisionErrors.contains(QStringLiteral("d1")));
}

TEST_F(AssistantSocketTest, StopWatchdog)
{
    AssistantSocket &s = make();
    FakeWebSocketConnection *c = connected(s, stateFrame(QStringLiteral("s-1"), QStringLiteral("codex"), true));
    ASSERT_TRUE(c);
    ASSERT_TRUE(s.cancel());
    // A stop already under way is not sent again. It stays pending until the server confirms it or
    // the 20 seconds below run out.
    EXPECT_FALSE(s.cancel());
    EXPECT_TRUE(s.state().stopping);
    const QStringList frames = framesOf(c->index(), 2);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(parsed(frames[1]).value(QStringLiteral("requestId")).toString(), "r-1");
    clock.advance(20s);
    EXPECT_FALSE(s.state().stopping);
    EXPECT_EQ(s.state().stopError, "Stop was not confirmed. Check your computer.");
}

TEST_F(AssistantSocketTest, ProviderRequestedWhileConnectingIsSentOnceConnected)
{
    AssistantSocket &s = make();
    s.start();
    s.setProvider(AssistantProvider::claude);
    EXPECT_FALSE(s.state().error); // not an error: it goes out once connected
    FakeWebSocketConnection *c = connection(0);
    ASSERT_TRUE(c);
    ASSERT_EQ(framesOf(0, 1).size(), 1);
    // The server reports codex while claude has been asked for, and this difference makes the kept
    // request go out as the second frame.
    c->sendText(stateFrame(QStringLiteral("s-codex")));
    const QStringList frames = framesOf(0, 2);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(parsed(frames[1]), (QJsonObject{{QStringLiteral("type"), QStringLiteral("provider")}, {QStringLiteral("provider"), QStringLiteral("claude")}}));

    // The server switches; waiting for the session succeeds as soon as it is shown.
    auto waiting = s.waitForSession(QStringLiteral("s-claude"), 12s);
    c->sendText(stateFrame(QStringLiteral("s-claude"), QStringLiteral("claude")));
    ASSERT_TRUE(waitUntil([&] { return s.state().sessionKey == QStringLiteral("s-claude"); }));
    // Only 150 ms of the 12 seconds are used up, so a true result comes from the session and not
    // from the deadline.
    clock.advance(150ms);
    EXPECT_TRUE(QCoro::waitFor(std::move(waiting)));

    // The provider already selected with a session: nothing is sent.
    s.setProvider(AssistantProvider::claude);
    QCoreApplication::processEvents();
    // Still the auth frame and the first provider request.
    EXPECT_EQ(c->receivedText().size(), 2);

    // Requested again during a reconnect: sent on the new connection.
    c->abort();
    // The drop must have been noticed before the provider is set. Otherwise the request could go
    // to the old connection and be lost with it.
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    s.setProvider(AssistantProvider::grok);
    clock.advance(500ms);
    FakeWebSocketConnection *next = connection(1);
    ASSERT_TRUE(next);
    ASSERT_EQ(framesOf(1, 1).size(), 1);
    // The server still reports claude here, which must not replace the kept request for grok.
    next->sendText(stateFrame(QStringLiteral("s-claude"), QStringLiteral("claude")));
    const QStringList after = framesOf(1, 2);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(parsed(after[1]).value(QStringLiteral("provider")).toString(), "grok");
}

TEST_F(AssistantSocketTest, WaitForSessionAtTheDeadline)
{
    AssistantSocket &s = make();
    auto none = s.waitForSession(QStringLiteral("s-1"), 300ms);
    // QCoro tasks start running when they are called, so the deadline is already set when the
    // clock moves. The clock has to move before waitFor(), which would otherwise block with nobody
    // left to advance it.
    clock.advance(300ms);
    EXPECT_FALSE(QCoro::waitFor(std::move(none)));
}

TEST(AssistantSocketAddress, PlainSocketsOnlyToThisMachine)
{
    // An encrypted address may name a remote host, while an unencrypted one must name this
    // machine, in its IPv4, IPv6 or localhost form. An address in a private network is another
    // machine and is refused.
    EXPECT_TRUE(AssistantSocket::addressAllowed(QUrl(QStringLiteral("wss://api.example.test/v1/codex-demo/socket"))));
    EXPECT_TRUE(AssistantSocket::addressAllowed(QUrl(QStringLiteral("ws://127.0.0.1:8787/v1/codex-demo/socket"))));
    EXPECT_TRUE(AssistantSocket::addressAllowed(QUrl(QStringLiteral("ws://localhost:8787/x"))));
    EXPECT_TRUE(AssistantSocket::addressAllowed(QUrl(QStringLiteral("ws://[::1]:8787/x"))));
    EXPECT_FALSE(AssistantSocket::addressAllowed(QUrl(QStringLiteral("ws://api.example.test/x"))));
    EXPECT_FALSE(AssistantSocket::addressAllowed(QUrl(QStringLiteral("ws://10.0.0.2/x"))));
}

TEST_F(AssistantSocketTest, ARefusedHandshakeIsADrop)
{
    service.refuseWebSocketHandshakes(1);
    const QUrl url = service.webSocketUrl(QStringLiteral("/v1/codex-demo/socket"), true);
    // A local socket, because its URL differs from the one make() uses. It is destroyed at the end
    // of the test body, before the fixture's clock and service.
    AssistantSocket s(url, [this] { return tokenFrom(&tokenRequests, false); }, clock);
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    EXPECT_EQ(s.state().connection, AssistantConnection::reconnecting);
    // The service refuses one handshake only, so the retry after the first delay gets through.
    // Each try asks for its own token, which makes two in the end.
    clock.advance(500ms);
    ASSERT_TRUE(waitUntil([&] { return !service.webSocketConnections().isEmpty(); }));
    FakeWebSocketConnection *c = service.webSocketConnections().first();
    ASSERT_TRUE(waitUntil([&] { return !c->receivedText().isEmpty(); }));
    c->sendText(stateFrame(QStringLiteral("s-1")));
    ASSERT_TRUE(waitUntil([&] { return s.state().connection == AssistantConnection::connected; }));
    EXPECT_EQ(tokenRequests, 2);
}
