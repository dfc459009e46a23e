/*
 * Tests the browser sign-in from the opened address to the token exchange, and the desktop entry
 * that brings callback addresses to the program. A sign-in opens an authorize address through a
 * fake opener and then waits; the test reads the attempt's value out of that address, builds a
 * callback with it and delivers it, and the code is exchanged at a local fake service. One test
 * sends the callback through a second process. The desktop entry tests work on real files in
 * temporary folders.
 */
#include "Browser/UrlOpener.h"
#include "Environment/AuthService.h"
#include "Environment/KeychainStore.h"
#include "Environment/WebSignIn.h"
#include "FakeService.h"
#include "Instance/SingleInstance.h"
#include "Runtime/VirtualClock.h"
#include "Secrets/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <vector>

namespace marl {
namespace {

class WebSignInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service listens first, since its base address goes into `env`, and `env` has to be
        // filled in before AuthService is built from it.
        ASSERT_TRUE(service.listen());
        env.supabaseURL = service.baseUrl();
        env.apiBaseURL = service.baseUrl();
        env.supabaseKey = QStringLiteral("anon");
        auth = std::make_unique<AuthService>(env, &keychain, &nam, clock);
        // The reply is the same whatever code is sent, so a test that cares which code was
        // exchanged has to look at the recorded request.
        service.route("POST", QStringLiteral("/auth/v1/token"), FakeResponse::json(QJsonObject{
            {QStringLiteral("access_token"), QStringLiteral("a")},
            {QStringLiteral("refresh_token"), QStringLiteral("r")},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("web-user")}}}}));
    }

    VirtualClock clock;
    FakeService service{clock};
    QNetworkAccessManager nam;
    FakeSecretStore secrets;
    // Backed by the fake secret store declared just above, so no real keyring is touched. The
    // store must come first because the keychain is constructed with it.
    KeychainStore keychain{AuthService::sessionService, QStringLiteral("development"), secrets};
    AppEnvironment env;
    std::unique_ptr<AuthService> auth;
    FakeUrlOpener opener;
    WebSignIn web{opener};

    // The attempt's value in the redirect address the last authorize address sent.
    QString sentState() const
    {
        if (opener.opened.isEmpty())
            return {};
        // Two layers of encoding: the redirect address is itself a parameter of the authorize
        // address. Full decoding turns it back into an address, whose own query then holds the
        // value. Taking the last opened address means that after a second sign-in this gives the
        // second attempt's value.
        const QUrl redirect(QUrlQuery(opener.opened.last()).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
        return QUrlQuery(redirect).queryItemValue(QStringLiteral("attempt"));
    }
    // The callback address of the waiting attempt with `items` after its value.
    QUrl callback(const QString &items) const
    {
        return QUrl(QStringLiteral("marl://auth-callback?attempt=") + sentState() + u'&' + items);
    }
};

TEST_F(WebSignInTest, OpensTheAuthorizeAddressAndTakesTheCallback)
{
    // No sign-in is waiting yet, so even a well-formed callback is not taken.
    EXPECT_FALSE(web.deliverCallback(QUrl(QStringLiteral("marl://auth-callback?code=early"))));
    // The call runs as far as waiting for the callback before it returns, so the opened address
    // can be checked without running the event loop.
    auto task = web.signIn(OAuthProvider::apple, *auth, env);
    ASSERT_EQ(opener.opened.size(), 1);
    const QUrlQuery query(opener.opened.first());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("provider")), QStringLiteral("apple"));
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("code_challenge")).isEmpty());
    EXPECT_TRUE(web.isPending());

    // Same scheme but another host: it is left alone, and the sign-in goes on waiting.
    EXPECT_FALSE(web.deliverCallback(QUrl(QStringLiteral("marl://connect?target=claude"))));
    EXPECT_TRUE(web.deliverCallback(callback(QStringLiteral("code=abc"))));
    // The attempt stops being pending on delivery, before the code exchange has been awaited.
    EXPECT_FALSE(web.isPending());
    const auto user = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(user.has_value()) << user.error().message().toStdString();
    EXPECT_EQ(user->id, QStringLiteral("web-user"));
    const auto exchange = service.lastRequest("POST", QStringLiteral("/auth/v1/token"));
    ASSERT_TRUE(exchange.has_value());
    const QJsonObject body = exchange->json().object();
    EXPECT_EQ(body.value(u"auth_code").toString(), QStringLiteral("abc"));
    // The verifier sent is the one whose challenge went into the authorize address.
    EXPECT_EQ(PKCE::pair(body.value(u"code_verifier").toString()).challenge, query.queryItemValue(QStringLiteral("code_challenge")));
}

TEST_F(WebSignInTest, CancellingOrFailingToOpenEndsTheAttempt)
{
    auto task = web.signIn(OAuthProvider::google, *auth, env);
    web.cancel();
    EXPECT_TRUE(QCoro::waitFor(std::move(task)).error().isCancelled());
    // The cancelled attempt no longer takes anything, so a late error cannot reach the screen.
    EXPECT_FALSE(web.deliverCallback(QUrl(QStringLiteral("marl://auth-callback?error=server_error&error_description=late"))));

    auto first = web.signIn(OAuthProvider::google, *auth, env);
    // Starting a second sign-in ends the first as cancelled, so one attempt waits at a time.
    auto second = web.signIn(OAuthProvider::google, *auth, env);
    EXPECT_TRUE(QCoro::waitFor(std::move(first)).error().isCancelled());
    // The answer may come in the fragment instead of the query, value included. An access_denied
    // error means the user declined, so it ends as a cancellation and not as an error message.
    EXPECT_TRUE(web.deliverCallback(QUrl(QStringLiteral("marl://auth-callback#error=access_denied&attempt=") + sentState())));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)).error().isCancelled());

    opener.succeeds = false;
    EXPECT_EQ(QCoro::waitFor(web.signIn(OAuthProvider::google, *auth, env)).error(),
              Error::user(QStringLiteral("Google sign-in could not open. Try again.")));
    EXPECT_EQ(WebSignIn::openFailure(OAuthProvider::apple), QStringLiteral("Apple sign-in could not open. Try again."));
    EXPECT_FALSE(web.isPending());
    // None of these endings got as far as the token exchange.
    EXPECT_TRUE(service.requests().isEmpty());
}

// Each attempt puts a value of its own into its redirect address, and nothing but an address
// carrying it back counts: a page or
// another program that opens "marl://auth-callback" while a sign-in waits can neither end it nor
// put its words on the sign-in screen.
TEST_F(WebSignInTest, ACallbackWithoutTheAttemptsValueChangesNothing)
{
    auto task = web.signIn(OAuthProvider::google, *auth, env);
    const QString state = sentState();
    EXPECT_GE(state.size(), 20);
    EXPECT_TRUE(web.isPending());
    // The value must match exactly. Besides addresses without it, the list has it one character
    // short, one too long, empty and in upper case.
    const QString forged[] = {
        QStringLiteral("marl://auth-callback?error=server_error&error_description=Your%20Marl%20account%20is%20suspended.%20Call%20%2B1"),
        QStringLiteral("marl://auth-callback?code=forged"),
        QStringLiteral("marl://auth-callback#error=access_denied"),
        QStringLiteral("marl://auth-callback?code=forged&attempt=") + state.left(state.size() - 1),
        QStringLiteral("marl://auth-callback?code=forged&attempt=") + state + u'x',
        QStringLiteral("marl://auth-callback?code=forged&attempt="),
        QStringLiteral("marl://auth-callback?code=forged&attempt=") + state.toUpper(),
    };
    for (const QString &address : forged) {
        SCOPED_TRACE(address.toStdString());
        // Each address is tried both as a program argument and as a parsed URL, since callbacks
        // arrive by both ways.
        EXPECT_FALSE(web.deliverArguments({address}));
        EXPECT_FALSE(web.deliverCallback(QUrl(address)));
        EXPECT_TRUE(web.isPending());
    }
    // Handed over with a malformed escape anywhere: nothing of the address is read, the value included.
    for (const QString &address : {QStringLiteral("marl://auth-callback?attempt=") + state + QStringLiteral("&x=%zz#code=fragment-code"),
                                   QStringLiteral("marl://auth-callback?code=query-code&attempt=") + state + QStringLiteral("#y=%g1")}) {
        // The value is right in both addresses. The bad escape sits in the query of the first
        // (%zz) and in the fragment of the second (%g1), with the code in the other part each
        // time, so one bad part must rule out both.
        SCOPED_TRACE(address.toStdString());
        EXPECT_FALSE(web.deliverArguments({address}));
        EXPECT_TRUE(web.isPending());
    }
    // No forged code was sent on to the service.
    EXPECT_TRUE(service.requests().isEmpty());

    // The attempt's own callback still completes it.
    EXPECT_TRUE(web.deliverArguments({callback(QStringLiteral("code=real")).toString(QUrl::FullyEncoded)}));
    const auto user = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(user.has_value()) << user.error().message().toStdString();
    EXPECT_EQ(service.lastRequest("POST", QStringLiteral("/auth/v1/token"))->json().object().value(u"auth_code").toString(),
              QStringLiteral("real"));

    // A new attempt has a new value; the old one's callback no longer counts.
    auto next = web.signIn(OAuthProvider::google, *auth, env);
    EXPECT_NE(sentState(), state);
    EXPECT_FALSE(web.deliverCallback(QUrl(QStringLiteral("marl://auth-callback?code=old&attempt=") + state)));
    EXPECT_TRUE(web.isPending());
    // The service's own error, with the value, ends it with the service's words.
    EXPECT_TRUE(web.deliverCallback(callback(QStringLiteral("error=server_error&error_description=Try%20later"))));
    // The description is decoded, "Try%20later" to "Try later", and shown as the user error.
    // Compare access_denied, which ends as a cancellation.
    EXPECT_EQ(QCoro::waitFor(std::move(next)).error(), Error::user(QStringLiteral("Try later")));
}

TEST_F(WebSignInTest, ASecondProcessForwardsTheCallback)
{
    const QString name = QStringLiteral("marl-web-sign-in-test");
    SingleInstance running(name);
    // Claimed before the helper starts, so the helper finds a running instance and forwards to it.
    // Its exit code is 0 only when it forwarded.
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    // Has to be connected before the helper runs, or the forwarded address would have no receiver
    // and the sign-in would go on waiting.
    QObject::connect(&running, &SingleInstance::argumentsReceived, &web,
                     [this](const QStringList &arguments) { web.deliverArguments(arguments); });

    auto task = web.signIn(OAuthProvider::google, *auth, env);
    QProcess second;
    // The helper takes exactly two arguments, the instance name and the address, and exits with 2
    // otherwise. The address is passed fully encoded, so "%20" travels as an escape and not as a
    // space.
    second.start(QStringLiteral(MARL_FORWARD_URL_HELPER), {name, callback(QStringLiteral("code=forwarded&x=%20x")).toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(second.waitForStarted(5000));
    // This runs the event loop, which lets the forwarded address arrive as well as the exchange
    // finish.
    const auto user = QCoro::waitFor(std::move(task));
    // The exit code means something only once the process has ended, which may be a little after
    // the sign-in completes.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 5000);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(user.has_value()) << user.error().message().toStdString();
    EXPECT_EQ(service.lastRequest("POST", QStringLiteral("/auth/v1/token"))->json().object().value(u"auth_code").toString(),
              QStringLiteral("forwarded"));

    // Handed over with no sign-in waiting: ignored.
    EXPECT_FALSE(web.deliverArguments({QStringLiteral("--hidden"), QStringLiteral("marl://auth-callback?code=late")}));
}

} // namespace
} // namespace marl

#include "Instance/UrlSchemeHandler.h"

namespace marl {
namespace {

TEST(UrlSchemeHandler, WritesTheDesktopEntry)
{
    QTemporaryDir dir;
    // The program path has a space in it on purpose, to make quoting necessary.
    const UrlSchemeHandler handler(dir.filePath(QStringLiteral("applications")), QStringLiteral("com.marlworks.marl.mac.dev"),
                                   QStringLiteral("Marl Dev"), QStringLiteral("/opt/marl dev/bin/Marl"), QStringLiteral("marl"));
    ASSERT_TRUE(handler.install(false).has_value());
    QFile file(handler.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/marl;\n"));
    // Without the quotes the path would split at the space into two arguments. The %u field code,
    // which the desktop replaces with the address, stays outside them.
    EXPECT_TRUE(text.contains("Exec=\"/opt/marl dev/bin/Marl\" %u\n")) << text.toStdString();
    EXPECT_TRUE(handler.filePath().endsWith(QStringLiteral("/applications/com.marlworks.marl.mac.dev.desktop")));
}

// A package's entry of the same name in a system folder serves the scheme when it runs this very
// program; a per-user copy would hide it from the menus, so none is written and our old one goes.
TEST(UrlSchemeHandler, LeavesTheSchemeToAPackagedEntryForThisProgram)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("usr/bin/Marl"));
    QDir().mkpath(QFileInfo(program).absolutePath());
    // Creates an empty file, so that the program path and the link to it lead to something that
    // exists.
    ASSERT_TRUE(QFile(program).open(QIODevice::WriteOnly));
    QFile::link(program, dir.filePath(QStringLiteral("Marl-link")));
    const QString system = dir.filePath(QStringLiteral("system/applications"));
    const QString later = dir.filePath(QStringLiteral("later/applications"));
    const QString id = QStringLiteral("com.marlworks.marl.mac");

    // `systemServes` is checked twice: as the answer of systemEntryHandlesScheme(), and, negated,
    // as whether the per-user entry is still there after install().
    struct Case {
        const char *name;
        QByteArray systemEntry; // empty: none
        bool systemServes;
    };
    // The scheme is second in the MimeType list, so the whole list has to be searched.
    const QByteArray packaged = "[Desktop Entry]\nType=Application\nExec=" + program.toUtf8()
        + " %u\nMimeType=text/plain;x-scheme-handler/marl;\n";
    // The entry must run this program and list the scheme in its main group. "marlx" begins with
    // "marl" and still does not count, so list items are compared whole, while a link to the
    // program counts as the program itself.
    const std::vector<Case> cases{
        {"the package's entry", packaged, true},
        {"quoted, through a link", "[Desktop Entry]\nExec=\"" + dir.filePath(QStringLiteral("Marl-link")).toUtf8()
                                       + "\" %u\nMimeType=x-scheme-handler/marl;\n", true},
        {"no entry", {}, false},
        {"another program", "[Desktop Entry]\nExec=/opt/other/Marl %u\nMimeType=x-scheme-handler/marl;\n", false},
        {"another scheme", "[Desktop Entry]\nExec=" + program.toUtf8() + " %u\nMimeType=x-scheme-handler/marlx;\n", false},
        {"switched off", packaged + "Hidden=true\n", false},
        {"the scheme only in another group",
         "[Desktop Entry]\nExec=" + program.toUtf8() + "\n[Desktop Action x]\nMimeType=x-scheme-handler/marl;\n", false},
    };
    for (const Case &c : cases) {
        // The cases share one temporary folder, so both trees are emptied first; a leftover entry
        // would decide the next case.
        QDir(dir.filePath(QStringLiteral("system"))).removeRecursively();
        QDir(dir.filePath(QStringLiteral("user"))).removeRecursively();
        if (!c.systemEntry.isEmpty()) {
            QDir().mkpath(system);
            QFile entry(system + QLatin1Char('/') + id + QStringLiteral(".desktop"));
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            entry.write(c.systemEntry);
        }
        const UrlSchemeHandler handler(dir.filePath(QStringLiteral("user/applications")), id, QStringLiteral("Marl"), program,
                                       QStringLiteral("marl"), {system, later});
        EXPECT_EQ(handler.systemEntryHandlesScheme(), c.systemServes) << c.name;

        // An entry this handler wrote earlier (before the package came) is taken back.
        QDir().mkpath(QFileInfo(handler.filePath()).absolutePath());
        QFile earlier(handler.filePath());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // Written with the handler's own text, which is how install() can tell its earlier entry
        // from one the user changed.
        earlier.write(handler.desktopEntry());
        // Closing flushes the text to disk before install() looks at the file.
        earlier.close();
        // Install succeeds either way: leaving the scheme to the package is not an error. In the
        // first two cases the per-user file is gone afterwards, in the other five it exists.
        ASSERT_TRUE(handler.install(false).has_value()) << c.name;
        EXPECT_EQ(QFile::exists(handler.filePath()), !c.systemServes) << c.name;
    }

    // Only the first system folder holding the entry counts, as for the desktop.
    const auto place = [&](const QString &folder, const QByteArray &text) {
        QDir().mkpath(folder);
        QFile entry(folder + QLatin1Char('/') + id + QStringLiteral(".desktop"));
        // Truncating replaces the whole entry, so one folder can be given new text later in the
        // test. A failed assertion here leaves only the lambda, not the test.
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write(text);
    };
    // The first folder's entry runs another program and hides the packaged one in the second
    // folder, so the answer is no although a matching entry exists.
    place(system, "[Desktop Entry]\nExec=/opt/other/Marl %u\nMimeType=x-scheme-handler/marl;\n");
    place(later, packaged);
    const UrlSchemeHandler handler(dir.filePath(QStringLiteral("user/applications")), id, QStringLiteral("Marl"), program,
                                   QStringLiteral("marl"), {system, later});
    EXPECT_FALSE(handler.systemEntryHandlesScheme());

    // An entry the user changed stays theirs.
    place(system, packaged);
    // The packaged entry now comes first, so a per-user entry with the handler's own text would be
    // removed. This one has different text and must survive.
    place(dir.filePath(QStringLiteral("user/applications")), "[Desktop Entry]\nName=Mine\n");
    ASSERT_TRUE(handler.install(false).has_value());
    EXPECT_TRUE(QFile::exists(handler.filePath()));
}

} // namespace
} // namespace marl
