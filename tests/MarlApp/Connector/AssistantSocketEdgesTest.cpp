// The assistant socket's less travelled paths: tokens that arrive late, refused handshakes,
// oversized frames, stale connections, answers with per-question values and the session wait.
#include "Connector/AssistantSocket.h"
#include "FakeConnector.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"
#include "Runtime/Waker.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

// Tokens handed out only when the test releases them, one waker per request.
struct TokenGate {
    // Index n is the nth call to the token provider, so a test can release requests out of order.
    QList<std::shared_ptr<Waker>> requests;
    // Counts tokens really delivered; a request released with a non-zero code does not raise it.
    int handedOut = 0;
};

// Suspends until the test fires the waker. Code 0 delivers the token, and another code ends the
// request as cancelled, which TearDown uses. The waker is taken by value so the coroutine keeps it
// alive; the gate is a plain pointer and must outlive the coroutine.
QCoro::Task<Result<QString>> gatedToken(std::shared_ptr<Waker> waker, TokenGate *gate)
{
    const int code = co_await wait(waker);
    if (code != 0)
        co_return fail(Error::cancelled());
    ++gate->handedOut;
    co_return QStringLiteral("late-token");
}

// Fails without waiting, so a socket using it goes straight to its retry path.
QCoro::Task<Result<QString>> failingToken()
{
    co_return fail(Error(BackendError{503, QStringLiteral("unavailable"), QStringLiteral("upstream down")}));
}

QCoro::Task<Result<QString>> plainToken()
{
    co_return QStringLiteral("token");
}

// Runs a wait to its end and stores the answer. Until then out stays empty, which lets a test tell
// "still waiting" from "ended with false". The optional must outlive the task.
QCoro::Task<> keep(QCoro::Task<bool> task, std::optional<bool> *out)
{
    *out = co_await std::move(task);
}

QString frame(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Builds the server's full state frame. A busy state names the active request r-7; an idle one
// carries a JSON null there, not a missing key. The provider and session given here come back in
// the client's decision response.
QJsonObject stateObject(const QString &session, bool busy = false, const QJsonArray &decisions = {})
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("state")},
        {QStringLiteral("sessionId"), session},
        {QStringLiteral("messages"), QJsonArray{}},
        {QStringLiteral("selectedProvider"), QStringLiteral("claude")},
        {QStringLiteral("busy"), busy},
        {QStringLiteral("activeRequestId"), busy ? QJsonValue(QStringLiteral("r-7")) : QJsonValue()},
        {QStringLiteral("terminal"), QJsonObject{{QStringLiteral("ready"), true}, {QStringLiteral("bound"), true}}},
        {QStringLiteral("decisions"), decisions},
    };
}

// One question with the id "branch" and one option, "main". The answer test relies on there being
// no other option.
const QJsonArray questionDecision{QJsonObject{
    {QStringLiteral("id"), QStringLiteral("q1")},
    {QStringLiteral("title"), QStringLiteral("Which branch?")},
    {QStringLiteral("kind"), QStringLiteral("question")},
    {QStringLiteral("questions"),
     QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("branch")},
                            {QStringLiteral("header"), QStringLiteral("Branch")},
                            {QStringLiteral("question"), QStringLiteral("Where should the fix go?")},
                            {QStringLiteral("options"),
                             QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("main")},
                                                    {QStringLiteral("description"), QStringLiteral("the default")}}}}}}}}};

class AssistantSocketEdges : public ::testing::Test {
protected:
    // The handler does nothing, so the server stays silent after accepting and each test decides
    // when a frame is sent.
    void SetUp() override
    {
        ASSERT_TRUE(service.listen());
        service.onWebSocket(path, [](FakeWebSocketConnection &) {});
    }

    void TearDown() override
    {
        // Release tokens nobody collected, so no coroutine stays suspended.
        for (const auto &waker : gate.requests)
            waker->fire(1);
        // The socket goes after the wakers have fired and before events are run once more, so work
        // still queued meets a socket that is already gone, while clock, service and gate still
        // exist.
        socket.reset();
        QCoreApplication::processEvents();
    }

    // Replaces the socket held by the fixture, so a reference from an earlier call is no longer
    // valid.
    AssistantSocket &make(AssistantSocket::TokenProvider token, bool ownPort = false)
    {
        socket = std::make_unique<AssistantSocket>(service.webSocketUrl(path, ownPort), std::move(token), clock);
        return *socket;
    }

    AssistantSocket &makePlain(bool ownPort = false)
    {
        return make([] { return plainToken(); }, ownPort);
    }

    // Every token request adds its own waker to the gate and waits there, so a second start gets a
    // second entry instead of sharing the first.
    AssistantSocket &makeGated()
    {
        return make([this] {
            auto waker = Waker::make();
            gate.requests.append(waker);
            return gatedToken(waker, &gate);
        });
    }

    // Dropped connections stay in the list: after one abort the count is still 1, and the next
    // connection has index 1.
    int connections() const { return int(service.webSocketConnections().size()); }

    // Waits for the connection to appear and gives null if it doesn't in time, so callers check
    // the pointer where a failure is possible.
    FakeWebSocketConnection *connection(int index)
    {
        if (!waitUntil([&] { return connections() > index; }))
            return nullptr;
        return service.webSocketConnections().at(index);
    }

    // Waits for the auth frame on connection index, then answers it with state.
    bool answerWithState(int index, const QJsonObject &state)
    {
        FakeWebSocketConnection *c = connection(index);
        if (!c || !waitUntil([&] { return !c->receivedText().isEmpty(); }))
            return false;
        c->sendText(frame(state));
        // Sending is not enough: the client handles the frame later, in the event loop. False here
        // also covers a client that never reaches connected, so callers assert on the result.
        return waitUntil([&] { return socket->state().connection == AssistantConnection::connected; });
    }

    // Lets queued socket traffic run for a moment without expecting anything.
    static void settle()
    {
        // Twenty rounds of up to 5 ms of events plus 2 ms of sleep, so at least 40 ms of real
        // time. It serves checks that nothing happened, where there is no condition to wait for.
        // The virtual clock stands still meanwhile, so no retry comes due here.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
    }

    const QString path = QStringLiteral("/v1/codex-demo/socket");
    // Declared before the socket, and so destroyed after it.
    VirtualClock clock;
    FakeService service;
    TokenGate gate;
    std::unique_ptr<AssistantSocket> socket;
};

} // namespace

TEST_F(AssistantSocketEdges, ATokenThatArrivesAfterStopOpensNothing)
{
    AssistantSocket &s = makeGated();
    s.start();
    // No events have run yet, so start() asks for the token at once.
    ASSERT_EQ(gate.requests.size(), 1);
    EXPECT_EQ(s.state().connection, AssistantConnection::connecting);
    s.stop();
    EXPECT_EQ(s.state().connection, AssistantConnection::closed);
    gate.requests[0]->fire(0);
    settle();
    // The token was delivered, so the missing connection below is the socket's own refusal of a
    // late token and not a request that never finished.
    EXPECT_EQ(gate.handedOut, 1);
    EXPECT_EQ(connections(), 0);
    // stop() resets the whole conversation state, not just the connection field.
    EXPECT_EQ(s.state(), AssistantConversationState{});

    // Stopped and started again while the first token is still out: only the newer attempt connects.
    s.start();
    s.stop();
    s.start();
    // One request from the first part and two from the restarts: index 1 belongs to the attempt
    // that was stopped, index 2 to the live one.
    ASSERT_EQ(gate.requests.size(), 3);
    // The newer token is released first, so the stale one arrives while a good connection exists
    // and must neither replace it nor open another.
    gate.requests[2]->fire(0);
    ASSERT_TRUE(connection(0));
    gate.requests[1]->fire(0);
    settle();
    EXPECT_EQ(connections(), 1);
    // Comparing the whole list shows that auth was sent once. QJsonObject keeps its keys sorted,
    // which puts token before type.
    EXPECT_EQ(connection(0)->receivedText(), QStringList{QStringLiteral(R"({"token":"late-token","type":"auth"})")});
}

TEST_F(AssistantSocketEdges, DestroyedWhileATokenIsOutOrARetryIsPending)
{
    {
        AssistantSocket &s = makeGated();
        s.start();
        // The token coroutine is still suspended here. Firing its waker afterwards resumes it with
        // the socket gone, and that must open nothing. The reference s must not be used after this
        // line.
        socket.reset();
        gate.requests[0]->fire(0);
        settle();
        EXPECT_EQ(connections(), 0);
    }
    {
        AssistantSocket &s = make([] { return failingToken(); });
        s.start();
        ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
        // This one timer is the retry. The destructor has to cancel it, or the advance below would
        // run it for a socket that no longer exists.
        EXPECT_EQ(clock.pendingTimers(), 1);
        socket.reset();
        EXPECT_EQ(clock.pendingTimers(), 0);
        clock.advance(1min);
    }
}

TEST_F(AssistantSocketEdges, ATokenFailureWithoutItsOwnSentence)
{
    AssistantSocket &s = make([] { return failingToken(); });
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    // The backend's own text, "upstream down", is not shown; the user gets the general sentence
    // instead.
    EXPECT_EQ(s.state().error, "Could not reach Marl. Marl tries again soon.");
    EXPECT_EQ(s.state().connection, AssistantConnection::reconnecting);
}

TEST_F(AssistantSocketEdges, ARefusedHandshakeBacksOffAndTheNextAttemptConnects)
{
    service.refuseWebSocketHandshakes(1);
    AssistantSocket &s = makePlain(true);
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    EXPECT_EQ(s.state().connection, AssistantConnection::reconnecting);
    // A refused handshake never becomes a connection on the server, so the next attempt will have
    // index 0.
    EXPECT_EQ(connections(), 0);
    // The first retry waits 500 ms: at 499 ms nothing may happen, and the one further millisecond
    // starts it.
    clock.advance(499ms);
    settle();
    EXPECT_EQ(connections(), 0);
    clock.advance(1ms);
    ASSERT_TRUE(answerWithState(0, stateObject(QStringLiteral("s-1"))));
    // A successful connection resets the count, so a later drop starts again from the shortest
    // delay.
    EXPECT_EQ(s.attempts(), 0);
}

TEST_F(AssistantSocketEdges, FramesUpToTwoMebibytesKeepTheConnectionLargerOnesDropIt)
{
    AssistantSocket &s = makePlain();
    s.start();
    ASSERT_TRUE(answerWithState(0, stateObject(QStringLiteral("s-1"))));
    FakeWebSocketConnection *c = connection(0);

    // The connection takes up to the limit; the decoder ignores frames over its own smaller
    // limit, and the connection goes on.
    const QString limit = frame(stateObject(QStringLiteral("s-2")));
    // Trailing spaces are valid JSON whitespace, so the padding changes the size and not the
    // content. The text is plain ASCII, so characters and bytes agree and the frame is exactly as
    // long as the limit.
    c->sendText(limit + QString(AssistantSocket::maximumIncomingMessage - limit.size(), QLatin1Char(' ')));
    c->sendText(frame(stateObject(QStringLiteral("s-3"))));
    // Frames arrive in order, so seeing s-3 means the full-size frame before it has already been
    // dealt with on this same connection.
    ASSERT_TRUE(waitUntil([&] { return s.state().sessionKey == QStringLiteral("s-3"); }));
    EXPECT_EQ(s.state().connection, AssistantConnection::connected);
    EXPECT_EQ(s.attempts(), 0);
    EXPECT_EQ(connections(), 1);

    const QString over = frame(stateObject(QStringLiteral("s-4")));
    // One character more than the limit ends the connection.
    c->sendText(over + QString(AssistantSocket::maximumIncomingMessage + 1 - over.size(), QLatin1Char(' ')));
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    // The oversized frame was not applied, and the drop itself does not clear the session already
    // known.
    EXPECT_EQ(s.state().sessionKey, "s-3");
    EXPECT_EQ(s.state().connection, AssistantConnection::reconnecting);
}

TEST_F(AssistantSocketEdges, FramesOfAStoppedConnectionChangeNothingAndAStartAfterStopBeginsAfresh)
{
    AssistantSocket &s = makePlain();
    s.start();
    ASSERT_TRUE(answerWithState(0, stateObject(QStringLiteral("s-1"))));
    FakeWebSocketConnection *old = connection(0);
    // The drop leaves a retry pending, so the stop below has both an old connection and a timer to
    // deal with.
    old->abort();
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    int events = 0;
    // Set after the first state frame, so the count covers just what arrives from here on.
    s.onEvent = [&](const AssistantServerEvent &) { ++events; };
    s.stop();
    old->sendText(frame(stateObject(QStringLiteral("s-old"))));
    settle();
    EXPECT_EQ(s.state(), AssistantConversationState{});
    EXPECT_EQ(events, 0);

    // The pending retry died with the stop; a new start connects at once with a fresh count.
    clock.advance(1s);
    settle();
    // One second is past the 500 ms retry delay, so a surviving retry would have made a second
    // connection. The 1 is the aborted connection, still in the list.
    EXPECT_EQ(connections(), 1);
    s.start();
    EXPECT_EQ(s.state().connection, AssistantConnection::connecting);
    EXPECT_EQ(s.attempts(), 0);
    ASSERT_TRUE(answerWithState(1, stateObject(QStringLiteral("s-1"))));
}

TEST_F(AssistantSocketEdges, ARefreshCloseBeforeAnyStateFrameIsAnOrdinaryDrop)
{
    AssistantSocket &s = makePlain();
    s.start();
    FakeWebSocketConnection *c = connection(0);
    ASSERT_TRUE(c);
    ASSERT_TRUE(waitUntil([&] { return !c->receivedText().isEmpty(); }));
    // The connection is 45 s old by the virtual clock when the refresh close comes. Without a
    // state frame its age earns no special treatment.
    clock.advance(45s);
    c->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Refresh session"));
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    settle();
    // The drop counted as a failed attempt and waits for its retry. The clock is not moved again,
    // so an immediate reconnect would show up as a second connection.
    EXPECT_EQ(connections(), 1);
}

TEST_F(AssistantSocketEdges, EventsReachTheModelAfterTheStateChanged)
{
    AssistantSocket &s = makePlain();
    std::optional<QString> seenSession;
    // Reads the state from inside the callback. If the event were reported before the state was
    // updated, s-9 would not be seen here.
    s.onEvent = [&](const AssistantServerEvent &) { seenSession = s.state().sessionKey; };
    s.start();
    ASSERT_TRUE(answerWithState(0, stateObject(QStringLiteral("s-9"))));
    EXPECT_EQ(seenSession, "s-9");
}

TEST_F(AssistantSocketEdges, QuestionAnswersTravelAsArraysPerQuestion)
{
    AssistantSocket &s = makePlain();
    s.start();
    ASSERT_TRUE(answerWithState(0, stateObject(QStringLiteral("s-1"), true, questionDecision)));
    // A copy, because the state it comes from changes as soon as an answer is sent.
    const TerminalDecision decision = s.state().decisions.first();
    // "dev" is not among the offered options, so the answer is refused with false.
    EXPECT_FALSE(s.answer(decision, DecisionAnswer{QMap<QString, QStringList>{{QStringLiteral("branch"), {QStringLiteral("dev")}}}, std::nullopt}));
    ASSERT_TRUE(s.answer(decision, DecisionAnswer{QMap<QString, QStringList>{{QStringLiteral("branch"), {QStringLiteral("main")}}}, std::nullopt}));
    FakeWebSocketConnection *c = connection(0);
    // The auth frame and one answer make two, so the refused answer put nothing on the wire.
    ASSERT_TRUE(waitUntil([&] { return c->receivedText().size() == 2; }));
    const QJsonObject sent = QJsonDocument::fromJson(c->receivedText()[1].toUtf8()).object();
    // A single choice still travels as an array under its question id.
    EXPECT_EQ(sent, (QJsonObject{{QStringLiteral("type"), QStringLiteral("decision_response")},
                                 {QStringLiteral("provider"), QStringLiteral("claude")},
                                 {QStringLiteral("sessionId"), QStringLiteral("s-1")},
                                 {QStringLiteral("decisionId"), QStringLiteral("q1")},
                                 {QStringLiteral("answers"), QJsonObject{{QStringLiteral("branch"), QJsonArray{QStringLiteral("main")}}}}}));
    EXPECT_TRUE(s.state().answeringDecisions.contains(QStringLiteral("q1")));

    // A decision error from the server confirms receipt: a later drop reports nothing more.
    c->sendText(frame(QJsonObject{{QStringLiteral("type"), QStringLiteral("decision_error")},
                                  {QStringLiteral("decisionId"), QStringLiteral("q1")},
                                  {QStringLiteral("message"), QStringLiteral("The session moved on.")}}));
    ASSERT_TRUE(waitUntil([&] { return !s.state().answeringDecisions.contains(QStringLiteral("q1")); }));
    const auto shown = s.state().decisionErrors.value(QStringLiteral("q1"));
    c->abort();
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    EXPECT_EQ(clock.pendingTimers(), 1); // the retry only, no answer check
    // Twenty virtual seconds give a leftover answer check time to run; it would replace or add to
    // the error kept in shown.
    clock.advance(20s);
    EXPECT_EQ(s.state().decisionErrors.value(QStringLiteral("q1")), shown);
}

TEST_F(AssistantSocketEdges, AStopConfirmedByTheServerEndsTheWatchdog)
{
    AssistantSocket &s = makePlain();
    s.start();
    // The state is busy, so there is a running request to cancel.
    ASSERT_TRUE(answerWithState(0, stateObject(QStringLiteral("s-1"), true)));
    ASSERT_TRUE(s.cancel());
    // The connection is up, so no retry is pending and the one timer is the watchdog for the stop.
    EXPECT_EQ(clock.pendingTimers(), 1);
    // The same session reporting busy as false is the confirmation: it clears stopping and must
    // also remove the timer, or a stop error could appear later.
    connection(0)->sendText(frame(stateObject(QStringLiteral("s-1"), false)));
    ASSERT_TRUE(waitUntil([&] { return !s.state().stopping; }));
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(20s);
    EXPECT_FALSE(s.state().stopError);
}

TEST_F(AssistantSocketEdges, WaitingForASession)
{
    AssistantSocket &s = makePlain();
    s.start();
    ASSERT_TRUE(answerWithState(0, stateObject(QStringLiteral("s-1"))));
    connection(0)->abort();
    ASSERT_TRUE(waitUntil([&] { return s.attempts() == 1; }));
    // The key outlives the drop, and the wait below depends on that.
    ASSERT_EQ(s.state().sessionKey, "s-1");

    // Not connected: the key alone decides, once the deadline has passed (within one poll).
    std::optional<bool> result;
    auto waiting = keep(s.waitForSession(QStringLiteral("s-1"), 1s), &result);
    // Steps of 450, 549 and 151 ms reach 450, 999 and 1150 ms. At 999 ms the 1 s deadline has not
    // passed, so there is no answer although the key already matches. 1150 ms leaves 150 ms for
    // the next poll to notice the deadline.
    clock.advance(450ms);
    EXPECT_FALSE(result);
    clock.advance(549ms);
    EXPECT_FALSE(result);
    clock.advance(151ms);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);

    // A cancelled wait ends early with false.
    CancelSource cancel;
    std::optional<bool> cancelled;
    // Session s-2 never appears and the deadline is 12 s away. The clock is not moved after the
    // cancel, so the cancel itself has to end the wait.
    auto stopped = keep(s.waitForSession(QStringLiteral("s-2"), 12s, cancel.token()), &cancelled);
    clock.advance(300ms);
    cancel.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }));
    EXPECT_FALSE(*cancelled);
}
