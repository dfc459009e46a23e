/*
 * Drives AuthService through sign-in, restore, token refresh and sign-out against a local fake
 * HTTP service, a fake secret store and a virtual clock. A test routes a canned reply, runs the
 * coroutine, then checks the result together with the requests sent, the stored item, the session
 * number and the listener's notices. Routes must be in place before the request they answer, and a
 * reply delayed with after() is held until the test advances the clock. The session number goes up
 * when someone signs in and when the session ends, but not on a refresh or a restore.
 */
#include "Environment/AuthService.h"
#include "Environment/BackendClient.h"
#include "Environment/KeychainStore.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"
#include "Secrets/FakeSecretStore.h"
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

// The optional parts are left out of the object entirely when they are nullopt. By default there
// is no user, which suits a refresh reply, and a lifetime of 3600 seconds.
QJsonObject tokenReply(const QString &access, const QString &refresh, std::optional<QJsonObject> user = std::nullopt,
                       std::optional<double> expiresIn = 3600)
{
    QJsonObject o{{QStringLiteral("access_token"), access}, {QStringLiteral("refresh_token"), refresh}};
    if (expiresIn)
        o.insert(QStringLiteral("expires_in"), *expiresIn);
    if (user)
        o.insert(QStringLiteral("user"), *user);
    return o;
}

// The e-mail is built from the id, so different ids give different accounts. The nested full_name
// is what AuthUser::name is read from.
QJsonObject userJson(const QString &id, const QString &name = QStringLiteral("Ann Lee"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("email"), id + QStringLiteral("@example.com")},
                       {QStringLiteral("user_metadata"), QJsonObject{{QStringLiteral("full_name"), name}}}};
}

// One call of the listener. The user is empty when the notice reports the end of a session.
struct Notice {
    std::optional<AuthUser> user;
    quint64 generation;
};

class AuthServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be listening before its address is copied into env. If this fails, the
        // fatal assertion ends SetUp and the test body is skipped. The API and auth addresses both
        // lead to the same fake server, where requests are told apart by path.
        ASSERT_TRUE(service.listen());
        env.kind = AppEnvironment::Kind::development;
        env.apiBaseURL = service.baseUrl();
        env.supabaseURL = service.baseUrl();
        env.supabaseKey = QStringLiteral("anon-key");
        makeAuth();
    }

    // Replaces the service while the secrets, keychain and clock stay, much like restarting the
    // app: the new object starts at session number 0 with nobody signed in until restore() runs.
    // Call it again after changing env. The listener is set again because the earlier one went
    // with the old object.
    void makeAuth()
    {
        auth = std::make_unique<AuthService>(env, &keychain, &nam, clock);
        auth->setListener([this](const std::optional<AuthUser> &user, quint64 g) { notices.append({user, g}); });
    }

    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        // waitFor() spins the event loop until the task ends. A task that depends on a delayed
        // reply would hang here unless the clock has been advanced first.
        return QCoro::waitFor(std::move(task));
    }
    static void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

    // Signs in through the e-mail code flow as `id`.
    void signIn(const QString &id = QStringLiteral("user-1"), double expiresIn = 3600)
    {
        // Tokens carry the id, so "user-1" yields "a-user-1" and "r-user-1", and a test can tell
        // whose token was sent. Pass a short lifetime such as 10 to make the next token request
        // refresh. The assertion below returns from this helper alone, so the calling test carries
        // on after a failure.
        service.route("POST", QStringLiteral("/auth/v1/verify"),
                      FakeResponse::json(tokenReply(QStringLiteral("a-") + id, QStringLiteral("r-") + id, userJson(id), expiresIn)));
        const auto user = run(auth->verifyEmailCode(QStringLiteral("ann@example.com"), QStringLiteral("123456")));
        ASSERT_TRUE(user.has_value()) << user.error().message().toStdString();
    }

    // Counts refreshes, but also the code exchange of a web sign-in, which posts to the same path.
    int tokenRequests() const { return service.requestCount("POST", QStringLiteral("/auth/v1/token")); }

    // The order of these members matters. The service needs the clock and the keychain needs the
    // secrets at construction, and auth comes after everything it is given, so it is destroyed
    // before them.
    VirtualClock clock;
    FakeService service{clock};
    QNetworkAccessManager nam;
    FakeSecretStore secrets;
    KeychainStore keychain{AuthService::sessionService, QStringLiteral("development"), secrets};
    AppEnvironment env;
    std::unique_ptr<AuthService> auth;
    QList<Notice> notices;
};

TEST_F(AuthServiceTest, EmailCodeFlowSignsInAndPersists)
{
    service.route("POST", QStringLiteral("/auth/v1/otp"), FakeResponse::empty(204));
    ASSERT_TRUE(run(auth->sendEmailCode(QStringLiteral("  Ann@Example.COM \n"))).has_value());
    const RecordedRequest otp = service.requests().last();
    EXPECT_EQ(otp.header("apikey"), "anon-key");
    EXPECT_EQ(otp.header("Content-Type"), "application/json");
    EXPECT_FALSE(otp.hasHeader("Authorization"));
    EXPECT_EQ(otp.json().object(), (QJsonObject{{QStringLiteral("email"), QStringLiteral("ann@example.com")},
                                                {QStringLiteral("create_user"), true}}));

    service.route("POST", QStringLiteral("/auth/v1/verify"),
                  FakeResponse::json(tokenReply(QStringLiteral("a1"), QStringLiteral("r1"), userJson(QStringLiteral("u1")))));
    // A code typed with a space in the middle is accepted, and the space is gone from the request
    // body.
    const auto user = run(auth->verifyEmailCode(QStringLiteral("ann@example.com"), QStringLiteral("123 456")));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->id, QStringLiteral("u1"));
    EXPECT_EQ(user->name, QStringLiteral("Ann Lee"));
    EXPECT_EQ(service.requests().last().json().object().value(u"token").toString(), QStringLiteral("123456"));
    EXPECT_EQ(auth->generation(), 1u);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].generation, 1u);
    EXPECT_EQ(auth->currentUser(), *user);

    // Reads the raw item back from the secret store, so this checks what was really saved and not
    // what the service holds in memory. The expiry can be compared exactly because it is counted
    // from the virtual clock.
    const auto stored = StoredSession::decode(secrets.read(AuthService::sessionService, QStringLiteral("development")).value());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->accessToken, QStringLiteral("a1"));
    EXPECT_EQ(stored->expiresAt, clock.now().addSecs(3600));

    // A fresh service restores it without a new session number.
    notices.clear();
    makeAuth();
    // restore() still tells the listener who is signed in, but leaves the new object's session
    // number at 0.
    EXPECT_EQ(run(auth->restore()), *user);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].generation, 0u);
}

TEST_F(AuthServiceTest, RefusesBadInputWithoutARequest)
{
    EXPECT_EQ(run(auth->sendEmailCode(QStringLiteral("no-dot@host"))).error(), Error::user(QStringLiteral("Enter a valid email address.")));
    // Five digits are too few, eleven are too many, and letters are refused. The request count
    // below shows that none of these inputs reached the service.
    for (const char *code : {"12345", "12345678901", "abc"})
        EXPECT_EQ(run(auth->verifyEmailCode(QStringLiteral("a@b.c"), QString::fromLatin1(code))).error(),
                  Error::user(QStringLiteral("Enter the code from the email."))) << code;
    for (const char *bad : {"a@b", "a@@b.c", "a b@c.d", "@b.c"})
        EXPECT_FALSE(AuthService::validEmail(QString::fromLatin1(bad)).has_value()) << bad;
    // The limit is 254 characters for the whole address. "@example.com" takes 12, so 243 + 12 =
    // 255 is refused and 242 + 12 = 254 passes.
    EXPECT_FALSE(AuthService::validEmail(QString(243, QLatin1Char('a')) + QStringLiteral("@example.com")).has_value());
    EXPECT_TRUE(AuthService::validEmail(QString(242, QLatin1Char('a')) + QStringLiteral("@example.com")).has_value());
    EXPECT_TRUE(service.requests().isEmpty());

    // A missing key is noticed before any request goes out, even when the address itself is valid.
    env.supabaseKey.clear();
    makeAuth();
    EXPECT_EQ(run(auth->sendEmailCode(QStringLiteral("ann@example.com"))).error(),
              Error::user(QStringLiteral("This build of Marl is missing its sign-in settings.")));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AuthServiceTest, RefusalsReadAsSentences)
{
    // A refused code must leave the state as it was: no new session number and no notice.
    service.route("POST", QStringLiteral("/auth/v1/verify"),
                  FakeResponse::json(QJsonObject{{QStringLiteral("code"), 403}, {QStringLiteral("error_code"), QStringLiteral("otp_expired")}}, 403));
    EXPECT_EQ(run(auth->verifyEmailCode(QStringLiteral("a@b.co"), QStringLiteral("123456"))).error(),
              Error::user(QStringLiteral("That code didn't match or has expired. Request a new code.")));
    EXPECT_EQ(auth->generation(), 0u);
    EXPECT_TRUE(notices.isEmpty());

    struct Case {
        const char *body;
        int status;
        const char *sentence;
    };
    // The sentence can come from the status, an error code or the message text. Text is matched
    // without regard to case, and status 429 is enough with an empty object. In the last row
    // error_code is a number, so it is passed over and "signup_disabled" is taken from code. A
    // body that isn't JSON gets the general sentence.
    const Case cases[] = {
        {R"({"msg":"Invalid TOKEN given"})", 400, "That code didn't match or has expired. Request a new code."},
        {R"({"message":"Signups not allowed for otp"})", 422, "New accounts are unavailable right now. Try again later."},
        {"{}", 429, "Too many attempts. Wait a minute, then try again."},
        {R"({"error_code":"over_email_send_rate_limit"})", 400, "Too many attempts. Wait a minute, then try again."},
        {R"({"error_code":"otp_disabled"})", 400, "Email sign-in is unavailable right now. Try Apple or Google."},
        {R"({"code":"flow_state_not_found"})", 400, "Sign-in took too long. Try again."},
        {"not json", 500, "Sign-in did not complete. Try again."},
        {R"({"error_code":5,"code":"signup_disabled"})", 400, "New accounts are unavailable right now. Try again later."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AuthService::readableError(c.body, c.status), QString::fromUtf8(c.sentence)) << c.body;

    // An incomplete token reply and a complete one without a user are told apart: this body has no
    // refresh token, while the next has both tokens but no account to sign in.
    service.route("POST", QStringLiteral("/auth/v1/verify"), FakeResponse::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("a")}}));
    EXPECT_EQ(run(auth->verifyEmailCode(QStringLiteral("a@b.co"), QStringLiteral("123456"))).error(),
              Error::user(QStringLiteral("Sign-in returned an unexpected response. Try again.")));
    service.route("POST", QStringLiteral("/auth/v1/verify"), FakeResponse::json(tokenReply(QStringLiteral("a"), QStringLiteral("r"))));
    EXPECT_EQ(run(auth->verifyEmailCode(QStringLiteral("a@b.co"), QStringLiteral("123456"))).error(),
              Error::user(QStringLiteral("Sign-in did not return an account.")));
    service.route("POST", QStringLiteral("/auth/v1/verify"), FakeResponse::dropped());
    EXPECT_EQ(run(auth->verifyEmailCode(QStringLiteral("a@b.co"), QStringLiteral("123456"))).error(),
              Error::user(QStringLiteral("Could not reach Marl. Check your connection and try again.")));

    // The keyring refuses: nothing changes.
    secrets.failWrites(-25308);
    // The reply itself is good, so saving is the step that fails. The session must be stored
    // before it takes effect, or the user would seem signed in now and be signed out after a
    // restart. The store's status number is passed on in the message.
    service.route("POST", QStringLiteral("/auth/v1/verify"), FakeResponse::json(tokenReply(QStringLiteral("a"), QStringLiteral("r"), userJson(QStringLiteral("u")))));
    EXPECT_EQ(run(auth->verifyEmailCode(QStringLiteral("a@b.co"), QStringLiteral("123456"))).error(),
              Error::user(QStringLiteral("Marl could not save your sign-in to the keyring (-25308). Unlock your keyring when "
                                         "your desktop asks, then try again.")));
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(auth->generation(), 0u);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(AuthServiceTest, WebSignInExchangesTheCallbackCode)
{
    // A fixed verifier lets the exchange at the end of the test be checked against a known value.
    const PKCEPair pair = PKCE::pair(QStringLiteral("verifier-123"));
    const QUrl authorize = auth->authorizationURL(OAuthProvider::google, pair);
    EXPECT_EQ(authorize.path(), QStringLiteral("/auth/v1/authorize"));
    // Compared in encoded form, so both the order of the items and the escaping of the redirect
    // address count: "://" has to appear as %3A%2F%2F.
    EXPECT_EQ(authorize.query(QUrl::FullyEncoded),
              QStringLiteral("provider=google&redirect_to=marl%3A%2F%2Fauth-callback&code_challenge=") + pair.challenge
                  + QStringLiteral("&code_challenge_method=s256"));
    // An attempt's value rides in the redirect address; the OAuth state stays the service's own.
    const QUrlQuery named(auth->authorizationURL(OAuthProvider::google, pair, QStringLiteral("st-1_x")));
    EXPECT_EQ(named.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded), QStringLiteral("marl://auth-callback?attempt=st-1_x"));
    EXPECT_FALSE(named.hasQueryItem(QStringLiteral("state")));

    // Query and fragment are merged into one map. The query wins over the fragment, so code is "q"
    // and not "f"; the first of a repeated name wins, so y is "1"; and names without a value, such
    // as x and z, are dropped.
    const auto items = AuthService::callbackItems(QUrl(QStringLiteral("marl://auth-callback?code=q&x#code=f&y=1&y=2&z")));
    EXPECT_EQ(items.value(QStringLiteral("code")), QStringLiteral("q"));
    EXPECT_EQ(items.value(QStringLiteral("y")), QStringLiteral("1"));
    EXPECT_FALSE(items.contains(QStringLiteral("x")));
    EXPECT_FALSE(items.contains(QStringLiteral("z")));

    // Declining at the provider counts as a cancellation, so there is no error sentence to show.
    // The error is found even though it sits in the fragment.
    EXPECT_TRUE(run(auth->completeWebSignIn(QUrl(QStringLiteral("marl://auth-callback#error=access_denied")), pair)).error().isCancelled());
    // An empty code is treated as no code at all, and no exchange is attempted.
    EXPECT_EQ(run(auth->completeWebSignIn(QUrl(QStringLiteral("marl://auth-callback?code=")), pair)).error(),
              Error::user(QStringLiteral("Sign-in did not complete. Try again.")));
    // The provider's description becomes the message but is cut to 500 characters: 600 go in and
    // 500 come out.
    const auto described = run(auth->completeWebSignIn(
        QUrl(QStringLiteral("marl://auth-callback?error=server_error&error_description=") + QString(600, QLatin1Char('x'))), pair));
    EXPECT_EQ(described.error(), Error::user(QString(500, QLatin1Char('x'))));
    EXPECT_TRUE(service.requests().isEmpty());

    service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::json(tokenReply(QStringLiteral("a"), QStringLiteral("r"), userJson(QStringLiteral("g1")))));
    // The query's code is the one exchanged here too. The verifier travels with it, so the service
    // can match it against the challenge sent in the authorize address.
    const auto user = run(auth->completeWebSignIn(QUrl(QStringLiteral("marl://auth-callback?code=query-code#code=fragment-code")), pair));
    ASSERT_TRUE(user.has_value());
    const RecordedRequest exchange = service.requests().last();
    EXPECT_EQ(exchange.queryValue(QStringLiteral("grant_type")), QStringLiteral("pkce"));
    EXPECT_EQ(exchange.json().object(), (QJsonObject{{QStringLiteral("auth_code"), QStringLiteral("query-code")},
                                                     {QStringLiteral("code_verifier"), QStringLiteral("verifier-123")}}));
}

TEST_F(AuthServiceTest, OneRefreshServesEveryCaller)
{
    // A token is due for refresh at 60 seconds left or fewer. With 61 left it is handed out as it
    // is, and one second later it no longer is.
    signIn(QStringLiteral("user-1"), 61);
    EXPECT_EQ(run(auth->accessToken(false)).value(), QStringLiteral("a-user-1"));
    clock.advance(1s); // exactly 60 s left: due
    // The delay keeps the refresh open long enough for all ten callers to arrive while it is under
    // way.
    service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::json(tokenReply(QStringLiteral("fresh"), QStringLiteral("r2"))).after(1s));

    std::vector<QCoro::Task<Result<QString>>> tasks;
    // A QCoro task starts running as soon as it is called, so after this loop ten callers are
    // waiting at once. They must share one request: a second one could present a refresh token
    // that the first has already used up.
    for (int i = 0; i < 10; ++i)
        tasks.push_back(auth->accessToken(false));
    ASSERT_TRUE(service.waitForRequests(int(service.requests().size()) + 1));
    EXPECT_TRUE(auth->isRefreshing());
    // Releases the delayed reply, which then completes all ten tasks.
    clock.advance(1s);
    for (auto &task : tasks)
        EXPECT_EQ(QCoro::waitFor(std::move(task)).value(), QStringLiteral("fresh"));
    EXPECT_EQ(auth->stored()->accessToken, QStringLiteral("fresh"));
    EXPECT_EQ(run(auth->accessToken(false)).value(), QStringLiteral("fresh"));
    EXPECT_EQ(auth->stored()->accessToken, QStringLiteral("fresh")); // handing it out keeps it
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_FALSE(auth->isRefreshing());
    EXPECT_EQ(service.lastRequest("POST", QStringLiteral("/auth/v1/token"))->queryValue(QStringLiteral("grant_type")),
              QStringLiteral("refresh_token"));
    EXPECT_EQ(auth->currentUser()->id, QStringLiteral("user-1")); // the reply had no user
    // Renewing the token is not a new session: the number stays at 1 and the sign-in notice
    // remains the only one.
    EXPECT_EQ(auth->generation(), 1u);
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(AuthServiceTest, CredentialsGuardOwnerAndSession)
{
    // With nobody signed in, the answer depends on whether the caller names an owner. Without one
    // it is a sentence to show; with one, the work belonged to an account that is gone, so it ends
    // as cancelled.
    EXPECT_EQ(run(auth->credential(std::nullopt, std::nullopt)).error(), Error::user(QStringLiteral("Sign in to Marl first.")));
    EXPECT_TRUE(run(auth->credential(std::nullopt, QStringLiteral("user-1"))).error().isCancelled());
    signIn();
    EXPECT_EQ(run(auth->credential(std::nullopt, QStringLiteral("user-1"))).value(), (Credential{QStringLiteral("a-user-1"), 1}));
    EXPECT_TRUE(run(auth->credential(std::nullopt, QStringLiteral("user-2"))).error().isCancelled());
    // The first argument is the session number the caller's earlier token came from. 0 is not the
    // current session, 1, so the call is cancelled before any refresh is tried.
    EXPECT_TRUE(run(auth->credential(0, std::nullopt)).error().isCancelled());
    EXPECT_EQ(tokenRequests(), 0);

    service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::json(tokenReply(QStringLiteral("forced"), QStringLiteral("r2"))));
    // A matching session number forces a refresh even though the token has an hour left. The
    // result keeps session number 1 with the new token.
    EXPECT_EQ(run(auth->credential(1, std::nullopt)).value(), (Credential{QStringLiteral("forced"), 1}));
    EXPECT_EQ(tokenRequests(), 1);
}

TEST_F(AuthServiceTest, RefusedRefreshClearsTheSessionAndOtherFailuresKeepIt)
{
    // Ten seconds left is within the 60-second margin, so each accessToken(false) call below
    // attempts a refresh. A 503 or a dropped connection says nothing about the session, so the
    // user stays signed in and can try again.
    signIn(QStringLiteral("user-1"), 10);
    service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::error(503, {}, {}));
    EXPECT_EQ(run(auth->accessToken(false)).error(),
              Error::user(QStringLiteral("Marl could not refresh your sign-in. Try again in a moment.")));
    EXPECT_TRUE(auth->currentUser().has_value());

    service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::dropped());
    EXPECT_EQ(run(auth->accessToken(false)).error(),
              Error::user(QStringLiteral("Could not reach Marl. Check your connection and try again.")));
    EXPECT_TRUE(auth->currentUser().has_value());

    // This reply means the refresh token is no longer accepted, so the session ends: the user is
    // cleared, the stored item removed, the number raised to 2 and the listener told with an empty
    // user.
    service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::json(QJsonObject{{QStringLiteral("error_code"), QStringLiteral("refresh_token_not_found")}}, 400));
    EXPECT_EQ(run(auth->accessToken(false)).error(), Error::user(QStringLiteral("Your Marl sign-in expired. Sign in again.")));
    EXPECT_FALSE(auth->currentUser().has_value());
    EXPECT_EQ(auth->generation(), 2u);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_FALSE(notices.last().user.has_value());
    EXPECT_EQ(notices.last().generation, 2u);
    EXPECT_EQ(secrets.itemCount(), 0);

    // These statuses end the session without any error code in the body. Each round signs in again
    // because the round before cleared the session.
    for (const int status : {401, 403}) {
        signIn(QStringLiteral("user-1"), 10);
        service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::error(status, {}, {}));
        EXPECT_EQ(run(auth->accessToken(false)).error(), Error::user(QStringLiteral("Your Marl sign-in expired. Sign in again."))) << status;
        EXPECT_FALSE(auth->currentUser().has_value()) << status;
    }
}

TEST_F(AuthServiceTest, SignOutClearsFirstThenTellsTheService)
{
    // With 30 seconds left the token is due, so sign-out refreshes it first and the logout request
    // carries "for-logout" instead of one about to expire.
    signIn(QStringLiteral("user-1"), 30);
    service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::json(tokenReply(QStringLiteral("for-logout"), QStringLiteral("r2"))));
    service.route("POST", QStringLiteral("/auth/v1/logout"), FakeResponse::empty(204));
    run(auth->signOut());
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(notices.last().generation, 2u);
    EXPECT_EQ(tokenRequests(), 1);
    const auto logout = service.lastRequest("POST", QStringLiteral("/auth/v1/logout"));
    ASSERT_TRUE(logout.has_value());
    EXPECT_EQ(logout->header("Authorization"), "Bearer for-logout");
    EXPECT_EQ(logout->header("apikey"), "anon-key");
    EXPECT_EQ(logout->queryValue(QStringLiteral("scope")), QStringLiteral("local"));
    EXPECT_FALSE(logout->hasHeader("Content-Type"));

    // With no network it still signs out, silently.
    signIn(QStringLiteral("user-2"), 3600);
    // This token has an hour left, so no refresh comes first. signOut() returns nothing, so the
    // failed logout request is not reported to the caller.
    service.route("POST", QStringLiteral("/auth/v1/logout"), FakeResponse::dropped());
    run(auth->signOut());
    EXPECT_FALSE(auth->currentUser());
    run(auth->signOut()); // nobody signed in: nothing sent
}

TEST_F(AuthServiceTest, SignOutDuringARefreshDropsItsReply)
{
    signIn(QStringLiteral("user-1"), 10);
    service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::json(tokenReply(QStringLiteral("late"), QStringLiteral("r2"))).after(5s));
    // Started but not awaited: the refresh stays in progress while the session is ended under it.
    auto pending = auth->accessToken(false);
    // Waits until the refresh request has reached the server, so that sign-out really begins in
    // the middle of it.
    ASSERT_TRUE(service.waitForRequests(int(service.requests().size()) + 1));
    service.route("POST", QStringLiteral("/auth/v1/logout"), FakeResponse::empty(204));
    // The session is about to expire, so signing out refreshes it first: both replies go out
    // once the virtual clock has moved past their delay.
    const int before = int(service.requests().size());
    auto signingOut = auth->signOut();
    // The further request is sign-out's own refresh. It must have arrived before the clock moves,
    // or its five-second delay would start after the only advance and the wait below would hang.
    ASSERT_TRUE(service.waitForRequests(before + 1));
    clock.advance(5s);
    run(std::move(signingOut));
    const auto logout = service.lastRequest("POST", QStringLiteral("/auth/v1/logout"));
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->header("Authorization"), "Bearer late");
    // The caller that was waiting gets a failure and not the late token. The store stays empty, so
    // a reply that comes after sign-out cannot bring the session back.
    const auto result = QCoro::waitFor(std::move(pending));
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(secrets.itemCount(), 0);
}

TEST_F(AuthServiceTest, CallersWaitingOnARefreshThatSignOutCutShortEndQuietly)
{
    // The token has an hour left, so sign-out needs no refresh of its own, and the one under way
    // belongs to the two callers below.
    signIn(QStringLiteral("user-1"));
    service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::json(tokenReply(QStringLiteral("late"), QStringLiteral("r2"))).after(5s));
    service.route("POST", QStringLiteral("/auth/v1/logout"), FakeResponse::empty(204));
    auto forced = auth->accessToken(true);
    // Passing the current session number asks for a forced refresh, which joins the one
    // accessToken(true) has started. That is why the token request count stays at 1.
    auto retried = auth->credential(auth->generation(), QStringLiteral("user-1"));
    ASSERT_TRUE(service.waitForRequests(int(service.requests().size()) + 1));
    EXPECT_EQ(tokenRequests(), 1);
    auto out = auth->signOut(); // signed out at once: the refresh's transfer ends before its reply
    // The clock is never advanced in this test, so the delayed reply cannot arrive. This wait ends
    // because sign-out ends the transfer.
    const auto token = QCoro::waitFor(std::move(forced));
    ASSERT_FALSE(token.has_value());
    // The broken transfer must read as a cancellation. Reported as a connection failure, it would
    // show the user an error for something they asked for.
    EXPECT_TRUE(token.error().isCancelled()) << token.error().message().toStdString();
    const auto credential = QCoro::waitFor(std::move(retried));
    ASSERT_FALSE(credential.has_value());
    EXPECT_TRUE(credential.error().isCancelled()) << credential.error().message().toStdString();
    run(std::move(out));
    EXPECT_FALSE(auth->currentUser());
}

TEST_F(AuthServiceTest, RepliesPastTheirLimitAreDroppedAsTheyArrive)
{
    // Signs in against the ordinary fake service first, which leaves a session in the store. The
    // AuthService built below for the stalling server picks it up with restore(), and
    // refreshUser() needs it to have a token to send.
    signIn();
    // A trickle, then a burst past the limit, then nothing more on an open connection.
    test::StallingHttpServer stalling("HTTP/1.1 200 OK\r\nContent-Type: application/json", {"{", QByteArray(2 * 1024 * 1024, ' ')});
    ASSERT_TRUE(stalling.listen());
    env.supabaseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(stalling.port()));
    makeAuth();
    ASSERT_TRUE(run(auth->restore()));
    auto signingIn = auth->verifyEmailCode(QStringLiteral("ann@example.com"), QStringLiteral("123456"));
    auto refreshing = auth->refreshUser();
    // This waits up to 20 seconds of real time while the virtual clock stands still, so a time-out
    // on that clock cannot be what ends the two calls. They have to stop because the reply grew
    // too large.
    const bool ended = QTest::qWaitFor([&] { return signingIn.isReady() && refreshing.isReady(); }, 20000);
    clock.advance(5min); // ends what would otherwise wait for its time-out
    EXPECT_TRUE(ended);
    // Both requests got the oversized reply, so neither ended before reaching the server.
    EXPECT_EQ(stalling.answered(), 2);
    EXPECT_EQ(run(std::move(signingIn)).error(), Error::user(QStringLiteral("Could not reach Marl. Check your connection and try again.")));
    EXPECT_FALSE(run(std::move(refreshing)).has_value());
    // An oversized reply counts as a failed transfer, so the restored session is kept.
    EXPECT_EQ(auth->currentUser()->id, QStringLiteral("user-1"));
}

TEST_F(AuthServiceTest, RefreshUserUpdatesTheSameAccountOnly)
{
    signIn();
    // Same id, new name: the change is taken into the current user as well as returned.
    service.route("GET", QStringLiteral("/auth/v1/user"), FakeResponse::json(userJson(QStringLiteral("user-1"), QStringLiteral("New Name"))));
    const auto user = run(auth->refreshUser());
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->name, QStringLiteral("New Name"));
    EXPECT_EQ(auth->currentUser()->name, QStringLiteral("New Name"));
    EXPECT_EQ(service.requests().last().header("Authorization"), "Bearer a-user-1");

    // A profile for another account is not applied. The call ends as cancelled and user-1 stays
    // signed in.
    service.route("GET", QStringLiteral("/auth/v1/user"), FakeResponse::json(userJson(QStringLiteral("user-9"))));
    EXPECT_TRUE(run(auth->refreshUser()).error().isCancelled());
    EXPECT_EQ(auth->currentUser()->id, QStringLiteral("user-1"));
    service.route("GET", QStringLiteral("/auth/v1/user"), FakeResponse::empty(500));
    EXPECT_EQ(run(auth->refreshUser()).error(), Error::user(QStringLiteral("The profile could not be loaded.")));
    // The sign-in gave the one notice. A changed name does not call the listener, so code that
    // shows the name must take it from the result or from currentUser().
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(AuthServiceTest, RestoreIgnoresAnUnreadableItem)
{
    // The item is valid JSON, but its accessToken is a number, so it does not decode as a session.
    // restore() then reports nobody signed in, sends no notice and leaves the item in the store.
    ASSERT_EQ(secrets.write(AuthService::sessionService, QStringLiteral("development"), "{\"accessToken\":1}"), 0);
    EXPECT_EQ(run(auth->restore()), std::nullopt);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(secrets.itemCount(), 1);
}

// The backend client and the auth service together: a 401 forces one refresh, then the retry.
TEST_F(AuthServiceTest, BackendRetryRefreshesTheTokenOnce)
{
    signIn();
    // The client gets its tokens from auth, so a refresh forced by the client also changes the
    // session that auth holds.
    BackendClient client(env, *auth, nam, QStringLiteral("1.0"), clock);
    // The reply depends on the token in the request: "a-user-1" gets a 401 and "fresh" succeeds.
    // The retry can therefore pass only if it picks up the refreshed token and does not resend the
    // old one.
    service.route("GET", QStringLiteral("/v1/profile"), [](const RecordedRequest &r) {
        return r.header("Authorization") == "Bearer fresh" ? FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonValue::Null}})
                                                           : FakeResponse::error(401, {}, {});
    });
    service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::json(tokenReply(QStringLiteral("fresh"), QStringLiteral("r2"))));
    const auto profile = run(client.profile());
    // A null data field is still a successful reply, so the result holds a value.
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(tokenRequests(), 1);
    // Two requests in all: the refused one and a single retry.
    EXPECT_EQ(service.requestCount("GET", QStringLiteral("/v1/profile")), 2);

    // A meeting request for an account that is no longer signed in is never sent.
    run(auth->signOut());
    // Clears the earlier requests, so the empty list below proves that deleteMeeting() sent
    // nothing. It names user-1 as the owner and ends as cancelled, as credential() does when that
    // account is not signed in.
    service.clearRequests();
    EXPECT_TRUE(run(client.deleteMeeting(QStringLiteral("m"), QStringLiteral("user-1"))).error().isCancelled());
    EXPECT_TRUE(service.requests().isEmpty());
}

} // namespace
} // namespace marl
