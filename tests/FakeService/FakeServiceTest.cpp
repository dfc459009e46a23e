/*
 * Drives an in-process HTTP and WebSocket server with real Qt network clients, then does the same
 * to the stand-alone server program in a child process. A fixture test registers its routes first,
 * sends a request, and checks both ends: what the client received and what the service recorded.
 * Client replies arrive through the test thread's event loop, so a check on one comes after a wait
 * that runs that loop. Scripted delays follow the virtual clock and pass only when a test advances
 * it, while the five-second limits are real time.
 */
#include "FakeService.h"

#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace std::chrono_literals;

namespace marl {
namespace {

// Every test gets a new fixture, so routes, recorded requests and connection indexes start empty
// and no test depends on another having run.
class FakeServiceTest : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests can build URLs
    // from the service without checking that it has a port.
    void SetUp() override { ASSERT_TRUE(service.listen()); }

    // Starts a request; the reply is owned by the test's access manager.
    QNetworkReply *start(const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body = {},
                         QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        QNetworkRequest request(service.url(pathAndQuery));
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        // Only a GET without a body takes the plain call. Other verbs go out as custom requests,
        // with an empty body where none was given, as in the DELETE test.
        return body.isEmpty() && verb == "GET" ? nam.get(request) : nam.sendCustomRequest(request, verb, body);
    }

    // True means the reply ended, not that it succeeded: failed replies emit finished as well, so
    // callers check the status or error themselves. The early return matters because the signal
    // fires once, and a spy made after it would wait out the full five seconds.
    static bool finish(QNetworkReply *reply)
    {
        if (reply->isFinished())
            return true;
        QSignalSpy spy(reply, &QNetworkReply::finished);
        return spy.wait(5000);
    }

    // Gives 0 when no HTTP status ever arrived, because an unset attribute converts to 0. The
    // dropped-connection test relies on this.
    static int status(QNetworkReply *reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Must stay above the service, which is constructed with it: members are built in this order
    // and destroyed in reverse, so the clock outlives its user.
    VirtualClock clock;
    FakeService service{clock};
    // Declared last and so destroyed first, taking its replies with it while the service still
    // exists.
    QNetworkAccessManager nam;
};

TEST_F(FakeServiceTest, AnswersRoutesAndRecordsRequests)
{
    // The braces take one path segment, whatever it holds. The handler reads the header in lower
    // case although the client sends it as X-Client, so the echoed value also shows that lookup
    // ignores case.
    service.route("POST", QStringLiteral("/v1/things/{id}"), [](const RecordedRequest &r) {
        return FakeResponse::json(QJsonObject{{QStringLiteral("echo"), QString::fromUtf8(r.body)}}, 201)
            .withHeader("X-Seen", r.header("x-client"));
    });

    // The encoded slash and space make the raw and decoded paths differ, and the query keys are
    // out of alphabetical order so that any sorting would show.
    QNetworkReply *reply = start("POST", QStringLiteral("/v1/things/a%2Fb%20c?z=1&a=%C3%A9"), "hello",
                                 {{"X-Client", "marl"}, {"Content-Type", "text/plain"}});
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(status(reply), 201);
    EXPECT_EQ(reply->rawHeader("X-Seen"), "marl");
    EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("echo")).toString(), QStringLiteral("hello"));

    ASSERT_EQ(service.requests().size(), 1);
    const RecordedRequest &r = service.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.rawPath, "/v1/things/a%2Fb%20c");
    // Once decoded, the slash inside the id looks like a separator. Only rawPath still tells the
    // one segment "a%2Fb%20c" from two.
    EXPECT_EQ(r.path, QStringLiteral("/v1/things/a/b c"));
    EXPECT_EQ(r.queryValue(QStringLiteral("a")), QStringLiteral("é"));
    EXPECT_EQ(r.query.toString(QUrl::FullyEncoded), QStringLiteral("z=1&a=%C3%A9"));
    EXPECT_EQ(r.header("X-CLIENT"), "marl");
    EXPECT_EQ(r.body, "hello");
    EXPECT_FALSE(r.webSocket);
    // Counting takes a pattern as well as a plain path, and the verb's case does not matter:
    // "post" finds the recorded POST.
    EXPECT_EQ(service.requestCount("post", QStringLiteral("/v1/things/*")), 1);
    EXPECT_EQ(service.requestCount("GET", QStringLiteral("/v1/things/*")), 0);
}

TEST_F(FakeServiceTest, UnmatchedRequestsGetANotFoundErrorBody)
{
    QNetworkReply *reply = start("DELETE", QStringLiteral("/nothing/here"));
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(status(reply), 404);
    const QJsonObject error = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("error")).toObject();
    EXPECT_EQ(error.value(QStringLiteral("code")).toString(), QStringLiteral("not_found"));
    // A request that no route answers is still recorded, so tests can count calls they never set
    // up.
    EXPECT_EQ(service.requestCount("DELETE", QStringLiteral("/nothing/here")), 1);
}

TEST_F(FakeServiceTest, NewestRouteWinsAndSequencesRepeatTheirLast)
{
    service.route("GET", QStringLiteral("/v1/x"), FakeResponse::text("old"));
    service.route("*", QStringLiteral("/v1/*"), FakeResponse::text("any"));
    // Registered last, so it is asked before both the older exact route and the wildcard. Four
    // requests walk it as one, 503, last, last: the final entry keeps answering once the list is
    // used up.
    service.routeSequence("GET", QStringLiteral("/v1/x"), {FakeResponse::text("one"), FakeResponse::error(503, {}, {}), FakeResponse::text("last")});

    QStringList bodies;
    for (int i = 0; i < 4; ++i) {
        QNetworkReply *reply = start("GET", QStringLiteral("/v1/x"));
        ASSERT_TRUE(finish(reply));
        // Four characters are enough to tell the answers apart: the error's JSON body is cut to
        // its opening, while "one" and "last" fit whole.
        bodies << QString::number(status(reply)) + QLatin1Char(':') + QString::fromUtf8(reply->readAll()).left(4);
    }
    EXPECT_EQ(bodies, (QStringList{QStringLiteral("200:one"), QStringLiteral("503:{\"er"), QStringLiteral("200:last"), QStringLiteral("200:last")}));

    // Removes both registrations of this verb and pattern, the sequence and the older "old" route.
    // That is why the wildcard answers next and not "old".
    service.unroute("GET", QStringLiteral("/v1/x"));
    QNetworkReply *reply = start("GET", QStringLiteral("/v1/x"));
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(reply->readAll(), "any");
}

TEST(FakeServiceMatching, PatternsCompareDecodedSegments)
{
    struct Case {
        const char *pattern;
        const char *path;
        bool expected;
    };
    // Paths are split at literal slashes before decoding: "a%2Fb" is one segment and fits {id},
    // while "a/b" is two and does not. A closing star takes any number of remaining segments, and
    // a trailing slash counts as a difference.
    const Case cases[] = {
        {"/v1/me", "/v1/me", true},
        {"/v1/me", "/v1/me/", false},
        {"/v1/me", "/v1/mex", false},
        {"/v1/devices/{id}", "/v1/devices/abc", true},
        {"/v1/devices/{id}", "/v1/devices/a%2Fb", true},
        {"/v1/devices/{id}", "/v1/devices/a/b", false},
        {"/v1/devices/{id}/mode", "/v1/devices/x/mode", true},
        {"/v1/a b", "/v1/a%20b", true},
        {"/v1/*", "/v1/anything/at/all", true},
        {"/v1/*", "/v2/x", false},
        {"*", "/whatever", true},
        {"/*", "/whatever/else", true},
    };
    // The pattern is passed as decoded text and the path as the raw bytes of a request line, so
    // "/v1/a b" has to meet "/v1/a%20b".
    for (const Case &c : cases)
        EXPECT_EQ(FakeService::matches(QString::fromUtf8(c.pattern), c.path), c.expected) << c.pattern << " ~ " << c.path;
}

TEST_F(FakeServiceTest, DelayedRepliesWaitForTheInjectedClock)
{
    service.route("GET", QStringLiteral("/slow"), FakeResponse::text("late").after(30s));
    QNetworkReply *reply = start("GET", QStringLiteral("/slow"));
    // The request has to arrive before the clock moves, because the 30 seconds count from its
    // arrival. Advancing earlier would use up time that the delay never sees.
    ASSERT_TRUE(service.waitForRequests(1));
    EXPECT_EQ(service.pendingResponses(), 1);

    clock.advance(29s);
    // Lets a reply sent too early reach the client. Without this pass the next check would hold
    // even if the service had already answered.
    QCoreApplication::processEvents();
    EXPECT_FALSE(reply->isFinished());

    // 29 s and 1 s make exactly 30 s, so a reply is due at its instant and not only after it.
    clock.advance(1s);
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(reply->readAll(), "late");
    EXPECT_EQ(service.pendingResponses(), 0);
}

TEST_F(FakeServiceTest, DroppedAndTruncatedRepliesFailOnTheClient)
{
    service.route("GET", QStringLiteral("/drop"), FakeResponse::dropped());
    // The client is promised 1000 bytes and the connection ends after 10, which it must report as
    // an error and not as a short but complete body.
    service.route("GET", QStringLiteral("/cut"), FakeResponse::truncated(FakeResponse::text(QByteArray(1000, 'x')), 10));

    QNetworkReply *dropped = start("GET", QStringLiteral("/drop"));
    ASSERT_TRUE(finish(dropped));
    EXPECT_NE(dropped->error(), QNetworkReply::NoError);
    EXPECT_EQ(status(dropped), 0);

    QNetworkReply *cut = start("GET", QStringLiteral("/cut"));
    ASSERT_TRUE(finish(cut));
    EXPECT_NE(cut->error(), QNetworkReply::NoError);
    // Asks only for less than the full body, since how much of the cut part the client hands out
    // is not the point here.
    EXPECT_LT(cut->readAll().size(), 1000);
}

TEST_F(FakeServiceTest, StreamsServerSentEventsAndStaysOpenWhenAsked)
{
    FakeEvent second = FakeEvent::message("line one\nline two", "delta");
    second.id = "7";
    second.delay = 5s;
    // The final true keeps the stream open after its scripted events, so the test can push more
    // and decide when it ends.
    service.route("GET", QStringLiteral("/events"),
                  FakeResponse::eventStream({FakeEvent::json(QJsonObject{{QStringLiteral("n"), 1}}), second}, true));

    QNetworkReply *reply = start("GET", QStringLiteral("/events"));
    QByteArray received;
    // Each read drains the reply, so the pieces are gathered here. Events may arrive split or
    // joined, and only the collected bytes can be compared.
    QObject::connect(reply, &QIODevice::readyRead, reply, [&] { received += reply->readAll(); });
    // The stream exists only once the service has handled the request, so lastStream is asked
    // after this wait.
    ASSERT_TRUE(service.waitForRequests(1));
    ASSERT_NE(service.lastStream(), nullptr);
    FakeEventStream *stream = service.lastStream();
    QSignalSpy written(stream, &FakeEventStream::eventWritten);
    // The first event has no delay and goes out with the response, while the second waits for five
    // virtual seconds.
    EXPECT_EQ(stream->eventsSent(), 1);

    clock.advance(5s);
    EXPECT_EQ(stream->eventsSent(), 2);
    stream->send(FakeEvent::message("pushed"));
    // Raw bytes are written as they are, so this text has to bring the blank line that ends an
    // event.
    stream->sendRaw("data: raw\n\n");
    // Each event ends in one blank line, so four of them mean all four events arrived. The
    // two-line message adds none, because its line break becomes a second data line.
    QTRY_COMPARE_WITH_TIMEOUT(received.count("\n\n"), 4, 5000);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("text/event-stream"));
    EXPECT_EQ(received, "data: {\"n\":1}\n\n"
                        "event: delta\nid: 7\ndata: line one\ndata: line two\n\n"
                        "data: pushed\n\n"
                        "data: raw\n\n");
    EXPECT_FALSE(reply->isFinished());

    // A close by the service is a normal end for the client: the reply finishes without an error,
    // unlike the cut reply above.
    stream->close();
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_FALSE(stream->isOpen());
}

TEST_F(FakeServiceTest, StreamEndsAfterItsEventsUnlessKeptOpen)
{
    // Without the keep-open argument the service ends the response after the last event, so the
    // reply finishes with no clock step or close call.
    service.route("GET", QStringLiteral("/events"), FakeResponse::eventStream({FakeEvent::message("a"), FakeEvent::message("b")}));
    QNetworkReply *reply = start("GET", QStringLiteral("/events"));
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(reply->readAll(), "data: a\n\ndata: b\n\n");
}

TEST_F(FakeServiceTest, WebSocketScriptsRunPerConnectionOnBothPorts)
{
    // Runs once for each accepted connection. The callbacks it installs stay with that connection
    // and answer its later messages.
    service.onWebSocket(QStringLiteral("/socket/{name}"), [](FakeWebSocketConnection &c) {
        c.sendText(QStringLiteral("hello %1").arg(c.index()));
        c.onText([](FakeWebSocketConnection &self, const QString &text) {
            if (text == QLatin1String("bye"))
                self.close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("done"));
            else
                self.sendText(text.toUpper());
        });
        c.onBinary([](FakeWebSocketConnection &self, const QByteArray &data) { self.sendBinary(data + data); });
    });

    // Both rounds use the same service, so connection indexes carry on across ports: the HTTP port
    // gets 0 and the separate WebSocket port gets 1.
    for (const bool ownPort : {false, true}) {
        SCOPED_TRACE(ownPort ? "own port" : "http port");
        QWebSocket client;
        QStringList texts;
        QList<QByteArray> binaries;
        QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &t) { texts << t; });
        QObject::connect(&client, &QWebSocket::binaryMessageReceived, [&](const QByteArray &b) { binaries << b; });
        QNetworkRequest request(service.webSocketUrl(QStringLiteral("/socket/a?token=t1"), ownPort));
        request.setRawHeader("Authorization", "Bearer abc");
        client.open(request);
        // The greeting proves that the socket is open. Messages sent before that point would be
        // lost.
        QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 1, 5000);
        client.sendTextMessage(QStringLiteral("ping é"));
        // The length is given because the data starts with a zero byte, at which a plain string
        // literal would end.
        client.sendBinaryMessage(QByteArray("\x00\x01", 2));
        QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(binaries.size(), 1, 5000);
        EXPECT_EQ(texts, (QStringList{QStringLiteral("hello %1").arg(ownPort ? 1 : 0), QStringLiteral("PING É")}));
        EXPECT_EQ(binaries.first(), QByteArray("\x00\x01\x00\x01", 4));

        // Watching starts before "bye" is sent, so the disconnect cannot slip past the spy.
        QSignalSpy closed(&client, &QWebSocket::disconnected);
        client.sendTextMessage(QStringLiteral("bye"));
        ASSERT_TRUE(closed.wait(5000));
        EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    }

    // Closed connections stay in this list in the order they opened, so their messages and
    // handshakes can be read afterwards.
    const auto connections = service.webSocketConnections();
    ASSERT_EQ(connections.size(), 2);
    EXPECT_EQ(connections.at(0)->receivedText(), (QStringList{QStringLiteral("ping é"), QStringLiteral("bye")}));
    // This is the connection from the second round, which shows that the separate port records
    // path, query and headers just as the HTTP port does.
    const RecordedRequest &handshake = connections.at(1)->handshake();
    EXPECT_TRUE(handshake.webSocket);
    EXPECT_EQ(handshake.path, QStringLiteral("/socket/a"));
    EXPECT_EQ(handshake.queryValue(QStringLiteral("token")), QStringLiteral("t1"));
    EXPECT_EQ(handshake.header("authorization"), "Bearer abc");
    EXPECT_EQ(service.requestCount("GET", QStringLiteral("/socket/a")), 2);
}

TEST_F(FakeServiceTest, WebSocketsToUnknownPathsCloseAndRefusedHandshakesFail)
{
    QWebSocket stray;
    QSignalSpy strayClosed(&stray, &QWebSocket::disconnected);
    stray.open(service.webSocketUrl(QStringLiteral("/nowhere")));
    ASSERT_TRUE(strayClosed.wait(5000));
    // The client can only read a close code after a completed handshake, so an unknown path is
    // accepted first and then closed, not refused.
    EXPECT_EQ(stray.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    service.onWebSocket(QStringLiteral("/ok"), [](FakeWebSocketConnection &c) { c.sendText(QStringLiteral("in")); });
    // Refuses just the next handshake. The second socket below uses the same path and port and
    // gets in.
    service.refuseWebSocketHandshakes(1);
    QWebSocket refused;
    QSignalSpy errors(&refused, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    QSignalSpy connected(&refused, &QWebSocket::connected);
    refused.open(service.webSocketUrl(QStringLiteral("/ok"), true));
    // Waits for both the closed state and the error signal, as neither alone shows that the
    // attempt is over and was reported.
    QTRY_VERIFY_WITH_TIMEOUT(refused.state() == QAbstractSocket::UnconnectedState && !errors.isEmpty(), 5000);
    EXPECT_TRUE(connected.isEmpty());

    QWebSocket accepted;
    QSignalSpy acceptedText(&accepted, &QWebSocket::textMessageReceived);
    accepted.open(service.webSocketUrl(QStringLiteral("/ok"), true));
    ASSERT_TRUE(acceptedText.wait(5000));
}

QString devServiceProgram()
{
    return qEnvironmentVariable("MARL_BUILD_DIR") + QStringLiteral("/tests/bin/marl-dev-service");
}

// Starts the development service on a free port; its address once it says it listens (empty when
// it does not).
QUrl startDevService(QProcess &process, const QStringList &flags = {})
{
    // Keeps the address line on standard output apart from standard error, which the printing test
    // reads as a whole.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 has the system pick a free port, so parallel runs do not collide. The real number is
    // known only from the printed line.
    process.start(devServiceProgram(), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + flags);
    if (!process.waitForStarted(5000))
        return {};
    QByteArray line;
    // The line may come in pieces, so reading goes on until a line break. It gives up when five
    // seconds pass without output or the process ends.
    while (!line.contains('\n') && process.waitForReadyRead(5000))
        line += process.readAllStandardOutput();
    if (!line.startsWith("marl-dev-service listening on http://127.0.0.1:"))
        return {};
    return QUrl(QString::fromUtf8(line.mid(line.indexOf("http://")).trimmed()));
}

TEST(DevServiceProcess, RunsStandaloneAndAnswersHealth)
{
    QProcess process;
    const QUrl base = startDevService(process);
    ASSERT_FALSE(base.isEmpty()) << devServiceProgram().toStdString();

    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(base.resolved(QUrl(QStringLiteral("/health"))))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));

    QProcess bad;
    // 99999 is above 65535, the highest port number, so the program must exit by itself with code
    // 2 and not start serving.
    bad.start(devServiceProgram(), {QStringLiteral("--port"), QStringLiteral("99999")});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 2);
}

// What a developer's terminal shows while Marl works against the service: nothing for routine
// requests or for an assistant socket the service has no route for (it closes it), every request's
// line only when asked for, and never a warning of the service's own making.
TEST(DevServiceProcess, PrintsNothingRoutineUnlessAskedTo)
{
    struct Case {
        const char *name;
        QStringList flags;
        QStringList expected;
    };
    // The socket's line reads GET because a WebSocket handshake is an HTTP GET. The lines are
    // expected in the order the requests are made.
    const Case cases[] = {
        {"quiet", {}, {}},
        {"every request", {QStringLiteral("--print-requests")},
         {QStringLiteral("GET /health"), QStringLiteral("GET /v1/mac/socket"), QStringLiteral("GET /health")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        const QUrl base = startDevService(process, c.flags);
        ASSERT_FALSE(base.isEmpty()) << devServiceProgram().toStdString();

        QNetworkAccessManager nam;
        const auto health = [&] {
            std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(base.resolved(QUrl(QStringLiteral("/health"))))));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            EXPECT_TRUE(finished.wait(5000));
        };
        health();
        QWebSocket socket;
        QSignalSpy closed(&socket, &QWebSocket::disconnected);
        QUrl socketUrl = base.resolved(QUrl(QStringLiteral("/v1/mac/socket")));
        // The resolved address keeps the http scheme of the base, while a WebSocket client needs
        // ws.
        socketUrl.setScheme(QStringLiteral("ws"));
        socket.open(socketUrl);
        ASSERT_TRUE(closed.wait(5000));
        EXPECT_EQ(socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        // Answered after everything the socket left queued in the service.
        health();

        process.terminate();
        // Standard error is read only after the process has ended, so a late line cannot be
        // missed.
        ASSERT_TRUE(process.waitForFinished(5000));
        const QString printed = QString::fromLocal8Bit(process.readAllStandardError());
        // The whole output has to match, so a single extra line, warnings included, fails either
        // case. Joined text makes the difference readable in the failure message.
        EXPECT_EQ(printed.split(u'\n', Qt::SkipEmptyParts).join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

} // namespace
} // namespace marl
