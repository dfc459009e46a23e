/*
 * Drives the application's sign-in, backend, workspace and socket clients, along with hand-built
 * HTTP requests, against a development service living in the test process. Most tests share a
 * fixture: a FakeService listens, a DevService answers through it, and AuthService and
 * BackendClient are pointed at its address. The usual path is to send an email code, read it from
 * the service, verify it, and then make client calls with the session that auth now holds. Tests
 * that need several sessions at once fetch raw tokens through a browser sign-in instead, leaving
 * auth's session alone. Tests about restarts, request records, the idle sample and the scratch
 * folder build their own objects.
 */
#include "Browser/UrlOpener.h"
#include "Connector/AssistantSocket.h"
#include "DevAssistant.h"
#include "DevChat.h"
#include "DevService.h"
#include "DevWorkspace.h"
#include "DevTimeline.h"
#include "Environment/AuthService.h"
#include "Environment/BackendClient.h"
#include "Environment/KeychainStore.h"
#include "Environment/WebSignIn.h"
#include "FakeService.h"
#include "Models/AssistantConversationState.h"
#include "Models/MacSnapshot.h"
#include "Models/PKCE.h"
#include "Secrets/FakeSecretStore.h"
#include "Workspace/WorkspaceAPI.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>

namespace marl {
namespace {

// The application's sign-in and service clients against the development service, end to end.
class DevServiceTest : public ::testing::Test {
protected:
    // The order matters: the address is read only once the service listens, and auth and client
    // are built only once env is filled in. A failed listen is fatal here, so GoogleTest skips the
    // test body instead of running it against no server.
    void SetUp() override
    {
        ASSERT_TRUE(service.listen());
        env.apiBaseURL = service.baseUrl();
        env.supabaseURL = service.baseUrl();
        env.supabaseKey = QStringLiteral("dev-anon-key");
        auth = std::make_unique<AuthService>(env, &keychain, &nam);
        client = std::make_unique<BackendClient>(env, *auth, nam, QStringLiteral("1.0.0"));
    }

    // Blocks the test until the coroutine finishes by spinning a local event loop. The service
    // lives on the same thread, so it needs that loop to read the request and answer; a plain
    // blocking wait would never end. The task is moved in because a QCoro task cannot be copied.
    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }

    // One request answered: its status and body.
    std::pair<int, QByteArray> send(QNetworkRequest request, const QByteArray &method, const QByteArray &body = {})
    {
        // The same key as env.supabaseKey, so these raw requests look like the ones the clients
        // send.
        request.setRawHeader("apikey", "dev-anon-key");
        // Redirects stay unfollowed because the sign-in redirect points at the app's own marl
        // scheme, which the network manager cannot load. The tests want the 302 and its Location
        // header themselves.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The caller owns a reply from the network manager, hence the unique_ptr. The spy is
        // attached before the event loop runs again, so the finished signal cannot slip past it. A
        // timeout is only an EXPECT, since an ASSERT cannot be used in a function that returns a
        // value.
        std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, method, body));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        EXPECT_TRUE(finished.wait(5000));
        // For a redirected GET the second half of the pair is the target address, not the body.
        // browserSession and the authorize checks rely on this.
        if (method == "GET" && reply->hasRawHeader("Location"))
            return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location")};
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }
    // A browser sign-in of the Google development user: the tokens of a new session.
    QJsonObject browserSession()
    {
        // The counter is raised first, so calls use verifier-1, verifier-2 and so on, and each
        // sign-in has its own challenge.
        const PKCEPair pkce = PKCE::pair(QStringLiteral("verifier-") + QString::number(++sessions));
        // auth only builds the authorize address here. The code is exchanged by hand below, so
        // auth neither stores this session nor replaces the one it may already hold.
        const QUrl callback(QString::fromUtf8(send(QNetworkRequest(auth->authorizationURL(OAuthProvider::google, pkce)), "GET").second));
        QUrl token = service.url(QStringLiteral("/auth/v1/token?grant_type=pkce"));
        // The code comes from the redirect's query, and the verifier is the one whose challenge
        // went out with the authorize request; the token endpoint needs the two to belong
        // together.
        const QJsonObject body{{QStringLiteral("auth_code"), QUrlQuery(callback).queryItemValue(QStringLiteral("code"))},
                               {QStringLiteral("code_verifier"), pkce.verifier}};
        return QJsonDocument::fromJson(send(QNetworkRequest(token), "POST", QJsonDocument(body).toJson()).second).object();
    }
    // Builds a request carrying the session's access token. An empty session object gives a bare
    // "Bearer " header, so a failed sign-in shows up later as a refused request.
    QNetworkRequest bearer(const QString &path, const QJsonObject &session)
    {
        QNetworkRequest request(service.url(path));
        request.setRawHeader("Authorization", "Bearer " + session.value(QStringLiteral("access_token")).toString().toUtf8());
        return request;
    }
    // The tests' probe for whether an access token still works: 200 while it is accepted, 401 once
    // it was replaced or its session ended.
    int userStatus(const QJsonObject &session) { return send(bearer(QStringLiteral("/auth/v1/user"), session), "GET").first; }
    int sessions = 0;

    // Declaration order is load-bearing, as members are built top to bottom and destroyed in
    // reverse. dev refers to service and its callback writes to printed, keychain refers to
    // secrets, auth uses keychain and nam, and client uses auth. Moving a member above one it
    // depends on would leave it with an object not yet built or already destroyed.
    FakeService service;
    QStringList printed;
    DevService dev{service, [this](const QString &line) { printed << line; }};
    QNetworkAccessManager nam;
    FakeSecretStore secrets;
    KeychainStore keychain{AuthService::sessionService, QStringLiteral("development"), secrets};
    AppEnvironment env;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<BackendClient> client;
};

// Walks one account through its whole life: refused without a session, signed in by code, served a
// snapshot, refreshed without the caller noticing, and signed out.
TEST_F(DevServiceTest, EmailCodeSignInThenTheSnapshotWithARefreshOnTheWay)
{
    EXPECT_TRUE(run(client->snapshot()).error() == Error::user(QStringLiteral("Sign in to Marl first.")));
    // The address is typed in mixed case but looked up in lower case on the next line, so both
    // spellings must lead to the same account.
    ASSERT_TRUE(run(auth->sendEmailCode(QStringLiteral("Dev@Example.com"))).has_value());
    const auto code = dev.lastCode(QStringLiteral("dev@example.com"));
    ASSERT_TRUE(code.has_value());
    EXPECT_TRUE(printed.contains(QStringLiteral("marl-dev-service: the sign-in code for dev@example.com is ") + *code));
    for (const QString &line : printed)
        EXPECT_FALSE(line.contains(QStringLiteral("dev-access-"))) << "tokens are never printed";

    // Picks a code sure to be wrong: 000000, or 111111 in the case where 000000 happens to be the
    // real one. The right code is accepted right after, so one failed attempt must not use it up.
    EXPECT_EQ(run(auth->verifyEmailCode(QStringLiteral("dev@example.com"), QStringLiteral("000000") == *code ? QStringLiteral("111111") : QStringLiteral("000000"))).error(),
              Error::user(QStringLiteral("That code didn't match or has expired. Request a new code.")));
    const auto user = run(auth->verifyEmailCode(QStringLiteral("dev@example.com"), *code));
    ASSERT_TRUE(user.has_value()) << user.error().message().toStdString();
    EXPECT_EQ(user->email, QStringLiteral("dev@example.com"));

    const auto snapshot = run(client->snapshot());
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message().toStdString();
    // The sample every fresh service starts with: one computer, three sessions and one open
    // decision. Other tests depend on these counts, so changing the sample means changing them
    // too.
    EXPECT_EQ(snapshot->devices.size(), 1);
    EXPECT_EQ(snapshot->sessions.size(), 3);
    EXPECT_EQ(snapshot->decisions.size(), 1);

    // The service stops taking the token: one refresh, one retry, and the reply.
    dev.expireAccessTokens();
    // The count is taken after the tokens expire and before the call. If it was 1, the refused
    // call must leave it at exactly 2: staying at 1 would mean no refresh, and 3 would mean a
    // second one.
    const int issued = dev.tokensIssued();
    const auto again = run(client->setConnection(QStringLiteral("dev-mac"), false));
    ASSERT_TRUE(again.has_value()) << again.error().message().toStdString();
    EXPECT_EQ(dev.tokensIssued(), issued + 1);
    // setConnection answers with the updated snapshot, so the change can be checked without
    // another request.
    EXPECT_FALSE(again->devices.first().connectionEnabled);

    const auto profile = run(client->profile());
    // Two layers are checked: the request succeeded, and the account has a profile at all. Only
    // then is the double dereference below valid.
    ASSERT_TRUE(profile.has_value() && profile->has_value());
    EXPECT_EQ((*profile)->name, QStringLiteral("dev"));
    EXPECT_EQ(run(client->createPairingCode())->size(), 6);
    ASSERT_TRUE(run(auth->refreshUser()).has_value());

    run(auth->signOut());
    // The service's own record of requests shows that signing out reached the server once, rather
    // than only clearing what is stored locally.
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/auth/v1/logout")), 1);
}

// Reads a session, then restores the files of one of its turns, watching the restored flag flip
// from false to true between two identical requests.
TEST_F(DevServiceTest, ASessionCanBeReadAndItsLatestTurnRestored)
{
    ASSERT_TRUE(run(auth->sendEmailCode(QStringLiteral("dev@example.com"))).has_value());
    ASSERT_TRUE(run(auth->verifyEmailCode(QStringLiteral("dev@example.com"), *dev.lastCode(QStringLiteral("dev@example.com")))).has_value());
    const auto snapshot = run(client->snapshot());
    ASSERT_TRUE(snapshot.has_value());
    const MacSession session = snapshot->sessions.first();

    const auto read = run(client->readSession(session));
    ASSERT_TRUE(read.has_value()) << read.error().message().toStdString();
    EXPECT_EQ(read->messages.size(), 2);

    // One path serves three uses below: alone it lists the turns, with a requestId it returns that
    // turn's diff, and with /restore added it takes the POST that undoes the turn.
    const QString changes = *BackendClient::path({QStringLiteral("mac"), QStringLiteral("sessions"), session.deviceId(),
                                                  rawValue(session.provider()), session.id(), QStringLiteral("changes")});
    // Asks the service afresh on each call and reads the flag of the first turn listed. A failed
    // request would also end up as false through the empty body, which is why success is checked
    // separately inside.
    const auto restoredFlag = [&] {
        const auto body = run(client->send(QStringLiteral("GET"), changes));
        EXPECT_TRUE(body.has_value());
        return QJsonDocument::fromJson(body.value_or(QByteArray())).object().value(u"turns").toArray().first().toObject().value(u"restored").toBool();
    };
    EXPECT_FALSE(restoredFlag());
    const auto diff = run(client->send(QStringLiteral("GET"), changes, {{QStringLiteral("requestId"), QStringLiteral("turn-2")}}));
    EXPECT_TRUE(QJsonDocument::fromJson(*diff).object().value(u"diff").toString().startsWith(u"diff --git"));
    // Restoring turn-2 changes the flag of the first entry in the list, so the list has the latest
    // turn in front.
    ASSERT_TRUE(run(client->send(QStringLiteral("POST"), changes + QStringLiteral("/restore"), {},
                                 QJsonObject{{QStringLiteral("requestId"), QStringLiteral("turn-2")}}))
                    .has_value());
    EXPECT_TRUE(restoredFlag());
}

// What the stand-in connector sends: it claims the pairing code, then reports its runtime's state.
TEST_F(DevServiceTest, TheConnectorClaimsItsCodeOnceAndReportsUnderItsToken)
{
    // Posts as the connector would, without the user's session or the apikey header. The token,
    // when given, is the computer's own from the claim, not an account token. It returns the
    // status with the body parsed as an object, which is empty if the reply was not a JSON object.
    const auto post = [&](const QString &route, const QJsonObject &body, const QByteArray &token = {}) {
        QNetworkRequest request(service.baseUrl().resolved(QUrl(route)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        std::unique_ptr<QNetworkReply> reply(nam.post(request, QJsonDocument(body).toJson()));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        EXPECT_TRUE(finished.wait(5000));
        return std::pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                         QJsonDocument::fromJson(reply->readAll()).object());
    };
    ASSERT_TRUE(run(auth->sendEmailCode(QStringLiteral("dev@example.com"))).has_value());
    ASSERT_TRUE(run(auth->verifyEmailCode(QStringLiteral("dev@example.com"), *dev.lastCode(QStringLiteral("dev@example.com")))).has_value());
    const auto code = run(client->createPairingCode());
    ASSERT_TRUE(code.has_value());

    // A wrong code again, 999999 unless that is the real one. The refusal must leave the real code
    // usable, since it is claimed on the next line.
    EXPECT_EQ(post(QStringLiteral("/mac/pair/claim"), {{QStringLiteral("code"), QStringLiteral("999999") == *code ? QStringLiteral("111111") : QStringLiteral("999999")}}).first, 400);
    // The reply gives the connector what it needs from here on: its device id, the token for its
    // reports, and a short approval code that the user's snapshot shows as well.
    const auto [status, claimed] = post(QStringLiteral("/mac/pair/claim"), {{QStringLiteral("code"), *code}, {QStringLiteral("hostname"), QStringLiteral("ada-laptop")}});
    ASSERT_EQ(status, 200);
    EXPECT_EQ(post(QStringLiteral("/mac/pair/claim"), {{QStringLiteral("code"), *code}}).first, 400) << "a code is claimed once";
    const QString id = claimed.value(u"deviceId").toString();
    const QByteArray token = claimed.value(u"token").toString().toUtf8();
    const QString approval = claimed.value(u"approvalCode").toString();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(approval.size(), 3);

    // The claimed computer took the sample computer's place, with its sessions and decision.
    auto snapshot = run(client->snapshot());
    // The snapshot still lists one device, not two, and the three sessions and the decision now
    // carry the new device's id.
    ASSERT_TRUE(snapshot.has_value());
    ASSERT_EQ(snapshot->devices.size(), 1);
    const MacDevice waiting = snapshot->devices.first();
    EXPECT_EQ(waiting.id, id);
    EXPECT_EQ(waiting.name, QStringLiteral("ada-laptop"));
    // Claiming is only half of pairing: the computer waits for the user's approval and counts as
    // not connected until it has reported.
    EXPECT_TRUE(waiting.pendingApproval);
    EXPECT_EQ(waiting.approvalCode, approval);
    EXPECT_FALSE(waiting.connected);
    EXPECT_EQ(snapshot->sessionsOn(id).size(), 3);
    EXPECT_EQ(snapshot->decisions.first().deviceId, id);

    const QJsonObject connected{{QStringLiteral("deviceId"), id}, {QStringLiteral("state"), QStringLiteral("connected")}};
    // The same report three times: with no token, with a token of no known computer, and with the
    // one from the claim. Only the last is accepted, so the device id in the body is not enough by
    // itself.
    EXPECT_EQ(post(QStringLiteral("/mac/connector/status"), connected).first, 401);
    EXPECT_EQ(post(QStringLiteral("/mac/connector/status"), connected, "dev-device-not-it").first, 401);
    EXPECT_EQ(post(QStringLiteral("/mac/connector/status"), connected, token).first, 200);
    // The connected state was reported while approval was still pending. It has to be kept,
    // because the snapshot returned by approve already shows the computer as connected.
    const auto approved = run(client->approve(id, true));
    ASSERT_TRUE(approved.has_value());
    EXPECT_TRUE(approved->device(id)->connected);
    EXPECT_FALSE(approved->device(id)->pendingApproval);

    // A later report overrides the earlier one, so connected follows the latest state and is not
    // latched by the approval.
    EXPECT_EQ(post(QStringLiteral("/mac/connector/status"), {{QStringLiteral("deviceId"), id}, {QStringLiteral("state"), QStringLiteral("stopped")}}, token).first, 200);
    snapshot = run(client->snapshot());
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_FALSE(snapshot->device(id)->connected);

    // The same computer paired again replaces its earlier record, sessions and all; the old
    // token no longer reports.
    const auto again = run(client->createPairingCode());
    ASSERT_TRUE(again.has_value());
    // The same hostname is what ties this claim to the earlier record. The result is again one
    // device with three sessions, now under a new id.
    const auto [relinked, second] = post(QStringLiteral("/mac/pair/claim"), {{QStringLiteral("code"), *again}, {QStringLiteral("hostname"), QStringLiteral("ada-laptop")}});
    ASSERT_EQ(relinked, 200);
    const QString newId = second.value(u"deviceId").toString();
    snapshot = run(client->snapshot());
    ASSERT_TRUE(snapshot.has_value());
    ASSERT_EQ(snapshot->devices.size(), 1);
    EXPECT_EQ(snapshot->devices.first().id, newId);
    EXPECT_EQ(snapshot->sessionsOn(newId).size(), 3);
    // Repeats the report that got 200 earlier, with the old id and the old token; it is refused
    // now that the record is replaced.
    EXPECT_EQ(post(QStringLiteral("/mac/connector/status"), connected, token).first, 401);
}

// Signs the same account in several times and follows each session's tokens through a local
// logout, a refresh and a logout of the whole account.
TEST_F(DevServiceTest, ALocalLogoutEndsOnlyItsOwnSession)
{
    // Two sign-ins of one account, held as raw tokens because auth keeps a single session. Both
    // must work before the logout, or the 401 after it would say nothing.
    const QJsonObject first = browserSession();
    const QJsonObject second = browserSession();
    ASSERT_EQ(userStatus(first), 200);
    ASSERT_EQ(userStatus(second), 200);

    EXPECT_EQ(send(bearer(QStringLiteral("/auth/v1/logout?scope=local"), first), "POST").first, 204);
    EXPECT_EQ(userStatus(first), 401);
    EXPECT_EQ(userStatus(second), 200);
    // The ended session cannot be refreshed back to life; the other one can.
    const auto refresh = [&](const QJsonObject &session) {
        // Returns the status and the raw body, so the first call can be judged by its status and
        // the second can also hand over its new tokens.
        const QJsonObject body{{QStringLiteral("refresh_token"), session.value(QStringLiteral("refresh_token"))}};
        return send(QNetworkRequest(service.url(QStringLiteral("/auth/v1/token?grant_type=refresh_token"))), "POST",
                    QJsonDocument(body).toJson());
    };
    EXPECT_EQ(refresh(first).first, 400);
    const auto renewed = refresh(second);
    ASSERT_EQ(renewed.first, 200);
    // third is not a new sign-in but second renewed, so it belongs to the same session as before
    // under a different access token.
    const QJsonObject third = QJsonDocument::fromJson(renewed.second).object();
    EXPECT_EQ(userStatus(third), 200);

    // Without a scope every session of the account ends, the refreshed one too.
    const QJsonObject fourth = browserSession();
    EXPECT_EQ(send(bearer(QStringLiteral("/auth/v1/logout"), fourth), "POST").first, 204);
    EXPECT_EQ(userStatus(third), 401);
    EXPECT_EQ(userStatus(fourth), 401);
}

// A refresh whose answer was lost is sent again with the same token: taken within the reuse
// interval (the answer before it stops working), never for a sign-in that ended.
TEST_F(DevServiceTest, AUsedRefreshTokenIsTakenAgainForAWhileButNotAfterTheSignInEnded)
{
    const QJsonObject session = browserSession();
    // Sends the original refresh token each time, whatever the earlier replies contained. The
    // second call is therefore a true repeat of the first, as from a client that never saw the
    // answer.
    const auto refresh = [&] {
        const QJsonObject body{{QStringLiteral("refresh_token"), session.value(QStringLiteral("refresh_token"))}};
        const auto [status, reply] = send(QNetworkRequest(service.url(QStringLiteral("/auth/v1/token?grant_type=refresh_token"))), "POST",
                                          QJsonDocument(body).toJson());
        return std::pair{status, QJsonDocument::fromJson(reply).object()};
    };
    const auto [firstStatus, lost] = refresh();
    ASSERT_EQ(firstStatus, 200);
    const auto [againStatus, renewed] = refresh();
    ASSERT_EQ(againStatus, 200);
    // Three access tokens now exist for one sign-in: the original, the lost one and the renewed
    // one. Only the newest is accepted, so a repeated refresh never leaves two working tokens
    // behind.
    EXPECT_EQ(userStatus(renewed), 200);
    EXPECT_EQ(userStatus(lost), 401) << "the lost answer's tokens are replaced";
    EXPECT_EQ(userStatus(session), 401);

    // The refresh token was taken a moment ago, so the 400 after this logout comes from the ended
    // sign-in and not from its being used before.
    EXPECT_EQ(send(bearer(QStringLiteral("/auth/v1/logout?scope=local"), renewed), "POST").first, 204);
    EXPECT_EQ(refresh().first, 400);
}

// A standalone service keeps no record of its requests; one a test reads keeps the newest.
TEST(FakeServiceRecord, ALimitedRecordKeepsTheNewestRequestsOnly)
{
    // Uses the bare FakeService with one route of its own, since only the record of requests is
    // under test.
    FakeService service;
    ASSERT_TRUE(service.listen());
    service.route("GET", QStringLiteral("/n/{i}"), FakeResponse::json(QJsonObject{}));
    QNetworkAccessManager nam;
    const auto get = [&](int i) {
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(service.url(QStringLiteral("/n/%1").arg(i)))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        EXPECT_TRUE(finished.wait(5000));
    };
    // With a limit of 2 and requests 1 to 4, the record goes from 1, 2 to 2, 3 and then 3, 4: each
    // new request pushes out the oldest, and the order of arrival is kept.
    service.limitRecord(2);
    for (int i = 1; i <= 4; ++i)
        get(i);
    ASSERT_EQ(service.requests().size(), 2);
    EXPECT_EQ(service.requests().at(0).path, QStringLiteral("/n/3"));
    EXPECT_EQ(service.requests().at(1).path, QStringLiteral("/n/4"));
    // Zero means no record at all. It clears the two entries already held at once, and the request
    // after it leaves no trace either.
    service.limitRecord(0);
    EXPECT_TRUE(service.requests().isEmpty());
    get(5);
    EXPECT_TRUE(service.requests().isEmpty());
}

// Checks a refresh in two places: what the running service accepts, and what it has written to its
// state file.
TEST_F(DevServiceTest, ARefreshDropsTheAccessTokenItReplaces)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dev-service.json"));
    // Turned on before the sign-ins, so both sessions reach the file. A path with no file yet
    // counts as success.
    ASSERT_TRUE(dev.keepStateIn(path));
    const QJsonObject old = browserSession();
    const QJsonObject other = browserSession();
    const QJsonObject body{{QStringLiteral("refresh_token"), old.value(QStringLiteral("refresh_token"))}};
    const auto renewed = send(QNetworkRequest(service.url(QStringLiteral("/auth/v1/token?grant_type=refresh_token"))), "POST",
                              QJsonDocument(body).toJson());
    ASSERT_EQ(renewed.first, 200);
    const QJsonObject fresh = QJsonDocument::fromJson(renewed.second).object();
    EXPECT_EQ(userStatus(old), 401);
    EXPECT_EQ(userStatus(fresh), 200);
    EXPECT_EQ(userStatus(other), 200) << "another session keeps its token";

    // The kept state holds the new token and the other session's, never the replaced one.
    const QByteArray oldToken = old.value(QStringLiteral("access_token")).toString().toUtf8();
    const QByteArray freshToken = fresh.value(QStringLiteral("access_token")).toString().toUtf8();
    QByteArray state;
    // Saving may happen after the reply was sent, so the file is polled until the new token
    // appears. A file that cannot be opened yet reads as empty and the poll goes on. state keeps
    // the bytes of the read that matched, so the two checks below look at that same version.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QFile file(path);
        state = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return state.contains(freshToken);
    }, 5000));
    EXPECT_FALSE(state.contains(oldToken));
    EXPECT_TRUE(state.contains(other.value(QStringLiteral("access_token")).toString().toUtf8()));
}

// Makes the same browser sign-in and user request twice, before and after request printing is
// turned on, and compares what was printed.
TEST_F(DevServiceTest, OnlyTheDevelopersLinesArePrintedUnlessEveryRequestIsAskedFor)
{
    ASSERT_TRUE(run(auth->sendEmailCode(QStringLiteral("dev@example.com"))).has_value());
    ASSERT_EQ(userStatus(browserSession()), 200);
    // Counts lines starting with a method and a path, such as "GET /auth/v1/user". The service's
    // notices start with its name instead, so they are not counted.
    const auto requestLines = [this] {
        return std::count_if(printed.cbegin(), printed.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("GET /")) || line.startsWith(QLatin1String("POST /"));
        });
    };
    EXPECT_EQ(requestLines(), 0) << printed.join(u'\n').toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("marl-dev-service: the sign-in code for dev@example.com is ")
                                 + *dev.lastCode(QStringLiteral("dev@example.com"))));

    dev.printRequests(true);
    // Emptied after the switch, so a line found below can only come from the requests made since.
    printed.clear();
    ASSERT_EQ(userStatus(browserSession()), 200);
    EXPECT_TRUE(printed.contains(QStringLiteral("GET /auth/v1/user"))) << printed.join(u'\n').toStdString();
}

// Plays the browser's part in a web sign-in: the application opens an address, the test fetches it
// and hands the redirect back to the waiting task.
TEST_F(DevServiceTest, BrowserSignInRedirectsBackWithACode)
{
    FakeUrlOpener opener;
    WebSignIn web(opener);
    // A QCoro task starts running as soon as it is created and stops at its first real wait. That
    // is why the opener already holds the address on the next line while the sign-in itself is
    // still open.
    auto task = web.signIn(OAuthProvider::google, *auth, env);
    ASSERT_EQ(opener.opened.size(), 1);

    // What the browser does: follow the authorize address to the redirect.
    QNetworkRequest request(opener.opened.first());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(5000));
    const QUrl callback(QString::fromUtf8(reply->rawHeader("Location")));
    EXPECT_EQ(callback.scheme(), QStringLiteral("marl"));
    // The attempt's value comes back in the redirect address with the code.
    const QUrl sentRedirect(QUrlQuery(opener.opened.first()).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    const QString attempt = QUrlQuery(sentRedirect).queryItemValue(QStringLiteral("attempt"));
    EXPECT_FALSE(attempt.isEmpty());
    EXPECT_EQ(QUrlQuery(callback).queryItemValue(QStringLiteral("attempt")), attempt);
    // The callback must be delivered before the task is waited for, because that is what the task
    // is waiting on; the other way round the test would hang.
    ASSERT_TRUE(web.deliverCallback(callback));
    const auto user = run(std::move(task));
    ASSERT_TRUE(user.has_value()) << user.error().message().toStdString();
    EXPECT_EQ(user->name, QStringLiteral("Google Developer"));

    // A verifier that does not match the challenge is refused.
    const auto wrong = run(auth->completeWebSignIn(callback, PKCE::pair(QStringLiteral("not-the-verifier"))));
    EXPECT_FALSE(wrong.has_value());

    // An error goes back to the redirect address with its query too.
    const auto [status, location] = send(QNetworkRequest(service.url(QStringLiteral(
        "/auth/v1/authorize?provider=google&redirect_to=marl%3A%2F%2Fauth-callback%3Fattempt%3Ds-1"))), "GET");
    EXPECT_EQ(status, 302);
    const QUrlQuery refused{QUrl(QString::fromUtf8(location))};
    EXPECT_EQ(refused.queryItemValue(QStringLiteral("error")), QStringLiteral("invalid_request"));
    EXPECT_EQ(refused.queryItemValue(QStringLiteral("attempt")), QStringLiteral("s-1"));
}


// A restarted development service still knows the account, its tokens and the changed snapshot,
// so the session Marl stored opens without a new sign-in; the file is the user's alone.
TEST(DevServiceState, ARestartedServiceKeepsTheStoredSession)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dev-service.json"));
    // These outlive every service below. The keychain plays the part of the application's stored
    // sign-in, and the path that of the service's memory; a restart must bring the two together
    // again.
    FakeSecretStore secrets;
    KeychainStore keychain{AuthService::sessionService, QStringLiteral("development"), secrets};
    QNetworkAccessManager nam;
    // Built per service, because each one listens anew and may have a different address.
    const auto environment = [](const FakeService &service) {
        AppEnvironment env;
        env.apiBaseURL = service.baseUrl();
        env.supabaseURL = service.baseUrl();
        env.supabaseKey = QStringLiteral("dev-anon-key");
        return env;
    };
    const auto quiet = [](const QString &) {};
    // Gives the permission bits, or -1 while the file does not exist. A regular file readable and
    // writable by its owner has st_mode 0100600, and masking with 07777 drops the file type and
    // leaves 0600.
    const auto mode = [&path] {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    {
        // The inner block is the first run of the service: leaving it destroys the clients, then
        // dev, then the service, which stands for stopping the program.
        FakeService service;
        DevService dev{service, quiet};
        EXPECT_TRUE(dev.keepStateIn(path)) << "no file yet is a fresh start";
        ASSERT_TRUE(service.listen());
        AuthService auth(environment(service), &keychain, &nam);
        BackendClient client(environment(service), auth, nam, QStringLiteral("1.0.0"));
        ASSERT_TRUE(QCoro::waitFor(auth.sendEmailCode(QStringLiteral("dev@example.com"))).has_value());
        ASSERT_TRUE(QCoro::waitFor(auth.verifyEmailCode(QStringLiteral("dev@example.com"), *dev.lastCode(QStringLiteral("dev@example.com")))).has_value());
        ASSERT_TRUE(QCoro::waitFor(client.setConnection(QStringLiteral("dev-mac"), false)).has_value());
        // The file's existence only shows that a first save took place. The extra 50 ms keep the
        // event loop running so that the last change, the connection turned off, is saved before
        // the service goes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode() != -1; }, 5000));
        QTest::qWait(50);
    }
    EXPECT_EQ(mode(), 0600);

    // One restart: a new service on the same file and new clients on the same keychain. expectRead
    // is what keepStateIn should report, true for a state it could load and false for content it
    // could not. Both results are returned so the caller can judge them after the service is gone.
    const auto restarted = [&](bool expectRead) {
        FakeService service;
        DevService dev{service, quiet};
        // Loaded before listening, so the first request already meets the restored accounts and
        // tokens.
        EXPECT_EQ(dev.keepStateIn(path), expectRead);
        EXPECT_TRUE(service.listen());
        AuthService auth(environment(service), &keychain, &nam);
        BackendClient client(environment(service), auth, nam, QStringLiteral("1.0.0"));
        // A new AuthService has to pick up its session from the keychain first; the snapshot
        // request then uses that session.
        const auto user = QCoro::waitFor(auth.restore());
        const auto snapshot = QCoro::waitFor(client.snapshot());
        // Whatever the service answered is written back before it goes.
        QTest::qWait(50);
        return std::pair{user, snapshot};
    };
    {
        const auto [user, snapshot] = restarted(true);
        ASSERT_TRUE(user.has_value()) << "the stored session was refused";
        EXPECT_EQ(user->email, QStringLiteral("dev@example.com"));
        ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message().toStdString();
        ASSERT_FALSE(snapshot->devices.isEmpty());
        EXPECT_FALSE(snapshot->devices.first().connectionEnabled) << "the snapshot as it was left";
    }
    // A file it cannot read: the service starts with no accounts and writes its own state over it.
    {
        // The braces close the file, and with that flush it, before the next service reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a state");
    }
    {
        // The keychain still holds the old session, but the new service has no account for it, so
        // the snapshot request must fail rather than be answered from defaults.
        const auto [user, snapshot] = restarted(false);
        EXPECT_FALSE(snapshot.has_value()) << "the session of a forgotten account was taken";
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The invalid text is gone and a JSON object stands in its place, with the same owner-only
    // mode as the first file.
    EXPECT_TRUE(QJsonDocument::fromJson(file.readAll()).isObject());
    EXPECT_EQ(mode(), 0600);
}

} // namespace
} // namespace marl

namespace marl {
namespace {

// `marl-dev-service --idle`, which the idle benchmark runs against: nothing of the sample works,
// so nothing on a page has a reason to move.
TEST(DevServiceIdle, NoSessionWorksAndNoToDoRuns)
{
    // Collects the state of every sample session and the status of every to-do for today into one
    // list. It asks the service's objects directly, so nothing has to listen and nobody has to
    // sign in. If the to-do request has no reply, only the session states are returned.
    const auto states = [](DevService &dev) {
        QStringList found;
        for (const QJsonValue &s : dev.snapshot().value(u"sessions").toArray())
            found << s.toObject().value(u"state").toString();
        const QString today = dev.timeline().today(QTimeZone::systemTimeZone());
        const auto reply = dev.timeline().handle(QStringLiteral("GET"), QStringLiteral("todos"), {{QStringLiteral("day"), today}}, {});
        for (const QJsonValue &t : reply ? reply->body.value(u"data").toArray() : QJsonArray())
            found << t.toObject().value(u"status").toString();
        return found;
    };
    FakeService service;
    DevService dev(service, [](const QString &) {});
    const QStringList sample = states(dev);
    // Without a busy session and a running to-do to begin with, the checks after settle would pass
    // for nothing.
    ASSERT_TRUE(sample.contains(QStringLiteral("busy")) && sample.contains(QStringLiteral("running"))) << "the sample works";
    dev.settle();
    const QStringList settled = states(dev);
    // The same number of entries before and after: settling changes states and does not drop the
    // working items from the sample.
    EXPECT_EQ(settled.size(), sample.size());
    for (const char *working : {"busy", "running", "preparing"})
        EXPECT_FALSE(settled.contains(QLatin1String(working))) << working << " in " << settled.join(u' ').toStdString();
}

} // namespace
} // namespace marl

namespace marl {
namespace {

// The sample coding-workspace task, read and committed through the application's own workspace
// client: its chat, the task on the sample computer, the worktree's status, a file's diff and a
// local commit that git then holds.
TEST_F(DevServiceTest, TheSampleWorkspaceTaskIsReviewedAndCommittedInItsRepository)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // An empty optional means success; otherwise the value tells what went wrong. On success the
    // folder holds a real git repository, which the later git log reads directly.
    ASSERT_EQ(dev.useWorkspace(scratch.filePath(QStringLiteral("dev-workspace"))), std::nullopt);
    const QString folder = dev.workspace()->folder();
    ASSERT_TRUE(QFileInfo(folder + QStringLiteral("/.git")).isDir());

    ASSERT_TRUE(run(auth->sendEmailCode(QStringLiteral("dev@example.com"))).has_value());
    ASSERT_TRUE(run(auth->verifyEmailCode(QStringLiteral("dev@example.com"), *dev.lastCode(QStringLiteral("dev@example.com")))).has_value());
    const auto snapshot = run(client->snapshot());
    ASSERT_TRUE(snapshot.has_value());
    // The workspace session is found by its fixed id, not its position. Its working folder must be
    // the very repository just prepared, or the git calls below would be about another place.
    const auto session = std::find_if(snapshot->sessions.cbegin(), snapshot->sessions.cend(),
                                      [](const MacSession &s) { return s.id() == QLatin1String(DevService::workspaceSessionId); });
    ASSERT_NE(session, snapshot->sessions.cend());
    EXPECT_EQ(session->workspaceCwd(), folder);

    // The chat whose reply started the task.
    const auto threads = run(client->send(QStringLiteral("GET"), QStringLiteral("chat/threads/page"), {{QStringLiteral("limit"), QStringLiteral("20")}}));
    ASSERT_TRUE(threads.has_value());
    QString thread;
    // The thread's id is only known to the service, so it is looked up by title in the list; the
    // task request needs it.
    for (const QJsonValue &t : QJsonDocument::fromJson(*threads).object().value(u"data").toObject().value(u"threads").toArray()) {
        if (t.toObject().value(u"title").toString() == QLatin1String(DevChat::workspaceTitle))
            thread = t.toObject().value(u"id").toString();
    }
    ASSERT_FALSE(thread.isEmpty());

    // Wraps the signed-in client, so the workspace calls go out under the same session.
    const WorkspaceAPI api(*client);
    const auto task = run(api.task(QString::fromLatin1(DevService::workspaceTaskId), thread));
    ASSERT_TRUE(task.has_value()) << task.error().message().toStdString();
    // The task is matched against the snapshot's computers and yields either a location to run git
    // in or the reason there is none, which is printed on failure.
    const WorkspaceGitAvailability availability = task->gitAvailability(*snapshot);
    ASSERT_TRUE(availability.ready) << availability.unavailable.value_or(QString()).toStdString();
    const WorkspaceGitLocation location = *availability.ready;
    EXPECT_EQ(location.folder, folder);

    const auto status = run(api.git(location));
    ASSERT_TRUE(status.has_value()) << status.error().message().toStdString();
    ASSERT_EQ(status->files.size(), 2);
    EXPECT_EQ(status->files.at(0).path, QStringLiteral("greet.py"));
    EXPECT_EQ(status->files.at(0).status, QStringLiteral("modified"));
    EXPECT_EQ(status->files.at(1).path, QStringLiteral("test_greet.py"));
    EXPECT_EQ(status->files.at(1).additions, 9);
    EXPECT_TRUE(status->canReview(task->checkpoint())) << "the task's checkpoint is the worktree's change";
    EXPECT_TRUE(status->canCommit);

    // Every diff and commit names the revision it was made from, so the service can tell when the
    // worktree is no longer the one that was looked at.
    const auto diff = run(api.diff(location, *status->revision, QStringLiteral("greet.py")));
    ASSERT_TRUE(diff.has_value()) << diff.error().message().toStdString();
    EXPECT_TRUE(diff->diff.contains(QStringLiteral("+def greet(name=\"there\"):"))) << diff->diff.toStdString();
    EXPECT_FALSE(run(api.diff(location, *status->revision, QStringLiteral("../outside"))).has_value()) << "only changed files";

    // Holds the request's id, the expected revision, the branch, the chosen files and the message.
    // Only greet.py is chosen, so test_greet.py must remain as an open change afterwards.
    const WorkspaceCommit commit{QStringLiteral("0b6f5f64-4d3a-4b6e-9a51-6f6d6a0e8c11"), *status->revision, status->commitBranch,
                                 {QStringLiteral("greet.py")}, QStringLiteral("Greet people by name")};
    const auto receipt = run(api.commit(location, commit));
    ASSERT_TRUE(receipt.has_value()) << receipt.error().message().toStdString();
    EXPECT_TRUE(receipt->hasReviewedFiles());
    // A replay of the same request gets the same receipt and makes no second commit.
    const auto again = run(api.commit(location, commit));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->commit, receipt->commit);

    QProcess log;
    log.setWorkingDirectory(folder);
    log.start(QStringLiteral("git"), {QStringLiteral("log"), QStringLiteral("--format=%H %s")});
    ASSERT_TRUE(log.waitForFinished(30000));
    // Git ends its output with a newline; without the trim the split would give a third, empty
    // entry and the count below would be off.
    const QStringList commits = QString::fromUtf8(log.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    // The sample's first commit and the new one. A third would mean that the repeated request had
    // committed again.
    ASSERT_EQ(commits.size(), 2);
    EXPECT_EQ(commits.first(), receipt->commit + QStringLiteral(" Greet people by name"));

    // After the commit the test file remains, and the commit is the one recorded.
    const auto task2 = run(api.task(QString::fromLatin1(DevService::workspaceTaskId), thread));
    ASSERT_TRUE(task2.has_value());
    const auto after = run(api.git(location));
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->files.size(), 1);
    EXPECT_EQ(after->files.at(0).path, QStringLiteral("test_greet.py"));
    ASSERT_TRUE(after->lastCommit);
    EXPECT_EQ(*after->lastCommit, *receipt);
    EXPECT_TRUE(after->canReview(task2->checkpoint()));
    // greet.py is no longer among the changed files, but its diff can still be read under the
    // receipt's revision.
    const auto committed = run(api.diff(location, receipt->revision, QStringLiteral("greet.py")));
    ASSERT_TRUE(committed.has_value()) << committed.error().message().toStdString();
    EXPECT_TRUE(committed->diff.contains(QStringLiteral("Hello, {name}!")));
    // A commit on a revision that moved on is refused.
    EXPECT_FALSE(run(api.commit(location, WorkspaceCommit{QStringLiteral("1b6f5f64-4d3a-4b6e-9a51-6f6d6a0e8c11"), *status->revision,
                                                          status->commitBranch, {QStringLiteral("test_greet.py")}, QStringLiteral("Late")}))
                     .has_value());
}

// The scratch folder is cleaned only when it is the service's own: a marked folder directly in its
// root. Everything beside it, and what a link inside it points to, survives.
TEST(DevWorkspaceScratch, OnlyItsOwnMarkedFolderIsRemoved)
{
    // root is the folder the workspace is given, keep is a neighbour that must survive whatever
    // happens in root.
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString root = top.filePath(QStringLiteral("root"));
    const QString keep = top.filePath(QStringLiteral("keep"));
    ASSERT_TRUE(QDir().mkpath(keep + QStringLiteral("/inner")));
    // Creates a one-byte file and reports whether the byte was written, so a failed setup stops
    // the test early.
    const auto touch = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    ASSERT_TRUE(touch(keep + QStringLiteral("/inner/file")));

    DevWorkspace workspace;
    ASSERT_EQ(workspace.prepare(root), std::nullopt);
    const QString sample = workspace.folder();
    ASSERT_TRUE(touch(root + QStringLiteral("/beside")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/unmarked")));
    ASSERT_TRUE(touch(root + QStringLiteral("/unmarked/file")));
    // Removing the sample must delete this link itself. Following it would delete keep/inner/file,
    // which is checked further down.
    ASSERT_TRUE(QFile::link(keep, sample + QStringLiteral("/link-out")));
    ASSERT_TRUE(QFile::link(keep, root + QStringLiteral("/linked")));
    ASSERT_TRUE(QDir().mkpath(keep + QStringLiteral("/.git")));
    ASSERT_TRUE(touch(keep + QStringLiteral("/.git/marl-dev-workspace"))); // marked, but outside the root

    // Each entry breaks a condition for removal, so a refusal points at the rule it tests. keep
    // carries the mark, for example, and is refused only for where it lies, whether it is named
    // directly, through a link or through "..".
    const struct {
        const char *name;
        QString root;
        QString folder;
    } refused[] = {
        {"an empty folder", root, QString()},
        {"an empty root", QString(), sample},
        {"the root itself", root, root},
        {"a folder without the mark", root, root + QStringLiteral("/unmarked")},
        {"a link to a marked folder outside", root, root + QStringLiteral("/linked")},
        {"a marked folder outside the root", root, keep},
        {"a path that climbs out", root, root + QStringLiteral("/../keep")},
        {"a file", root, root + QStringLiteral("/beside")},
    };
    for (const auto &c : refused) {
        // Adds the case's name to a failure message, which would otherwise give only the same line
        // for every entry.
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DevWorkspace::removeScratch(c.root, c.folder));
    }
    EXPECT_TRUE(QFileInfo(sample + QStringLiteral("/.git")).isDir());

    // A new start makes the sample anew in the same place; nothing else goes.
    ASSERT_EQ(workspace.prepare(root), std::nullopt);
    // The second prepare removes its own marked folder and builds it again. The vanished link-out
    // shows that it was really rebuilt, and the surviving files show that nothing else was
    // touched.
    EXPECT_EQ(workspace.folder(), sample);
    EXPECT_FALSE(QFileInfo(sample + QStringLiteral("/link-out")).isSymLink());
    for (const QString &survivor : {keep + QStringLiteral("/inner/file"), keep + QStringLiteral("/.git/marl-dev-workspace"),
                                    root + QStringLiteral("/beside"), root + QStringLiteral("/unmarked/file")})
        EXPECT_TRUE(QFileInfo(survivor).isFile()) << survivor.toStdString();
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/linked")).isSymLink());

    // A sample folder that is not the service's is left alone, and no sample is made over it.
    ASSERT_TRUE(QFile::remove(sample + QStringLiteral("/") + QLatin1String(DevWorkspace::mark)));
    ASSERT_TRUE(touch(sample + QStringLiteral("/mine")));
    EXPECT_NE(workspace.prepare(root), std::nullopt);
    EXPECT_TRUE(QFileInfo(sample + QStringLiteral("/mine")).isFile());
    // The workspace was ready after the prepare before; a refused one has to take that back.
    EXPECT_FALSE(workspace.isReady());
}

// "Continue chat": the application's own socket opens the selected session of the sample computer
// and a message sent there is answered in it.
TEST_F(DevServiceTest, TheSocketCarriesTheSelectedSessionAndAnswersInIt)
{
    dev.assistant().setPace(0);
    ASSERT_TRUE(run(auth->sendEmailCode(QStringLiteral("dev@example.com"))).has_value());
    ASSERT_TRUE(run(auth->verifyEmailCode(QStringLiteral("dev@example.com"), *dev.lastCode(QStringLiteral("dev@example.com")))).has_value());
    const auto snapshot = run(client->snapshot());
    ASSERT_TRUE(snapshot.has_value());
    // Takes the second session so that selecting it is a real change; the key comparison after
    // connecting confirms that the socket started elsewhere.
    const MacSession session = snapshot->sessions.at(1); // the Codex one, not selected yet
    ASSERT_EQ(session.provider(), AssistantProvider::codex);

    // The socket gets a function for tokens, not a fixed token, so it can ask auth whenever it
    // needs one. The captured this lives in the lambda object and not in the coroutine's frame, so
    // the lambda must stay alive while a call is suspended.
    AssistantSocket socket(service.webSocketUrl(QString::fromLatin1(DevAssistant::path)), [this]() -> QCoro::Task<Result<QString>> {
        co_return co_await auth->accessToken(false);
    });
    socket.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state().connection == AssistantConnection::connected; }, 10000));
    EXPECT_NE(socket.state().sessionKey, session.conversationKey());

    // Selecting goes over HTTP while the socket learns of it separately, so the test waits until
    // the socket reports the chosen session's key. Sending earlier could put the message into the
    // session that was open before.
    ASSERT_TRUE(run(client->select(session)).has_value());
    socket.setProvider(session.provider());
    ASSERT_TRUE(run(socket.waitForSession(session.conversationKey(), std::chrono::seconds(12))));
    ASSERT_TRUE(socket.state().canSend());
    EXPECT_EQ(socket.state().messages.size(), 2) << "what the session said before";

    ASSERT_TRUE(socket.send(QStringLiteral("Run the sign-in tests")));
    // Two earlier messages, the one just sent and its answer make four. The busy flag is checked
    // too, because an answer may already be in the list while it is still being written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !socket.state().busy && socket.state().messages.size() == 4; }, 10000));
    EXPECT_TRUE(socket.state().messages.last().text.contains(QStringLiteral("Run the sign-in tests")));
    // The sent message contains the same text, so the role is needed to show that the last entry
    // is the answer and not the question.
    EXPECT_EQ(socket.state().messages.last().role, AssistantMessage::Role::assistant);
    socket.stop();
}

} // namespace
} // namespace marl
