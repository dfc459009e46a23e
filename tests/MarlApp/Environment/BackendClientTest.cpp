/*
 * Runs BackendClient against local HTTP servers and compares what goes over the wire, and what
 * comes back, with the expected values. A typical test sets routes on the fake service, runs a
 * client coroutine to its end and then reads the recorded requests. Tokens come from
 * FakeCredentials, which also notes what it was asked, so a test can show that a call stopped
 * before sending. Time-outs follow a virtual clock that moves only when a test advances it. The
 * decoders and the sentence table are static and are also tested without a request.
 */
#include "Environment/BackendClient.h"
#include "FakeService.h"
#include "Meetings/Meeting.h"
#include "Models/AssistantConversationState.h"
#include "Models/DecisionAnswer.h"
#include "Models/MacSession.h"
#include "Models/MacSnapshot.h"
#include "Models/PendingDecision.h"
#include "Models/SnapshotDecodingError.h"
#include "Runtime/VirtualClock.h"
#include "StallingHttpServer.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;

namespace marl {
namespace {

// Hands out "t1", and "t2" once a refused credential is retried.
class FakeCredentials final : public CredentialSource {
public:
    // Checks run in a fixed order: a set failure wins over a wrong owner, which wins over a
    // cancelled retry. The token depends only on whether a retry is asked for.
    QCoro::Task<Result<Credential>> credential(std::optional<quint64> retrying, std::optional<QString> owner) override
    {
        // Recorded before any early return, so an empty list proves the client never asked.
        calls.append({retrying, owner});
        if (failure)
            co_return fail(*failure);
        if (owner && *owner != signedIn)
            co_return failCancelled();
        if (retrying && cancelRetry)
            co_return failCancelled();
        // The 7 marks which credential was handed out; the client must pass it back as `retrying`
        // after a 401.
        co_return Credential{retrying ? QStringLiteral("t2") : QStringLiteral("t1"), 7};
    }
    // One entry for each request for a credential, in call order: first the number being retried,
    // then the owner.
    QList<std::pair<std::optional<quint64>, std::optional<QString>>> calls;
    std::optional<Error> failure;
    // Calls that name another owner are cancelled; calls without an owner skip that check.
    QString signedIn = QStringLiteral("user-1");
    bool cancelRetry = false;
};

// Holds what a client needs to run. The clients keep working against these members, so a test must
// not let a client or a running task outlive the fixture.
class BackendClientTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without a
    // listening service.
    void SetUp() override { ASSERT_TRUE(service.listen()); }

    // A given base must contain %1, which is filled with the service's port; an empty base means
    // the service's own address.
    BackendClient client(const QString &base = {})
    {
        AppEnvironment env;
        env.apiBaseURL = base.isEmpty() ? service.baseUrl() : QUrl(base.arg(service.port()));
        return BackendClient(env, credentials, nam, QStringLiteral("1.4.2"), clock);
    }

    // Blocks in an event loop until the task ends. The virtual clock stands still meanwhile, so a
    // task that waits for a time-out must have the clock advanced first.
    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }

    // Must stay above the service, which is built from it: members are constructed in the order of
    // declaration.
    VirtualClock clock;
    FakeService service{clock};
    FakeCredentials credentials;
    QNetworkAccessManager nam;
};

TEST_F(BackendClientTest, SendsTheEnvelope)
{
    // One catch-all route for any method and path, since this test looks at the requests and
    // hardly at the replies.
    service.route("*", QStringLiteral("/*"), FakeResponse::json(QJsonObject{{QStringLiteral("ok"), true}}));
    const auto c = client();
    // The caller's headers overlap the client's own on purpose: Accept may be replaced, whatever
    // its case, but Content-Type may not when there is a JSON body.
    const auto body = run(c.send(QStringLiteral("POST"), QStringLiteral("Mac/Sessions"),
                                 {{QStringLiteral("b"), QStringLiteral("1")}, {QStringLiteral("a"), QStringLiteral("x+y &=")}},
                                 QJsonObject{{QStringLiteral("n"), 1}},
                                 {{QStringLiteral("Content-Type"), QStringLiteral("text/plain")},
                                  {QStringLiteral("accept"), QStringLiteral("text/csv")},
                                  {QStringLiteral("X-Extra"), QStringLiteral("yes")}}));
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, "{\"ok\":true}");
    const RecordedRequest r = service.requests().last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.rawPath, "/v1/Mac/Sessions");
    // The query is sorted by name, so "a" precedes "b" although it was given second. The plus sign
    // is escaped as %2B because form decoding would turn a bare one into a space.
    EXPECT_EQ(r.query.toString(QUrl::FullyEncoded), QStringLiteral("a=x%2By%20%26%3D&b=1"));
    EXPECT_EQ(r.header("Authorization"), "Bearer t1");
    EXPECT_EQ(r.header("Accept"), "text/csv");
    EXPECT_EQ(r.header("X-Marl-Client"), "marl-mac/1.4.2");
    EXPECT_EQ(r.header("X-Extra"), "yes");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, "{\"n\":1}");

    // Without a body there must be no Content-Type, and without query items not even a bare "?".
    ASSERT_TRUE(run(c.send(QStringLiteral("GET"), QStringLiteral("profile"))).has_value());
    const RecordedRequest plain = service.requests().last();
    EXPECT_FALSE(plain.hasHeader("Content-Type"));
    EXPECT_EQ(plain.header("Accept"), "application/json");
    EXPECT_TRUE(plain.query.isEmpty());
    EXPECT_FALSE(plain.rawPath.contains('?'));

    // Trailing slashes on the base are dropped: "/api//" and "x" give "/api/v1/x", while a path in
    // the base is kept.
    ASSERT_TRUE(run(client(QStringLiteral("http://127.0.0.1:%1/api//")).send(QStringLiteral("GET"), QStringLiteral("x"))));
    EXPECT_EQ(service.requests().last().rawPath, "/api/v1/x");
}

TEST_F(BackendClientTest, RefusesBadPathsBeforeAskingForACredential)
{
    const auto c = client();
    // Escapes of unreserved characters would reach the service decoded, "%2e%2e" as a dot segment.
    for (const char *path : {"", "mac sessions", "mac/sessions?x=1", "a/../b", "a..b", "a%2", "a%zz/b", "caf\u00e9",
                             "mac/%2e%2e/profile", "mac/%2E%2e/profile", "mac/.%2e/profile", "mac/%2e/profile",
                             "%41/x", "mac/%7e", "mac/%5F", "mac/%2d", "mac/%30"}) {
        // No route is set because nothing may arrive. "a..b" is refused too, although its two dots
        // are not a whole segment.
        const auto result = run(c.send(QStringLiteral("GET"), QString::fromUtf8(path)));
        ASSERT_FALSE(result.has_value()) << path;
        EXPECT_EQ(result.error(), Error::user(QStringLiteral("Invalid request."))) << path;
    }
    // The path check comes before the credential, so a bad path can't cause a token refresh.
    EXPECT_TRUE(credentials.calls.isEmpty());
    EXPECT_TRUE(service.requests().isEmpty());
    // An escaped space is fine, since a space is not an unreserved character and has no plain form
    // in a path.
    EXPECT_TRUE(BackendClient::isValidPath(QStringLiteral("mac/devices/a%20b")));
}

TEST_F(BackendClientTest, SendsAnEscapedPathAsGiven)
{
    service.route("*", QStringLiteral("/*"), FakeResponse::json(QJsonObject{}));
    const auto c = client();
    // Escapes must be neither decoded nor escaped again: %2F would become a separator in the first
    // case, and %25 would turn into %2525 in the second.
    for (const char *path : {"mac/devices/a%20b%2Fc", "mac/x%25y", "mac/%E2%9C%93", "mac/%3a%2b"}) {
        ASSERT_TRUE(run(c.send(QStringLiteral("GET"), QString::fromLatin1(path))).has_value()) << path;
        // Both sides are lowered because only the escapes matter here, not the case of their hex
        // digits, as in "%3a".
        EXPECT_EQ(service.requests().last().rawPath.toLower(), "/v1/" + QByteArray(path).toLower()) << path;
    }
}

TEST_F(BackendClientTest, BuildsPathsFromEncodedSegments)
{
    // A slash inside a segment becomes %2F, so an identifier can't add a level to the path. The
    // characters ~ _ . and - stay plain, which the path check demands.
    EXPECT_EQ(BackendClient::path({QStringLiteral("mac"), QStringLiteral("a b/c"), QStringLiteral("x~y_z.-")}).value(),
              QStringLiteral("mac/a%20b%2Fc/x~y_z.-"));
    EXPECT_EQ(BackendClient::path({QStringLiteral("%")}).value(), QStringLiteral("%25"));
    // An empty segment or a dot segment would change which resource the path names, and escaping
    // can't help because dots are unreserved. The whole path is refused instead.
    for (const char *bad : {"", ".", ".."})
        EXPECT_FALSE(BackendClient::path({QStringLiteral("mac"), QString::fromUtf8(bad)}).has_value()) << bad;
    // Letters of other scripts are kept, and then refused by the path check.
    const auto foreign = BackendClient::path({QStringLiteral("caf\u00e9")});
    // Success here doesn't mean that the path can be sent; send still makes its own check.
    ASSERT_TRUE(foreign.has_value());
    EXPECT_FALSE(BackendClient::isValidPath(*foreign));
}

TEST_F(BackendClientTest, RetriesOnceAfterA401WithAForcedRefresh)
{
    // The first call gets a 401 and the second a success, so the body "second" can only come from
    // a retry.
    service.routeSequence("GET", QStringLiteral("/v1/x"), {FakeResponse::error(401, {}, {}), FakeResponse::text("second")});
    const auto c = client();
    const auto body = run(c.send(QStringLiteral("GET"), QStringLiteral("x")));
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, "second");
    ASSERT_EQ(service.requests().size(), 2);
    EXPECT_EQ(service.requests().at(1).header("Authorization"), "Bearer t2");
    ASSERT_EQ(credentials.calls.size(), 2);
    // The refused credential's number comes back, which tells the source that this very credential
    // failed and a new one is needed.
    EXPECT_EQ(credentials.calls.at(1).first, 7u);

    // This route refuses every attempt, so a client that retried without limit would never finish.
    service.route("GET", QStringLiteral("/v1/y"), FakeResponse::error(401, QStringLiteral("expired"), {}));
    service.clearRequests();
    const auto twice = run(c.send(QStringLiteral("GET"), QStringLiteral("y")));
    ASSERT_FALSE(twice.has_value());
    // The error keeps the service's code "expired", but the sentence is the client's own for a
    // 401.
    EXPECT_EQ(twice.error(), Error(BackendError{401, QStringLiteral("expired"), QStringLiteral("Your Marl sign-in expired. Sign in again.")}));
    EXPECT_EQ(service.requests().size(), 2);

    // Signed out between the two attempts: the retry is dropped quietly.
    credentials.cancelRetry = true;
    service.clearRequests();
    const auto dropped = run(c.send(QStringLiteral("GET"), QStringLiteral("y")));
    ASSERT_FALSE(dropped.has_value());
    EXPECT_TRUE(dropped.error().isCancelled());
    // Only the first attempt went out: the source cancelled the second before a token existed to
    // send.
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(BackendClientTest, OwnerGuardAndCredentialFailuresSendNothing)
{
    const auto c = client();
    // The fake is signed in as "user-1", so a call made for "user-2" ends as cancelled, not as an
    // error to show the user.
    const auto other = run(c.send(QStringLiteral("GET"), QStringLiteral("x"), {}, std::nullopt, {}, 15s, QStringLiteral("user-2")));
    ASSERT_FALSE(other.has_value());
    EXPECT_TRUE(other.error().isCancelled());
    // A failure from the credential source reaches the caller unchanged.
    credentials.failure = Error::user(QStringLiteral("Sign in to Marl first."));
    const auto none = run(c.send(QStringLiteral("GET"), QStringLiteral("x")));
    EXPECT_EQ(none.error(), Error::user(QStringLiteral("Sign in to Marl first.")));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(BackendClientTest, StatusesBecomeTheUsersSentences)
{
    // A 204 is a success with an empty body, not a missing reply.
    service.route("GET", QStringLiteral("/v1/empty"), FakeResponse::empty(204));
    // The known code decides the sentence, so the service's own message "x" is not shown.
    service.route("GET", QStringLiteral("/v1/busy"), FakeResponse::error(500, QStringLiteral("terminal_busy"), QStringLiteral("x")));
    service.route("GET", QStringLiteral("/v1/forbidden"), FakeResponse::empty(403));
    // When the connection drops there is no HTTP status, so the error carries 0 and the code
    // "network".
    service.route("GET", QStringLiteral("/v1/drop"), FakeResponse::dropped());
    const auto c = client();
    const auto empty = run(c.send(QStringLiteral("GET"), QStringLiteral("empty")));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(run(c.send(QStringLiteral("GET"), QStringLiteral("busy"))).error(),
              Error(BackendError{500, QStringLiteral("terminal_busy"), QStringLiteral("Stop the current task before switching sessions.")}));
    EXPECT_EQ(run(c.send(QStringLiteral("GET"), QStringLiteral("forbidden"))).error(),
              Error(BackendError{403, std::nullopt, QStringLiteral("This Marl account cannot use computer connections.")}));
    EXPECT_EQ(run(c.send(QStringLiteral("GET"), QStringLiteral("drop"))).error(),
              Error(BackendError{0, QStringLiteral("network"), QStringLiteral("Could not reach Marl. Check your connection.")}));
}

TEST(BackendClientMessage, FollowsTheSentenceTable)
{
    // Leaves the message out unless a row needs one, so those rows depend on status and code
    // alone.
    const auto body = [](std::optional<QString> code, std::optional<QString> message = std::nullopt) {
        return std::optional<BackendErrorBody>(BackendErrorBody{std::move(code), std::move(message)});
    };
    struct Case {
        int status;
        std::optional<BackendErrorBody> body;
        QString expected;
    };
    const QString fallback = QStringLiteral("Marl could not complete that request. Try again.");
    // Order decides most overlaps: 429 and 401 win over any code shown with them, and 403 wins
    // over "terminal_busy" but not over the deletion codes. After that a known code picks the
    // sentence, then the service's own message is used as it stands, then the fallback. Codes
    // match by case, so "Terminal_Busy" is unknown and " spaced " is shown. A message of 299
    // characters passes, while one of 300, or an empty one, gives the fallback.
    const Case cases[] = {
        {429, body(QStringLiteral("terminal_busy")), QStringLiteral("Too many requests. Wait a moment, then try again.")},
        {403, body(QStringLiteral("deletion_in_progress")), QStringLiteral("Account deletion is in progress.")},
        {403, body(QStringLiteral("account_deletion_in_progress")), QStringLiteral("Account deletion is in progress.")},
        {403, body(QStringLiteral("terminal_busy")), QStringLiteral("This Marl account cannot use computer connections.")},
        {401, body(QStringLiteral("terminal_busy")), QStringLiteral("Your Marl sign-in expired. Sign in again.")},
        {0, body(QStringLiteral("terminal_offline")), QStringLiteral("This computer is offline right now.")},
        {409, body(QStringLiteral("terminal_project_unknown")), QStringLiteral("Start one session in this folder first, then Marl can open more there.")},
        {426, body(QStringLiteral("mac_update_required")), QStringLiteral("Update the Marl connector on this computer to continue.")},
        {503, body(QStringLiteral("relay_capacity")), QStringLiteral("Computer connections are busy. Try again shortly.")},
        {409, body(QStringLiteral("approval_missing")), QStringLiteral("This computer is no longer waiting for approval.")},
        {409, body(QStringLiteral("Terminal_Busy"), QStringLiteral(" spaced ")), QStringLiteral(" spaced ")},
        {500, body(std::nullopt, QString(299, QLatin1Char('x'))), QString(299, QLatin1Char('x'))},
        {500, body(std::nullopt, QString(300, QLatin1Char('x'))), fallback},
        {500, body(std::nullopt, QString()), fallback},
        {500, std::nullopt, fallback},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BackendClient::message(c.status, c.body), c.expected) << c.status;
}

TEST_F(BackendClientTest, TimesOutOnTheClock)
{
    // The reply is due at 20 s, after the client's 15 s limit, so only the time-out can end the
    // call at 15 s.
    service.route("GET", QStringLiteral("/v1/slow"), FakeResponse::text("late").after(20s));
    const auto c = client();
    // The task is kept and not awaited yet, because waiting here would block before the clock
    // could be moved.
    auto task = c.send(QStringLiteral("GET"), QStringLiteral("slow"), {}, std::nullopt, {}, 15s);
    // The clock may move only once the request is under way; moved earlier, the 15 s could be
    // spent before the time-out starts counting.
    ASSERT_TRUE(service.waitForRequests(1));
    clock.advance(15s);
    const auto result = QCoro::waitFor(std::move(task));
    ASSERT_FALSE(result.has_value());
    // The sentence is the same as for a dropped connection; only the code "timeout" tells the two
    // apart.
    EXPECT_EQ(result.error(), Error(BackendError{0, QStringLiteral("timeout"), QStringLiteral("Could not reach Marl. Check your connection.")}));
}

TEST_F(BackendClientTest, AReplyPastTheLimitIsCutOffNotHeld)
{
    const qint64 limit = BackendClient::defaultMaxReplyBytes;
    // One byte over the limit is refused and exactly the limit is accepted, so the two routes pin
    // the boundary from both sides.
    service.route("GET", QStringLiteral("/v1/big"), FakeResponse::text(QByteArray(limit + 1, 'x')));
    service.route("GET", QStringLiteral("/v1/fits"), FakeResponse::text(QByteArray(limit, 'y')));
    // Without a length in the head the body is cut off as it grows.
    service.route("GET", QStringLiteral("/v1/unannounced"),
                  FakeResponse::eventStream({FakeEvent::message(QByteArray(4000, 'z')), FakeEvent::message("more")}));
    const auto c = client();
    const Error tooLarge(BackendError{0, BackendClient::replyTooLarge, BackendClient::unreadableReply});
    BackendClient::Request big;
    big.path = QStringLiteral("big");
    const auto refused = run(c.exchange(big));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), tooLarge);
    // send must apply the same default limit as exchange, for a caller who never sets one.
    EXPECT_EQ(run(c.send(QStringLiteral("GET"), QStringLiteral("big"))).error(), tooLarge);
    BackendClient::Request fits;
    fits.path = QStringLiteral("fits");
    const auto whole = run(c.exchange(fits));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->body.size(), limit);
    // The copy lowers the limit to 1000, which the first event of 4000 bytes already passes.
    BackendClient::Request small = big;
    small.maxReplyBytes = 1000;
    small.path = QStringLiteral("unannounced");
    EXPECT_EQ(run(c.exchange(small)).error(), tooLarge);
}

TEST_F(BackendClientTest, ABurstPastTheLimitThatThenStallsIsCutOffAtOnce)
{
    // A trickle, then a burst past the limit, then nothing more on an open connection.
    test::StallingHttpServer stalling("HTTP/1.1 200 OK\r\nContent-Type: application/json", {"[", QByteArray(4000, ' ')});
    ASSERT_TRUE(stalling.listen());
    AppEnvironment env;
    // Built by hand because client() would fill in the port of the fake service, not of the
    // stalling one.
    env.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(stalling.port()));
    const BackendClient c(env, credentials, nam, QStringLiteral("1.4.2"), clock);
    BackendClient::Request request;
    request.path = QStringLiteral("burst");
    request.maxReplyBytes = 1000;
    auto task = c.exchange(request);
    // Waits in real time while the virtual clock stands still, so the client's time-out can't fire
    // and only the size limit can finish the task. The 20000 ms merely bound a failing run.
    const bool ended = QTest::qWaitFor([&] { return task.isReady(); }, 20000);
    clock.advance(10min); // ends what would otherwise wait for its time-out
    // Expects and doesn't assert, so the task is still run to its end below when this fails.
    EXPECT_TRUE(ended);
    EXPECT_EQ(run(std::move(task)).error(), Error(BackendError{0, BackendClient::replyTooLarge, BackendClient::unreadableReply}));
}

// Both lists are present but empty, which is enough for a snapshot to decode.
QJsonObject snapshotJson()
{
    return QJsonObject{{QStringLiteral("devices"), QJsonArray{}}, {QStringLiteral("sessions"), QJsonArray{}}};
}

TEST_F(BackendClientTest, DeviceAndDecisionRequests)
{
    // One reply serves the calls below until a later route replaces it for its own path. It is
    // wrapped in "data", which the decoder has to unwrap.
    service.route("*", QStringLiteral("/v1/mac/*"), FakeResponse::json(QJsonObject{{QStringLiteral("data"), snapshotJson()}}));
    const auto c = client();
    ASSERT_TRUE(run(c.snapshot()).has_value());
    ASSERT_TRUE(run(c.approve(QStringLiteral("mac 1"), true)).has_value());
    // The device id is escaped as one segment, so "mac 1" arrives as "mac%201".
    EXPECT_EQ(service.requests().last().rawPath, "/v1/mac/devices/mac%201/approval");
    EXPECT_EQ(service.requests().last().body, "{\"allow\":true}");
    ASSERT_TRUE(run(c.setConnection(QStringLiteral("m"), false)).has_value());
    EXPECT_EQ(service.requests().last().body, "{\"enabled\":false}");
    ASSERT_TRUE(run(c.removeDevice(QStringLiteral("m"))).has_value());
    EXPECT_EQ(service.requests().last().method, "DELETE");
    EXPECT_TRUE(service.requests().last().body.isEmpty());
    ASSERT_TRUE(run(c.archiveDevice(QStringLiteral("m"))).has_value());
    EXPECT_FALSE(service.requests().last().hasHeader("Content-Type"));
    // The id gets through the path building but fails the path check, so the call ends in an
    // error.
    EXPECT_FALSE(run(c.approve(QStringLiteral("caf\u00e9"), true)).has_value());

    PendingDecision decision;
    decision.deviceId = QStringLiteral("d");
    decision.provider = AssistantProvider::codex;
    decision.sessionId = QStringLiteral("s");
    decision.decision.id = QStringLiteral("q");
    // A free-text answer is sent as "choice", and "answers" is left out entirely instead of being
    // sent empty.
    ASSERT_TRUE(run(c.answer(decision, DecisionAnswer{std::nullopt, QStringLiteral("yes")})).has_value());
    const QJsonObject sent = service.requests().last().json().object();
    EXPECT_EQ(sent.value(u"choice").toString(), QStringLiteral("yes"));
    EXPECT_FALSE(sent.contains(u"answers"));
    EXPECT_EQ(sent.value(u"decisionId").toString(), QStringLiteral("q"));

    // For this call a 404 means that the service has no such feature, so it becomes a plain user
    // error with its own advice, not a BackendError.
    service.route("POST", QStringLiteral("/v1/mac/decisions/respond"), FakeResponse::error(404, {}, {}));
    EXPECT_EQ(run(c.answer(decision, DecisionAnswer{QMap<QString, QStringList>{{QStringLiteral("a"), {QStringLiteral("b")}}}, std::nullopt})).error(),
              Error::user(QStringLiteral("This service cannot answer this request yet. Answer it in the assistant's terminal.")));
    EXPECT_EQ(service.requests().last().json().object().value(u"answers").toObject().value(u"a").toArray().at(0).toString(),
              QStringLiteral("b"));

    // "devices" is a number here, so the reply arrives fine but can't be decoded, and the snapshot
    // reports its own decoding error.
    service.route("GET", QStringLiteral("/v1/mac/sessions"), FakeResponse::json(QJsonObject{{QStringLiteral("devices"), 1}}));
    EXPECT_EQ(run(c.snapshot()).error(), SnapshotDecodingError::error());
}

TEST_F(BackendClientTest, PairingCodesAndProfiles)
{
    // The code may sit inside "data" or at the top level; when "data" is not an object, as in the
    // third case, the top level is read.
    for (const char *good : {R"({"data":{"code":"042917"}})", R"({"code":"042917"})", R"({"data":"x","code":"042917"})"})
        EXPECT_EQ(BackendClient::decodePairingCode(good).value(), QStringLiteral("042917")) << good;
    // The code must be text of exactly six digits. As a number, "042917" would lose its leading
    // zero and become 42917.
    for (const char *bad : {R"({"code":42917})", R"({"code":"04291"})", R"({"code":"04291a"})", "[]", "x"})
        EXPECT_EQ(BackendClient::decodePairingCode(bad).error(),
                  Error::user(QStringLiteral("Marl could not create a secure link. Try again."))) << bad;

    service.route("POST", QStringLiteral("/v1/mac/pair/code"), FakeResponse::json(QJsonObject{{QStringLiteral("code"), QStringLiteral("123456")}}));
    const auto c = client();
    EXPECT_EQ(run(c.createPairingCode()).value(), QStringLiteral("123456"));
    // The call has nothing to say but still sends an empty JSON object, which is why it has a
    // Content-Type.
    EXPECT_EQ(service.requests().last().body, "{}");
    EXPECT_EQ(service.requests().last().header("Content-Type"), "application/json");

    // The result has two levels: the outer says whether the reply could be read, the inner whether
    // there is a profile. An empty object or a null is a good reply without a profile.
    EXPECT_EQ(BackendClient::decodeProfile("{}").value(), std::nullopt);
    EXPECT_EQ(BackendClient::decodeProfile(R"({"data":null})").value(), std::nullopt);
    const auto profile = BackendClient::decodeProfile(R"({"data":{"name":"Ann","avatarUrlExpiresAt":5}})");
    ASSERT_TRUE(profile.has_value() && profile->has_value());
    EXPECT_EQ((*profile)->name, QStringLiteral("Ann"));
    // A name of the wrong type is an error and must not pass for "no profile".
    EXPECT_FALSE(BackendClient::decodeProfile(R"({"data":{"name":3}})").has_value());
}

TEST_F(BackendClientTest, ReadsOneSession)
{
    // The session being asked for. The reply has to name the same device, provider and id, or it
    // is refused as belonging to another conversation.
    const MacSession session(QStringLiteral("s1"), QStringLiteral("d1"), AssistantProvider::codex, QStringLiteral("t"),
                             QString(), MacSessionState::ready, true, std::nullopt, std::nullopt, false, false, false);
    const auto read = [&](const QJsonObject &o) {
        return BackendClient::decodeSessionRead(QJsonDocument(o).toJson(), session);
    };
    const QJsonObject about{{QStringLiteral("deviceId"), QStringLiteral("d1")},
                            {QStringLiteral("provider"), QStringLiteral("codex")},
                            {QStringLiteral("id"), QStringLiteral("s1")}};
    // Leaves out the time on purpose, to show what a message without one gets.
    const auto message = [](const QString &id) {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("role"), QStringLiteral("user")},
                           {QStringLiteral("text"), QStringLiteral("hi")}};
    };
    QJsonArray messages;
    // 200 messages are the most a reply may hold; one more is tried further down.
    for (int i = 0; i < 200; ++i)
        messages.append(message(QString::number(i)));
    // "busy" as the number 1 counts as true.
    auto ok = read(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("session"), about},
                                                                     {QStringLiteral("messages"), messages},
                                                                     {QStringLiteral("busy"), 1}}}});
    ASSERT_TRUE(ok.has_value()) << ok.error().message().toStdString();
    EXPECT_EQ(ok->messages.size(), 200);
    EXPECT_TRUE(ok->busy);
    EXPECT_EQ(ok->sessionKey, session.conversationKey());
    // A message without a time gets a date in year 1, so it can't be mistaken for a recent one.
    EXPECT_EQ(ok->messages.first().at.date().year(), 1);

    const QString sentence = QStringLiteral("Marl could not read this session\u2019s messages.");
    QJsonArray tooMany = messages;
    // The 201st message has a new id, so the count alone must cause the refusal.
    tooMany.append(message(QStringLiteral("x")));
    EXPECT_EQ(read(QJsonObject{{QStringLiteral("session"), about}, {QStringLiteral("messages"), tooMany}}).error(), Error::user(sentence));
    QJsonObject otherProvider = about;
    // Device and id still match, so this shows that the provider is compared as well.
    otherProvider.insert(QStringLiteral("provider"), QStringLiteral("claude"));
    EXPECT_EQ(read(QJsonObject{{QStringLiteral("session"), otherProvider}, {QStringLiteral("messages"), QJsonArray{}}}).error(), Error::user(sentence));
    EXPECT_EQ(read(QJsonObject{{QStringLiteral("messages"), QJsonArray{}}}).error(), Error::user(sentence));
    // Two messages with the same id refuse the whole reply; neither is dropped to save the rest.
    EXPECT_EQ(read(QJsonObject{{QStringLiteral("session"), about}, {QStringLiteral("messages"), QJsonArray{message(QStringLiteral("a")), message(QStringLiteral("a"))}}}).error(),
              Error::user(sentence));
    // The text "true" is not converted: the session reads as not busy, yet the reply is still
    // accepted.
    auto textBusy = read(QJsonObject{{QStringLiteral("session"), about}, {QStringLiteral("messages"), QJsonArray{}}, {QStringLiteral("busy"), QStringLiteral("true")}});
    ASSERT_TRUE(textBusy.has_value());
    EXPECT_FALSE(textBusy->busy);

    // The route takes any three segments, so the path check below is what proves their order:
    // device, provider, session.
    service.route("GET", QStringLiteral("/v1/mac/sessions/{d}/{p}/{s}"),
                  FakeResponse::json(QJsonObject{{QStringLiteral("session"), about}, {QStringLiteral("messages"), QJsonArray{}}}));
    ASSERT_TRUE(run(client().readSession(session)).has_value());
    EXPECT_EQ(service.requests().last().rawPath, "/v1/mac/sessions/d1/codex/s1");
}

TEST_F(BackendClientTest, MeetingRequests)
{
    service.route("*", QStringLiteral("/v1/meetings/*"), FakeResponse::json(QJsonObject{}));
    const auto c = client();
    Meeting meeting = Meeting::create(QStringLiteral("m-1"), QDateTime(QDate(2025, 3, 4), QTime(9, 5), Qt::UTC), QStringLiteral("Sync"));
    meeting.duration = 61.5;
    // A start of 0 and the track `me` give the prefix "[0:00] You:" in the transcript sent below.
    meeting.lines = {MeetingLine{QStringLiteral("me-0-0"), MeetingTrack::me, 0, 1, QStringLiteral("Hello"), {}, {}}};
    ASSERT_TRUE(run(c.saveMeeting(meeting, QStringLiteral("user-1"))).has_value());
    RecordedRequest r = service.requests().last();
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.rawPath, "/v1/meetings/m-1");
    const QJsonObject body = r.json().object();
    // The start is sent as UTC text with whole seconds and a "Z".
    EXPECT_EQ(body.value(u"startedAt").toString(), QStringLiteral("2025-03-04T09:05:00Z"));
    EXPECT_EQ(body.value(u"duration").toDouble(), 61.5);
    EXPECT_EQ(body.value(u"transcript").toString(), QStringLiteral("[0:00] You: Hello"));
    // A meeting without notes has no "notes" key at all, so the service is not handed an empty
    // set.
    EXPECT_FALSE(body.contains(u"notes"));
    meeting.notes = MeetingNotes{QStringLiteral("s"), {}, {}, {}};
    ASSERT_TRUE(run(c.saveMeeting(meeting, QStringLiteral("user-1"))).has_value());
    EXPECT_EQ(service.requests().last().json().object().value(u"notes").toObject().value(u"decisions").toArray().size(), 0);

    const int before = int(service.requests().size());
    // The fake is signed in as "user-1", so this delete is cancelled before sending and the
    // request count must not change.
    EXPECT_TRUE(run(c.deleteMeeting(QStringLiteral("m-1"), QStringLiteral("user-2"))).error().isCancelled());
    EXPECT_EQ(service.requests().size(), before);

    service.route("POST", QStringLiteral("/v1/transcripts/batch"),
                  FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("words"),
                      QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("hi")}, {QStringLiteral("speaker"), 1}}}}}}}));
    // The two bytes 01 02 split into the six-bit groups 0, 16 and 8, which base64 writes as
    // "AQI=". The length is given because the bytes are binary data, not text.
    const auto words = run(c.transcribe(QStringLiteral("r1"), QByteArray("\x01\x02", 2), QStringLiteral("en"), {QStringLiteral("Marl")},
                                        std::nullopt, true));
    ASSERT_TRUE(words.has_value());
    // Fields that the reply leaves out stay unset and are not filled with zeros.
    EXPECT_EQ(*words, (QList<BackendClient::TranscriptWord>{{QStringLiteral("hi"), std::nullopt, std::nullopt, std::nullopt, 1}}));
    r = service.requests().last();
    EXPECT_EQ(r.header("X-Marl-Diarize"), "true");
    EXPECT_EQ(r.json().object().value(u"audio").toString(), QStringLiteral("AQI="));
    ASSERT_TRUE(run(c.transcribe(QStringLiteral("r2"), {}, QStringLiteral("en"), {}, std::nullopt, false)).has_value());
    // Without speaker separation the header is absent, not sent as "false".
    EXPECT_FALSE(service.requests().last().hasHeader("X-Marl-Diarize"));

    // A word needs its text; a start time alone refuses the reply.
    EXPECT_FALSE(BackendClient::decodeTranscription(R"({"data":{"words":[{"start":1}]}})").has_value());
    // The lists must be there even when they would be empty: this reply has no "decisions" and is
    // refused.
    EXPECT_FALSE(BackendClient::decodeMeetingNotes(R"({"data":{"summary":"s","keyPoints":[],"actionItems":[]}})").has_value());
    EXPECT_FALSE(BackendClient::decodeMeetingNotes(R"({"summary":"s"})").has_value());
    // "connected" is required too, so an empty calendar can't hide whether one is linked.
    EXPECT_FALSE(BackendClient::decodeMeetingCalendar(R"({"data":{"events":[]}})").has_value());
    // Start and end may differ in precision: one has milliseconds, the other whole seconds, and
    // both are read.
    const auto calendar = BackendClient::decodeMeetingCalendar(R"({"data":{"connected":true,"events":[
        {"id":"e","title":"T","start":"2025-03-04T09:00:00.123Z","end":"2025-03-04T10:00:00Z","attendees":[]}]}})");
    ASSERT_TRUE(calendar.has_value());
    EXPECT_EQ(calendar->events.size(), 1);
    // The start lacks the "T", the seconds and the zone. A single unreadable time refuses the
    // whole calendar; the event is not silently left out.
    EXPECT_FALSE(BackendClient::decodeMeetingCalendar(R"({"data":{"connected":true,"events":[
        {"id":"e","title":"T","start":"2025-03-04 09:00","end":"2025-03-04T10:00:00Z","attendees":[]}]}})").has_value());
}

} // namespace
} // namespace marl
