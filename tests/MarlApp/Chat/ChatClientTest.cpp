/*
 * Runs the chat client's real HTTP requests against a fake service on a local address and checks
 * both sides: what the caller gets back and what the service recorded. A typical test registers a
 * route, runs a client coroutine to its end, then reads the result and the last request.
 * Registering the same route again replaces its reply, so one test can step through several. The
 * service and the backend share one virtual clock, so a time-out test has to start its call first,
 * wait until the service has it, and then advance the clock.
 */
#include "Chat/MarlChatClient.h"
#include "ChatTestSupport.h"
#include "Environment/BackendClient.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>

using namespace std::chrono_literals;

namespace marl {
namespace {

// An id in the shape the client accepts. Something like "thread-1" is refused before a request is
// made, so tests that expect traffic need a full id such as this one.
const QString thread = QStringLiteral("7d444840-9dc0-11d1-b245-5ffdce74fad2");
const QString taskId = QStringLiteral("5b9f3c2e-1d4a-4c7b-9e0f-123456789abc");

// The smallest thread page the client can read, {"data":{"threads":[...]}}. The envelope matters:
// a reply with "threads" at the top level is reported as unreadable.
QJsonObject page(QJsonArray threads = {})
{
    return QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("threads"), threads}}}};
}

// Turns each piece into one event of raw bytes, so a test decides exactly where the stream is cut.
// A piece need not be a whole line or a whole event. The list is taken by value, so moving its
// elements out does not touch the caller's copy.
FakeResponse rawStream(QList<QByteArray> pieces, QByteArray contentType = "text/event-stream")
{
    QList<FakeEvent> events;
    for (QByteArray &piece : pieces) {
        FakeEvent e;
        e.raw = std::move(piece);
        events.append(e);
    }
    FakeResponse r = FakeResponse::eventStream(events);
    r.headers.append({"Content-Type", contentType});
    return r;
}

class ChatClientTest : public ::testing::Test {
protected:
    // The environment is built in a lambda that runs during initialisation, because the base URL
    // comes from a service that must already be listening. Members are initialised in the order
    // they are declared, so service and listening have to stay above backend.
    ChatClientTest()
        : backend([this] {
              AppEnvironment env;
              env.apiBaseURL = service.baseUrl();
              return env;
          }(),
                  credentials, nam, QStringLiteral("2.0.1"), clock),
          client(backend)
    {
    }
    // The check sits here because an ASSERT returns from its function, which a constructor does
    // not allow. A fatal failure in SetUp also keeps the test body from running without a service.
    void SetUp() override { ASSERT_TRUE(listening); }

    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        // Runs the event loop until the task ends. The virtual clock does not move meanwhile, so
        // this suits calls that need no time to pass; the time-out tests hold on to their task and
        // advance the clock before waiting.
        return QCoro::waitFor(std::move(task));
    }

    // Streams a reply and collects the event types that reached the receiver.
    Result<> stream(QStringList &received)
    {
        // The callback may hold received by reference because run returns after the stream has
        // ended. Types are appended and the list is not cleared, so a second call with the same
        // list adds to the first one's.
        return run(client.stream(thread, MarlChatSend::make(QStringLiteral("hi"), std::nullopt, std::nullopt, std::nullopt,
                                                            clock.now(), QTimeZone::utc()),
                                 [&received](const MarlChatEvent &e) { received.append(e.type); }));
    }

    // The query as it went over the wire, still percent-encoded; a decoded form would hide whether
    // a plus sign was escaped. Needs at least one recorded request.
    QString query() const { return service.requests().last().query.toString(QUrl::FullyEncoded); }

    // Declared first because the service and the backend are both built with it. Destruction runs
    // in reverse, so the client and the backend go before the service and the clock they use.
    VirtualClock clock;
    FakeService service{clock};
    // Starting the service is an initialiser so that it happens before backend is constructed and
    // asks for the address.
    bool listening = service.listen();
    test::ChatCredentials credentials;
    QNetworkAccessManager nam;
    BackendClient backend;
    MarlChatClient client;
};

// Compares whole query strings, so the order of the parameters is checked as well as their values.
TEST_F(ChatClientTest, QueriesKeepTheirOrderAndArriveAsTyped)
{
    service.route("GET", QStringLiteral("/v1/chat/threads/page"), FakeResponse::json(page()));
    service.route("GET", QStringLiteral("/v1/chat/threads/{id}/messages"), FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonArray{}}}));
    ASSERT_TRUE(run(client.threads(std::nullopt)));
    EXPECT_EQ(query(), QStringLiteral("limit=30"));
    ASSERT_TRUE(run(client.threads(QStringLiteral("c+1"))));
    // A bare plus sign in a query is commonly read as a space, so the cursor "c+1" has to travel
    // as c%2B1 to come back unchanged.
    EXPECT_EQ(query(), QStringLiteral("limit=30&cursor=c%2B1"));
    ASSERT_TRUE(run(client.searchThreads(QStringLiteral("C++ & more"), std::nullopt)));
    EXPECT_EQ(query(), QStringLiteral("limit=30&q=C%2B%2B%20%26%20more"));
    EXPECT_EQ(service.requests().last().queryValue(QStringLiteral("q")), QStringLiteral("C++ & more"));
    ASSERT_TRUE(run(client.messages(thread, 57)));
    EXPECT_EQ(query(), QStringLiteral("newest=true&limit=200&beforeSeq=57"));
    const RecordedRequest r = service.requests().last();
    EXPECT_EQ(r.rawPath, "/v1/chat/threads/" + thread.toLatin1() + "/messages");
    EXPECT_EQ(r.header("Authorization"), "Bearer t1");
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("X-Marl-Client"), "marl-mac/2.0.1");

    const int before = int(service.requests().size());
    // The last id begins with a valid one and then goes on, which shows that the whole text has to
    // fit and not just its start.
    for (const char *bad : {"thread-1", "", "7d444840-9dc0-11d1-b245-5ffdce74fad2/../x"}) {
        const auto refused = run(client.messages(QString::fromLatin1(bad), std::nullopt));
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().message(), QStringLiteral("This chat could not be opened.")) << bad;
    }
    // The count has not moved, so the three ids were refused before anything was sent.
    EXPECT_EQ(service.requests().size(), before);
}

TEST_F(ChatClientTest, FailedRepliesInTheChatsWords)
{
    // This route answers 401 to every request, so the retry fails as well and the error reaches
    // the caller.
    service.route("GET", QStringLiteral("/v1/chat/threads/page"), FakeResponse::error(401, QStringLiteral("expired"), {}));
    const auto twice = run(client.threads(std::nullopt));
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), Error(BackendError{401, QStringLiteral("expired"), QStringLiteral("Your Marl sign-in expired. Sign in again.")}));
    // The first request and one retry. The retry carries the token t2 where the first call of a
    // test carries t1, so the credentials were renewed in between, and a second 401 ends the
    // attempt.
    EXPECT_EQ(service.requestCount("GET", QStringLiteral("/v1/chat/threads/page")), 2);
    EXPECT_EQ(service.requests().last().header("Authorization"), "Bearer t2");

    // For this code the client uses its own sentence, and the service's message "x" is not shown.
    service.route("GET", QStringLiteral("/v1/chat/threads/page"),
                  FakeResponse::error(403, QStringLiteral("account_deletion_in_progress"), QStringLiteral("x")));
    EXPECT_EQ(run(client.threads(std::nullopt)).error(),
              Error(BackendError{403, QStringLiteral("account_deletion_in_progress"), QStringLiteral("This account cannot open this chat.")}));

    // Valid JSON of the wrong shape: threads is a number here, and the next reply lacks the data
    // envelope. Both must end as an unreadable reply and not as an empty list.
    service.route("GET", QStringLiteral("/v1/chat/threads/page"), FakeResponse::text("{\"data\": {\"threads\": 3}}", 200, "application/json"));
    EXPECT_EQ(run(client.threads(std::nullopt)).error().message(), BackendClient::unreadableReply);
    service.route("GET", QStringLiteral("/v1/chat/threads/page"), FakeResponse::json(QJsonObject{{QStringLiteral("threads"), QJsonArray{}}}));
    EXPECT_EQ(run(client.threads(std::nullopt)).error().message(), BackendClient::unreadableReply);
    // A connection lost without a reply has no HTTP status, so the error carries status 0 and the
    // code "network".
    service.route("GET", QStringLiteral("/v1/chat/threads/page"), FakeResponse::dropped());
    EXPECT_EQ(run(client.threads(std::nullopt)).error(),
              Error(BackendError{0, QStringLiteral("network"), QStringLiteral("Could not reach Marl. Check your connection.")}));
}

TEST_F(ChatClientTest, NotesAndTaskControls)
{
    // Two kinds of 404, told apart by the code in the body: the id "gone" gets note_not_found, and
    // any other id gets a message without a code.
    service.route("GET", QStringLiteral("/v1/intents/notes/item"), [](const RecordedRequest &r) {
        if (r.queryValue(QStringLiteral("id")) == QLatin1String("gone"))
            return FakeResponse::error(404, QStringLiteral("note_not_found"), QStringLiteral("x"));
        return FakeResponse::error(404, QString(), QStringLiteral("That note is somewhere else."));
    });
    const auto gone = run(client.readNote(QStringLiteral("gone")));
    // The result has two layers. A note that no longer exists is a successful read with an empty
    // optional, so the call succeeds while the value inside is missing.
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
    // A 404 without the note_not_found code stays an error and keeps the service's own words.
    EXPECT_EQ(run(client.readNote(QStringLiteral("a b/c"))).error().message(), QStringLiteral("That note is somewhere else."));
    EXPECT_EQ(service.requests().last().query.toString(QUrl::FullyEncoded), QStringLiteral("id=a%20b%2Fc"));
    EXPECT_EQ(run(client.readNote(QString())).error().message(), QStringLiteral("This note could not be opened."));

    const MarlComputerTaskReference task{QStringLiteral("computer_task"), taskId, QStringLiteral("marl")};
    const int before = int(service.requests().size());
    using Choice = MarlComputerTaskAction::Choice;
    // Approval ids are checked before sending: one here contains a space and the other is 129
    // characters long. The plain "ap-1" further down goes through.
    for (const QString &id : {QStringLiteral("ap 1"), QString(129, QLatin1Char('a'))})
        EXPECT_EQ(run(client.controlTask(task, MarlComputerTaskAction::decision(id, Choice::approve))).error().message(),
                  QStringLiteral("This task control is not available."));
    // The task id and the action are fine here; the provider alone makes the client refuse.
    EXPECT_EQ(run(client.controlTask({task.kind, taskId, QStringLiteral("codex")}, MarlComputerTaskAction::cancel())).error().message(),
              QStringLiteral("This task control is not available."));
    EXPECT_EQ(service.requests().size(), before);

    // The request itself succeeds, but ok is false. The client must not take the arrival of a
    // reply for a confirmation.
    service.route("POST", QStringLiteral("/v1/chat/computer-tasks/{id}/{action}"),
                  FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("ok"), false}}}}));
    EXPECT_EQ(run(client.controlTask(task, MarlComputerTaskAction::decision(QStringLiteral("ap-1"), Choice::deny))).error().message(),
              QStringLiteral("The task control was not confirmed. Refresh its status."));
    const RecordedRequest posted = service.requests().last();
    EXPECT_EQ(posted.rawPath, "/v1/chat/computer-tasks/" + taskId.toLatin1() + "/decision");
    // Comparing the whole object shows that the approval id and the choice are sent and nothing
    // else.
    EXPECT_EQ(posted.json().object(), (QJsonObject{{QStringLiteral("approvalId"), QStringLiteral("ap-1")}, {QStringLiteral("choice"), QStringLiteral("deny")}}));
    EXPECT_EQ(posted.header("Content-Type"), "application/json");
}

// A delta event whose line, without its ending, is `bytes` long.
QByteArray delta(qsizetype bytes)
{
    const QByteArray head = "data: {\"type\":\"delta\",\"text\":\"";
    const QByteArray tail = "\"}";
    // The head is 30 bytes and the tail 2, so delta(450000) holds 449,968 letters and the line
    // comes to 450,000 bytes before its line break. bytes must be at least 32 for the length to
    // come out right.
    return head + QByteArray(bytes - head.size() - tail.size(), 'a') + tail + "\n";
}

// First one valid reply cut in awkward places, then a line exactly at the size limit, then the
// replies that must fail.
TEST_F(ChatClientTest, StreamsCutAtAwkwardBytes)
{
    // The cuts fall between a CR and its LF and inside the word "delta". The comment line and the
    // event and id fields are skipped, and "data:" works without a space after it. The delta that
    // follows done must not reach the receiver, so three types arrive.
    service.route("POST", QStringLiteral("/v1/chat/threads/{id}/messages"),
                  rawStream({": keep-alive\r\n", "event: message\r\nid: 1\r\n", "data: {\"type\":\"start\",\"lane\":\"answer\"}\r",
                             "\ndata: {\"type\":\"del", "ta\",\"text\":\"Hi\"}\n\n", "data:{\"type\":\"done\"}\n", "data: {\"type\":\"delta\"}\n"},
                            "text/event-stream; charset=utf-8"));
    QStringList received;
    ASSERT_TRUE(stream(received));
    EXPECT_EQ(received, (QStringList{"start", "delta", "done"}));
    // Copied before the second stream starts, so the header and body checks below look at the
    // first request and not at the latest one.
    const RecordedRequest r = service.requests().last();
    service.route("POST", QStringLiteral("/v1/chat/threads/{id}/messages"), rawStream({delta(450000), "data: {\"type\":\"done\"}\n"}));
    QStringList atTheLimit;
    ASSERT_TRUE(stream(atTheLimit));
    EXPECT_EQ(atTheLimit, (QStringList{"delta", "done"}));
    EXPECT_EQ(r.header("Accept"), "text/event-stream");
    EXPECT_EQ(r.json().object().value(u"text").toString(), QStringLiteral("hi"));

    // received lists the event types that must have been delivered before the failure, so a case
    // checks that earlier text is kept as well as the final message.
    struct Case {
        const char *name;
        FakeResponse response;
        QStringList received;
        QString error;
    };
    // An error event and a start in the edit lane end the stream without being passed on, which is
    // why their lists are empty. The wrong type case sends a "done" as plain JSON: the content
    // type decides before the body can count as an event. In the unending line, six pieces of
    // 100,000 spaces pass the limit before any line break arrives.
    const Case cases[] = {
        {"error event", rawStream({"data: {\"type\":\"delta\",\"text\":\"a\"}\n", "data: {\"type\":\"error\",\"message\":\"Quota reached.\"}\n"}),
         {"delta"}, QStringLiteral("Quota reached.")},
        {"error without a message", rawStream({"data: {\"type\":\"error\"}\n"}), {}, QStringLiteral("Marl could not finish this reply.")},
        {"edit lane", rawStream({"data: {\"type\":\"start\",\"lane\":\"edit\"}\n"}), {}, QStringLiteral("Open this reply in the Marl phone app.")},
        {"no done", rawStream({"data: {\"type\":\"delta\",\"text\":\"a\"}\n"}), {"delta"},
         QStringLiteral("The reply was interrupted. Refresh this chat before sending again.")},
        {"undecodable line", rawStream({"data: {\"type\":\"delta\"}\n", "data: {oops}\n", "data: {\"type\":\"done\"}\n"}), {"delta"},
         BackendClient::unreadableReply},
        {"wrong type", FakeResponse::json(QJsonObject{{QStringLiteral("type"), QStringLiteral("done")}}), {},
         QStringLiteral("Marl returned an unreadable reply. Refresh this chat.")},
        // One event line may hold 450,000 bytes; past that the reply ends, with or without its line break.
        {"a line past the limit", rawStream({delta(450001), "data: {\"type\":\"done\"}\n"}), {}, QStringLiteral("Marl could not finish this reply.")},
        {"a line that never ends", rawStream(QList<QByteArray>(6, QByteArray(100000, ' ')) + QList<QByteArray>{"\ndata: {\"type\":\"done\"}\n"}), {},
         QStringLiteral("Marl could not finish this reply.")},
    };
    for (const Case &c : cases) {
        service.route("POST", QStringLiteral("/v1/chat/threads/{id}/messages"), c.response);
        QStringList got;
        const auto result = stream(got);
        // Stops the test on an unexpected success, because the next line reads the error and a
        // successful result has none.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message(), c.error) << c.name;
        EXPECT_EQ(got, c.received) << c.name;
    }
}

// A message sent and answered leaves nothing in the log; a refused one leaves its status.
TEST_F(ChatClientTest, OnlyARefusedStreamIsLogged)
{
    // Qt takes the message handler as a plain function pointer, so the lambda cannot capture
    // anything. A static list can be used without capturing it, but it outlives the test and
    // therefore has to be cleared first.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        logged.append(message);
    });
    service.route("POST", QStringLiteral("/v1/chat/threads/{id}/messages"),
                  rawStream({"data: {\"type\":\"delta\",\"text\":\"Hi\"}\n", "data: {\"type\":\"done\"}\n"}));
    QStringList received;
    const bool sent = bool(stream(received));
    // A copy taken between the two streams; without it the lines of the refused one would be
    // counted against the answered one.
    const QStringList afterSending = logged;
    service.route("POST", QStringLiteral("/v1/chat/threads/{id}/messages"), FakeResponse::error(503, {}, {}));
    const bool refused = !stream(received);
    // The handler belongs to the whole process, so it is put back before the checks. The outcomes
    // were kept in plain variables up to here so that no ASSERT could leave the test with the
    // handler still installed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(sent);
    EXPECT_EQ(afterSending, QStringList());
    EXPECT_TRUE(refused);
    EXPECT_EQ(logged.filter(QStringLiteral("Chat stream response: status=503")).size(), 1) << logged.join(u'\n').toStdString();
}

TEST_F(ChatClientTest, StreamRetriesOnceAndReadsOnlyTheStartOfAnErrorBody)
{
    // The first request gets the 401 and the second the stream, so the call succeeds only if the
    // client tries again by itself.
    service.routeSequence("POST", QStringLiteral("/v1/chat/threads/{id}/messages"),
                          {FakeResponse::error(401, {}, {}), rawStream({"data: {\"type\":\"done\"}\n"})});
    QStringList received;
    ASSERT_TRUE(stream(received));
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/v1/chat/threads/{id}/messages")), 2);
    // The retry sends the same bytes, so to the service it is the same message and not a second
    // one.
    EXPECT_EQ(service.requests().at(0).body, service.requests().at(1).body);

    // The code comes only after 20,000 bytes: read whole, the body would give it.
    const QByteArray body = "{\"pad\":\"" + QByteArray(20000, 'x') + "\",\"error\":{\"code\":\"boom\",\"message\":\"Boom.\"},\"more\":\""
                            + QByteArray(80000, 'y') + "\"}";
    ASSERT_GE(body.size(), 100000);
    // Shows that the body is well formed and that its code can be found when it is read whole. The
    // missing code below therefore comes from reading just the beginning.
    ASSERT_EQ(BackendErrorBody::decode(body)->code, QStringLiteral("boom"));
    service.route("POST", QStringLiteral("/v1/chat/threads/{id}/messages"), FakeResponse::text(body, 500, "application/json"));
    const auto failed = stream(received);
    ASSERT_FALSE(failed);
    // Cut short, the body yields neither code nor message, so the code is empty and the general
    // sentence for a failed request is used.
    EXPECT_EQ(failed.error(), Error(BackendError{500, std::nullopt, QStringLiteral("Marl could not complete that request. Try again.")}));
}

TEST_F(ChatClientTest, IdleAndWholeTransferTimeOutsOnTheClock)
{
    // A JSON read may wait 20 s for its first bytes; a note read only 15.
    service.route("GET", QStringLiteral("/v1/chat/threads/page"), FakeResponse::json(page()).after(20s));
    service.route("GET", QStringLiteral("/v1/intents/notes/item"), FakeResponse::json(page()).after(20s));
    // Kept as a running task and not awaited yet, because the reply is due 20 s later on a clock
    // that this same function has to advance.
    auto slow = client.threads(std::nullopt);
    // The request must have arrived before the clock moves; otherwise the 20 s delay would start
    // counting after the advance and the reply would not come.
    ASSERT_TRUE(service.waitForRequests(1));
    clock.advance(20s);
    EXPECT_TRUE(QCoro::waitFor(std::move(slow)));
    auto note = client.readNote(QStringLiteral("n1"));
    ASSERT_TRUE(service.waitForRequests(2));
    // 16 s lies past the note limit of 15 s and before the reply is due at 20 s, so the time-out
    // is what ends the call.
    clock.advance(16s);
    const auto late = QCoro::waitFor(std::move(note));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().backend()->code, QStringLiteral("timeout"));

    // A stream that goes quiet for 25 s ends.
    FakeResponse quiet = FakeResponse::eventStream({}, true);
    service.route("POST", QStringLiteral("/v1/chat/threads/{id}/messages"), quiet);
    QStringList received;
    const auto body = MarlChatSend::make(QStringLiteral("hi"), std::nullopt, std::nullopt, std::nullopt, clock.now(), QTimeZone::utc());
    auto idle = client.stream(thread, body, [&received](const MarlChatEvent &e) { received.append(e.type); });
    // Waits until the service has the stream open, so that the silence measured next is the
    // stream's and not the connection's.
    ASSERT_TRUE(test::spinUntil([&] { return !service.streams().isEmpty(); }));
    // The two steps add up to 24 + 1 = 25 s without a byte, which reaches the idle limit.
    clock.advance(24s);
    clock.advance(1s);
    const auto idled = QCoro::waitFor(std::move(idle));
    ASSERT_FALSE(idled);
    EXPECT_EQ(idled.error(), Error(BackendError{0, QStringLiteral("timeout"), QStringLiteral("Could not reach Marl. Check your connection.")}));

    // One that speaks every 24 s is cut at 660 s all the same.
    QList<FakeEvent> slowEvents;
    // 40 events 24 s apart would take 960 s, well past the 660 s limit. Each gap is shorter than
    // the 25 s idle limit, so silence cannot be what ends this stream.
    for (int i = 0; i < 40; ++i) {
        FakeEvent e = FakeEvent::json(QJsonObject{{QStringLiteral("type"), QStringLiteral("delta")}, {QStringLiteral("text"), QStringLiteral("a")}});
        e.delay = 24s;
        slowEvents.append(e);
    }
    service.route("POST", QStringLiteral("/v1/chat/threads/{id}/messages"), FakeResponse::eventStream(slowEvents));
    received.clear();
    // The service still lists the stream from the idle case, so the wait below looks for a higher
    // count and not for a list that is merely not empty.
    const qsizetype streams = service.streams().size();
    auto longStream = client.stream(thread, body, [&received](const MarlChatEvent &e) { received.append(e.type); });
    ASSERT_TRUE(test::spinUntil([&] { return service.streams().size() > streams; }));
    for (int i = 1; i <= 27; ++i) {
        clock.advance(24s);
        // Each event has to arrive before the clock moves on. Two steps in a row without that
        // would look like 48 s of silence and set off the idle limit instead.
        ASSERT_TRUE(test::spinUntil([&] { return received.size() == i; })) << i;
    }
    // 27 steps have brought the stream to 648 s. This one goes to 672 s and passes 660 on the way,
    // so the stream is cut before the 28th event, due at 672 s, and 27 deltas remain.
    clock.advance(24s);
    const auto cut = QCoro::waitFor(std::move(longStream));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().backend()->code, QStringLiteral("timeout"));
    EXPECT_EQ(received.size(), 27);
}

} // namespace
} // namespace marl
