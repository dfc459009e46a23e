/*
 * Drives the onboarding QML page against an HTTP service running in the test process, with the
 * real AuthService between the two, from the welcome page to the connect step. The fixture points
 * both service URLs at the FakeService and gives the AuthService to the model through ServiceAuth,
 * so a click in the page travels through AppModel and ServiceAuth to a request. DevService hands
 * back the code issued for an address, in place of a mailbox. Results arrive asynchronously, so
 * the tests wait on a condition before they act on them.
 */
#include "../AppModel/AppModelFakes.h"

#include "DevService.h"
#include "Environment/AuthService.h"
#include "Environment/SessionStoring.h"
#include "FakeService.h"
#include "QmlHarness.h"
#include "Components/ViewClock.h"

#include <QQuickItem>

using namespace marl;
using namespace marl::appmodeltest;

namespace {

// Keeps the session in memory for one test. A new fixture therefore starts with an empty optional,
// which means no session, and start-up ends signed out.
struct MemorySession final : SessionStoring {
    std::optional<QByteArray> data;
    std::optional<QByteArray> read() override { return data; }
    Result<> write(const QByteArray &d) override
    {
        data = d;
        return {};
    }
    void remove() override { data.reset(); }
};

// The model's sign-in on the real hosted-auth client.
struct ServiceAuth final : AppModelAuth {
    // Only a reference is kept, so the AuthService has to outlive this adapter.
    explicit ServiceAuth(AuthService &s) : service(s) {}
    void setListener(std::function<void(std::optional<AuthUser>, quint64)> listener) override
    {
        // The lambda receives the user by reference and calls a listener that takes it by value,
        // so the listener works on its own copy. The generation passes through unchanged.
        service.setListener([listener](const std::optional<AuthUser> &user, quint64 generation) { listener(user, generation); });
    }
    QCoro::Task<std::optional<AuthUser>> restore() override { return service.restore(); }
    QCoro::Task<Result<>> sendEmailCode(QString email) override { return service.sendEmailCode(email); }
    QCoro::Task<Result<AuthUser>> verifyEmailCode(QString email, QString code) override
    {
        return service.verifyEmailCode(email, code);
    }
    // Web sign-in ends at once as cancelled; the tests here sign in by e-mail. The co_return makes
    // this a coroutine, while its neighbours hand on the service's own task.
    QCoro::Task<Result<AuthUser>> signInOnWeb(OAuthProvider) override { co_return failCancelled(); }
    QCoro::Task<Result<AuthUser>> refreshUser(CancelToken) override { return service.refreshUser(); }
    QCoro::Task<void> signOut() override { return service.signOut(); }
    std::optional<QString> storedUserId() const override
    {
        const auto user = service.currentUser();
        // The optional type is spelled out because a QString and std::nullopt have no common type
        // for the conditional operator.
        return user ? std::optional<QString>(user->id) : std::nullopt;
    }
    AuthService &service;
};

class OnboardingEndToEnd : public Fixture {
protected:
    void SetUp() override
    {
        // A failed listen ends SetUp here, before an environment is built on the base URL.
        ASSERT_TRUE(web.listen());
        AppEnvironment environment;
        // Both URLs name the same server, so sign-in requests such as /auth/v1/otp reach `web`,
        // where the tests can count them.
        environment.supabaseURL = web.baseUrl();
        environment.apiBaseURL = web.baseUrl();
        environment.supabaseKey = QStringLiteral("dev-key");
        authService = std::make_unique<AuthService>(environment, &session);
        serviceAuth = std::make_unique<ServiceAuth>(*authService);
        AppModelDependencies d = deps();
        // Sign-in alone is replaced; the other dependencies stay as the base fixture supplies
        // them.
        d.auth = serviceAuth.get();
        app = std::make_unique<AppModel>(d, nullptr);
        app->onboarding.signInAvailable = true;
        // The model instance and the view clock are process-wide, so both are in place before a
        // test loads QML and TearDown has to clear them.
        AppModel::setInstance(app.get());
        ViewClock::use(&clock);
        // The task is not awaited, and dropping it does not stop the coroutine. The tests wait for
        // the signed-out state to know that start-up has got that far.
        auto started = app->start();
    }
    void TearDown() override
    {
        // The QML goes first, while the model and clock behind its bindings still exist. The
        // globals are cleared next, because the fixture's members are destroyed after TearDown.
        harness.reset();
        AppModel::setInstance(nullptr);
        ViewClock::use(nullptr);
    }
    // Reads the title from the page, not from the model, so waiting on it also shows that the QML
    // has followed the step.
    QString title() { return harness->property(QStringLiteral("onboarding.title"), "text").toString(); }

    FakeService web{Clock::system()};
    DevService dev{web, [](const QString &) {}};
    // Members are destroyed in reverse order: app, then serviceAuth, authService and session. Each
    // of them points to the one declared before it, so this order must be kept.
    MemorySession session;
    std::unique_ptr<AuthService> authService;
    std::unique_ptr<ServiceAuth> serviceAuth;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

} // namespace

TEST_F(OnboardingEndToEnd, NewUserSignsInByEmailAndReachesTheConnectStep)
{
    ASSERT_TRUE(harness->waitFor([this] { return app->accountState().isSignedOut(); }));
    ASSERT_TRUE(harness->load(QStringLiteral("Onboarding/OnboardingView.qml"), {}, QSize(900, 720)));
    EXPECT_EQ(title(), QStringLiteral("Welcome"));
    ASSERT_TRUE(harness->click(QStringLiteral("onboarding.getStarted")));
    ASSERT_TRUE(harness->waitFor([this] { return title() == QStringLiteral("Your account"); }));
    ASSERT_TRUE(harness->click(QStringLiteral("signIn.useEmail")));
    harness->settle();
    const QString email = QStringLiteral("ada@example.com");
    ASSERT_TRUE(harness->type(QStringLiteral("signIn.email"), email));
    ASSERT_TRUE(harness->click(QStringLiteral("signIn.sendCode")));
    ASSERT_TRUE(harness->waitFor([this] { return app->emailCodeSent(); })) << app->signInError().value_or(QString()).toStdString();
    // Asked for only after the model reports the code as sent; the service has no code for the
    // address until the request has reached it.
    const auto code = dev.lastCode(email);
    ASSERT_TRUE(code.has_value());
    ASSERT_TRUE(harness->type(QStringLiteral("signIn.code"), *code));
    ASSERT_TRUE(harness->click(QStringLiteral("signIn.verify")));
    ASSERT_TRUE(harness->waitFor([this] { return title() == QStringLiteral("Connect your computer"); }))
        << app->signInError().value_or(QString()).toStdString();
    EXPECT_TRUE(app->accountState().isSignedIn());
    EXPECT_FALSE(app->emailCodeSent());
    harness->grab(QStringLiteral("onboarding-end-to-end-connect"));
}

TEST_F(OnboardingEndToEnd, EmailSignInByKeyboard)
{
    ASSERT_TRUE(harness->waitFor([this] { return app->accountState().isSignedOut(); }));
    ASSERT_TRUE(harness->load(QStringLiteral("Onboarding/OnboardingView.qml"), {}, QSize(900, 720)));
    ASSERT_TRUE(harness->click(QStringLiteral("onboarding.getStarted")));
    ASSERT_TRUE(harness->waitFor([this] { return title() == QStringLiteral("Your account"); }));
    ASSERT_TRUE(harness->click(QStringLiteral("signIn.useEmail")));
    harness->settle();

    // The e-mail field has the keyboard as soon as it shows: the first keys land in it.
    ASSERT_TRUE(harness->waitFor([this] { return harness->property(QStringLiteral("signIn.email"), "activeFocus").toBool(); }));
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_D, Qt::Key_A})
        harness->keyClick(key);
    EXPECT_EQ(harness->property(QStringLiteral("signIn.email"), "text").toString(), QStringLiteral("ada"));

    // Return sends the code only when the button would: not without an "@".
    harness->keyClick(Qt::Key_Return);
    // Without letting events through first, the zero below could hold merely because a request had
    // not gone out yet.
    harness->settle();
    EXPECT_EQ(web.requestCount("POST", QStringLiteral("/auth/v1/otp")), 0);
    EXPECT_FALSE(app->emailCodeSent());

    ASSERT_TRUE(harness->type(QStringLiteral("signIn.email"), QStringLiteral("@example.com")));
    harness->keyClick(Qt::Key_Return);
    // Waiting for signingIn to clear as well means the send has fully ended before the code is
    // typed and sent.
    ASSERT_TRUE(harness->waitFor([this] { return app->emailCodeSent() && !app->signingIn(); }))
        << app->signInError().value_or(QString()).toStdString();
    EXPECT_EQ(web.requestCount("POST", QStringLiteral("/auth/v1/otp")), 1);

    // The code field has the keyboard: the code is typed and sent without touching the mouse.
    ASSERT_TRUE(harness->waitFor([this] { return harness->property(QStringLiteral("signIn.code"), "activeFocus").toBool(); }));
    const auto code = dev.lastCode(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(code.has_value());
    // Qt's digit keys are consecutive, so the digit 7 becomes Key_0 + 7, which is Key_7.
    for (const QChar digit : *code)
        harness->keyClick(Qt::Key(Qt::Key_0 + digit.digitValue()));
    EXPECT_EQ(harness->property(QStringLiteral("signIn.code"), "text").toString(), *code);
    harness->keyClick(Qt::Key_Return);
    ASSERT_TRUE(harness->waitFor([this] { return title() == QStringLiteral("Connect your computer"); }))
        << app->signInError().value_or(QString()).toStdString();
    EXPECT_TRUE(app->accountState().isSignedIn());
}
